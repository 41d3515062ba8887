// solvanti-cli log --mqtt against the simulator and Debian's mosquitto on a loopback port: a
// subscriber counts what arrived, across a broker stopped mid-run and across a quit with
// readings still in the spool. And what the lab's tools make of the output as it is: pandas
// (python3-pandas) on --json and on a CSV log file with appended runs.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"
#include "support/mosquitto_broker.h"

namespace {

using nlohmann::json;

class CliBroker : public clitest::SimFixture {
  protected:
    void SetUp() override {
        if (!testbroker::mosquitto_installed()) GTEST_SKIP() << "mosquitto is not installed";
        sim_ = add_sim();
        ASSERT_NE(sim_, nullptr);
        broker_ = std::make_unique<testbroker::Broker>((dir_ / "broker").string());
    }
    void TearDown() override {
        broker_.reset();
        SimFixture::TearDown();
    }
    // log on the simulator, to the test's broker, with a longer limit than one-shot commands.
    testproc::RunResult log(std::vector<std::string> args) {
        args.insert(args.begin(), {clitest::cli_path(), "--port", sim_->link, "log"});
        args.insert(args.end(), {"--mqtt", broker_->url("lab/bench1")});
        auto r = testproc::run(args, {"XDG_DATA_HOME=" + (dir_ / "data").string()}, 120);
        EXPECT_FALSE(r.timed_out);
        return r;
    }
    // The indexes of the messages by id, each id once, in the order they first came; false in
    // `ordered` when an id came after a later one.
    static std::vector<int> indexes_once(const std::vector<testbroker::Received>& got,
                                         bool& ordered) {
        std::vector<int> out;
        std::set<std::string> ids;
        ordered = true;
        std::string last_time;
        for (const auto& m : got) {
            const json j = json::parse(m.payload);
            if (!ids.insert(j["id"].get<std::string>()).second) continue;
            const std::string time = j["time"];
            if (time < last_time) ordered = false;
            last_time = time;
            out.push_back(j["index"]);
        }
        return out;
    }

    clitest::Sim* sim_ = nullptr;
    std::unique_ptr<testbroker::Broker> broker_;
};

TEST_F(CliBroker, AHundredReadingsArriveOnceAcrossABrokerStoppedForTenSeconds) {
    ASSERT_TRUE(broker_->start());
    testbroker::Subscriber sub(broker_->port(), "lab/bench1/#");
    ASSERT_TRUE(sub.wait_subscribed());
    testproc::RunResult r;
    std::thread run([&] { r = log({"--every", "0.5", "--count", "100"}); });
    // log takes 0.5 s a row at the least: 100 rows are some 50 s. Into the run, then ten
    // seconds without the broker, then back.
    ASSERT_TRUE(sub.wait_count(10, 30));
    broker_->stop();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    ASSERT_TRUE(broker_->start());
    run.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("was lost"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("is reached again"), std::string::npos) << r.err;
    ASSERT_TRUE(sub.wait_count(100, 20)) << sub.received().size();
    bool ordered = false;
    const auto indexes = indexes_once(sub.received(), ordered);
    std::vector<int> all(100);
    for (int i = 0; i < 100; ++i) all[i] = i + 1;
    EXPECT_EQ(indexes, all);
    EXPECT_TRUE(ordered);
    const auto first = sub.received().front();
    EXPECT_EQ(first.topic, "lab/bench1/SV23-000457/reading");
    const json j = json::parse(first.payload);
    EXPECT_EQ(j["counts"], 812);
    EXPECT_EQ(j["water_content"], 6.66);
    EXPECT_EQ(j["id"], "SV23-000457@" + j["time"].get<std::string>());
}

TEST_F(CliBroker, ReadingsLeftInTheSpoolAtQuitAreSentFirstAtTheNextStart) {
    // No broker yet: the readings wait in the spool when the tool ends.
    auto r = log({"--every", "0.5", "--count", "4"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("4 readings wait in the broker spool"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find((dir_ / "data" / "solvanti-config" / "broker-spool").string()),
              std::string::npos)
        << r.err;

    ASSERT_TRUE(broker_->start());
    testbroker::Subscriber sub(broker_->port(), "lab/bench1/#");
    ASSERT_TRUE(sub.wait_subscribed());
    r = log({"--every", "0.5", "--count", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(sub.wait_count(6, 10)) << sub.received().size();
    bool ordered = false;
    EXPECT_EQ(indexes_once(sub.received(), ordered), (std::vector<int>{1, 2, 3, 4, 1, 2}));
    EXPECT_TRUE(ordered);
    EXPECT_EQ(r.err, "");
}

TEST_F(CliBroker, APasswordIsNeverTakenFromTheCommandLine) {
    auto r = cli({"--port", sim_->link, "log", "--every", "1", "--mqtt", "mqtt://tech:s3cret@x/y"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    r = cli({"--port", sim_->link, "log", "--every", "1", "--mqtt", "mqtt://x/y", "--mqtt-password",
             "s3cret"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--mqtt-password-file"), std::string::npos) << r.err;
}

// ---- pandas on the output as it is ----------------------------------------------------

bool pandas_installed() {
    return std::system("/usr/bin/python3 -c 'import pandas' 2>/dev/null") == 0;
}

class CliPandas : public clitest::SimFixture {};

TEST_F(CliPandas, ReadJsonAndReadCsvNeedNoOptions) {
    if (!pandas_installed()) GTEST_SKIP() << "python3-pandas is not installed";
    clitest::Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    auto r = cli({"--port", s->link, "--json", "measure", "--count", "3"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string json_path = (dir_ / "measure.jsonl").string();
    std::ofstream(json_path) << r.out;
    const std::string csv_path = (dir_ / "log.csv").string();
    for (const char* count : {"2", "3"}) {
        r = cli({"--port", s->link, "log", "--every", "0.5", "--count", count, "--out", csv_path,
                 "--format", "csv"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const std::string script = dir_ / "check.py";
    std::ofstream(script) << R"(import sys, datetime
import pandas as pd
d = pd.read_json(sys.argv[1], lines=True)
for c in ("counts", "water_content", "temperature", "supply_voltage", "reading"):
    assert pd.api.types.is_numeric_dtype(d[c]), (c, d[c].dtype)
assert pd.api.types.is_datetime64_any_dtype(d["timestamp"]), d["timestamp"].dtype
today = datetime.datetime.now(datetime.timezone.utc)
for t in d["timestamp"]:
    assert abs((t - today).total_seconds()) < 3600, t
assert list(d["counts"]) == [812, 812, 812], list(d["counts"])
c = pd.read_csv(sys.argv[2])
assert len(c) == 5, len(c)
for col in ("index", "counts", "water_content_pct", "temperature_c"):
    assert pd.api.types.is_numeric_dtype(c[col]), (col, c[col].dtype)
assert list(c["index"]) == [1, 2, 1, 2, 3], list(c["index"])
assert (pd.to_datetime(c["time"]).dt.year >= 2024).all()
print("ok")
)";
    r = testproc::run({"/usr/bin/python3", script, json_path, csv_path}, {}, 60);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "ok\n") << r.err;
}

}  // namespace
