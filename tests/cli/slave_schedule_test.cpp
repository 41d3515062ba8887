// The schedules of the slaves of one bus: which row is read when, given how long each read
// takes on the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/slave_schedule.h"

namespace {

// Runs the schedule as the log loop does (wait for the row's time, read it) and writes each
// read as "slave#index@start".
std::vector<std::string> reads(SlaveSchedule schedule, const std::vector<double>& read_s) {
    std::vector<std::string> out;
    double now = 0;
    while (const auto due = schedule.next()) {
        if (due->at_s > now) now = due->at_s;
        char at[16];
        std::snprintf(at, sizeof at, "%.2f", now);
        out.push_back(std::to_string(due->slave) + "#" + std::to_string(due->index) + "@" + at);
        now += read_s[due->slave];
        schedule.done(*due);
    }
    return out;
}

TEST(SlaveSchedule, EverySlaveKeepsItsOwnRows) {
    // Healthy: every slave's row n at its slot, one after another on the line.
    EXPECT_EQ(reads(SlaveSchedule(3, 0, 1, 2, 0), {0.05, 0.05, 0.05}),
              (std::vector<std::string>{"0#1@0.00", "1#1@0.05", "2#1@0.10", "0#2@1.00", "1#2@1.05",
                                        "2#2@1.10"}));
    // A silent slave (2.1 s a row) makes the next one late once; after it each is on its own
    // grid again, and every slave gets its rows, numbered its own way.
    EXPECT_EQ(reads(SlaveSchedule(3, 0, 5, 2, 0), {0.05, 2.1, 0.05}),
              (std::vector<std::string>{"0#1@0.00", "1#1@0.05", "2#1@2.15", "0#2@5.00", "1#2@5.05",
                                        "2#2@7.15"}));
    // --for: rows while they are due before its end.
    EXPECT_EQ(reads(SlaveSchedule(2, 10, 1, 0, 2.5), {0.1, 0.1}),
              (std::vector<std::string>{"0#1@10.00", "1#1@10.10", "0#2@11.00", "1#2@11.10",
                                        "0#3@12.00", "1#3@12.10"}));
}

TEST(SlaveSchedule, StopEndsEverySlave) {
    SlaveSchedule s(2, 0, 1, 0, 0);
    s.done(*s.next());
    s.stop();
    EXPECT_FALSE(s.next());
}

}  // namespace
