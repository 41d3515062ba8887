// The fault drill: every operation against every fault of the simulator, each pair in a worker
// process of its own (drill_worker.cpp), many at once, since most of a pair's time is spent
// waiting on the line's time-outs. Prints the matrix (operation x fault -> outcome, seconds).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drill/drill_cases.h"
#include "link/child_process.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

struct Pair {
    const drill::Operation* op;
    std::string fault;
};

struct Result {
    bool ran = false;
    std::string outcome = "-";
    double elapsed_s = -1;
    bool passed = false;
    std::string notes;
    testproc::RunResult process;
};

std::string bin_dir() {
    const char* bin = std::getenv("SOLVANTI_BIN_DIR");
    return bin != nullptr ? bin : ".";
}

Result parse(const std::string& line) {
    Result r;
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    if (fields.size() < 6) return r;
    r.ran = true;
    r.outcome = fields[2];
    r.elapsed_s = std::atof(fields[3].c_str());
    r.passed = fields[5] == "pass";
    r.notes = fields.size() > 6 ? fields[6] : "";
    return r;
}

std::string cell_text(const Result& r) {
    char text[32];
    const char* word = !r.ran                 ? "none"
                       : r.outcome == "OK"    ? "OK"
                       : r.outcome == "Error" ? "Err"
                                              : "?";
    std::snprintf(text, sizeof text, "%s%s %.1f", r.passed ? "" : "!", word, r.elapsed_s);
    return text;
}

// Every fault of the simulator's list has an expected outcome for every operation: a fault added
// to the simulator fails here until the drill says what a technician must see with it.
TEST(FaultDrill, EveryFaultOfTheSimulatorHasAnExpectedOutcome) {
    ASSERT_FALSE(drill::drill_faults().empty());
    for (const auto fault : drill::drill_faults()) {
        for (const auto& op : drill::kOperations) {
            EXPECT_FALSE(drill::expected_outcomes(op, fault).empty())
                << "no expected outcome for " << op.name << " x " << fault;
        }
    }
}

TEST(FaultDrill, EveryOperationAgainstEveryFault) {
    const std::string worker = bin_dir() + "/drill_worker";
    ASSERT_TRUE(fs::exists(worker)) << worker;
    ASSERT_TRUE(fs::exists(bin_dir() + "/solvanti-sim"));
    // The workers' own folders are made inside it (their TMPDIR): a worker killed at its limit
    // leaves nothing behind once this goes.
    const testsupport::ScratchDir results_folder("solvanti-drill-results");
    const fs::path results_dir = results_folder.path();

    std::vector<Pair> pairs;
    for (const auto& op : drill::kOperations) {
        for (const auto fault : drill::drill_faults()) pairs.push_back({&op, std::string(fault)});
    }
    // The longest pairs first, so the pool does not end with one long pair running alone.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const Pair& a, const Pair& b) { return a.op->worst_s > b.op->worst_s; });

    // The workers mostly sleep in the line's time-outs: more of them than cores is right, but
    // not so many that a healthy exchange misses its 2 s time-out on a small machine.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    int jobs = std::clamp(2 * cores, 2, 16);
    if (const char* j = std::getenv("DRILL_JOBS")) jobs = std::max(1, std::atoi(j));
    std::vector<Result> results(pairs.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int i = 0; i < jobs; ++i) {
        pool.emplace_back([&] {
            for (std::size_t k; (k = next++) < pairs.size();) {
                const Pair& p = pairs[k];
                const fs::path file = results_dir / (std::string(p.op->name) + "-" + p.fault);
                // A hung worker is killed at this limit: three runs at their worst, and slack.
                const double limit_s = 3 * (p.op->worst_s + drill::kMargin_s) + 30;
                testproc::RunResult run = testproc::run(
                    {worker, "--gtest_filter=DrillWorker.OnePair"},
                    {"DRILL_OP=" + std::string(p.op->name), "DRILL_FAULT=" + p.fault,
                     "DRILL_RESULT=" + file.string(), "TMPDIR=" + results_dir.string()},
                    limit_s);
                std::ifstream in(file);
                std::string line;
                std::getline(in, line);
                results[k] = parse(line);
                results[k].process = std::move(run);
            }
        });
    }
    for (auto& t : pool) t.join();

    std::map<std::pair<std::string, std::string>, const Result*> by_pair;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        by_pair[{std::string(pairs[k].op->name), pairs[k].fault}] = &results[k];
        const Result& r = results[k];
        const std::string what = std::string(pairs[k].op->name) + " x " + pairs[k].fault;
        EXPECT_FALSE(r.process.timed_out) << what << ": the worker hung";
        EXPECT_EQ(r.process.exit_code, 0) << what << ": " << r.notes << "\n"
                                          << r.process.out.substr(0, 6000);
        EXPECT_TRUE(r.ran && r.passed) << what << " ended " << r.outcome << ": " << r.notes;
    }

    // The matrix: one row per operation, one column per fault; "!" marks a failed pair.
    std::ostringstream m;
    char head[64];
    std::snprintf(head, sizeof head, "%-22s", "operation \\ fault");
    m << head;
    // Column heads: the fault names, cut to ten characters.
    for (const auto fault : drill::drill_faults()) {
        std::snprintf(head, sizeof head, " %-10.10s", std::string(fault).c_str());
        m << head;
    }
    m << "\n";
    for (const auto& op : drill::kOperations) {
        std::snprintf(head, sizeof head, "%-22s", std::string(op.name).c_str());
        m << head;
        for (const auto fault : drill::drill_faults()) {
            std::snprintf(head, sizeof head, " %-10s",
                          cell_text(*by_pair[{std::string(op.name), std::string(fault)}]).c_str());
            m << head;
        }
        std::snprintf(head, sizeof head, "  (worst %.1f s)", op.worst_s);
        m << head << "\n";
    }
    std::printf("\nFault drill: outcome and seconds of the faulty run\n%s\n", m.str().c_str());
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(results_dir, ignored);
}

}  // namespace
