#pragma once
// log on a bus: every slave of one port keeps a schedule of its own. The slaves share one line
// and are read one at a time, so a row of one slave can only begin when the line is free; but
// row n of each slave is due at the run's start plus n - 1 intervals, whatever the others do:
// a silent slave (a time-out per row) makes the others late by that much, and they catch up
// at once, instead of pushing every later row back. Pure: the caller keeps the clock.

#include <cstddef>
#include <optional>
#include <vector>

class SlaveSchedule {
  public:
    // `slaves` slaves from `start_s`, a row every `every_s`; each ends after `count` rows
    // (0: no limit) or when its next row would be due `for_s` or more after the start (0: no
    // limit).
    SlaveSchedule(std::size_t slaves, double start_s, double every_s, int count, double for_s);

    struct Due {
        std::size_t slave;  // index into the slaves given
        int index;          // its row, from 1
        double at_s;        // when that row is due
    };
    // The row due first: the earliest, of equals the slave given first; nothing when every
    // slave has ended.
    std::optional<Due> next() const;
    // The row `next` gave was read: that slave's following row is due an interval later.
    void done(const Due& due);
    // Whether that slave has no row left.
    bool ended(std::size_t slave) const { return slaves_[slave].ended; }
    // Ends every slave's schedule (Ctrl+C).
    void stop();

  private:
    struct Slave {
        int next_index = 1;
        bool ended = false;
    };
    double due_s(int index) const { return start_s_ + (index - 1) * every_s_; }
    std::vector<Slave> slaves_;
    double start_s_;
    double every_s_;
    int count_;
    double for_s_;
};
