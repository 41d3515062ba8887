/*
 * Picks the row due earliest among the slaves of one port and moves a slave on once its row is
 * read.
 */
#include "cli/slave_schedule.h"

SlaveSchedule::SlaveSchedule(std::size_t slaves, double start_s, double every_s, int count,
                             double for_s)
    : slaves_(slaves), start_s_(start_s), every_s_(every_s), count_(count), for_s_(for_s) {}

std::optional<SlaveSchedule::Due> SlaveSchedule::next() const {
    std::optional<Due> first;
    for (std::size_t i = 0; i < slaves_.size(); ++i) {
        const Slave& s = slaves_[i];
        if (s.ended) continue;
        const double at = due_s(s.next_index);
        // Strictly less, so the earlier slave wins a tie.
        if (!first || at < first->at_s) first = Due{i, s.next_index, at};
    }
    return first;
}

void SlaveSchedule::done(const Due& due) {
    Slave& s = slaves_[due.slave];
    ++s.next_index;
    if (count_ > 0 && s.next_index > count_) s.ended = true;
    // With a row every 10 s for 30 s, rows fall due at 0, 10 and 20; the fourth, at 30, ends the
    // slave.
    if (for_s_ > 0 && due_s(s.next_index) - start_s_ >= for_s_) s.ended = true;
}

void SlaveSchedule::stop() {
    for (Slave& s : slaves_) s.ended = true;
}
