// solvanti-cli bus-scan as a program, against the simulator's shared bus: which sensors it
// finds, with which readings, and what a collision at one address looks like.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli_sim_fixture.h"
#include "support/scratch_dir.h"

namespace {

using clitest::Sim;

// Runs solvanti-cli as a child process on buses with several sensors and compares its exit code,
// standard output and standard error with exact expectations. BusScan takes its buses from the
// simulator, BusPeer from a Python process that it starts before each test and ends after it. In
// both, cli() waits for the tool to end, and lines_of() cuts the output into records for comparing
// or parsing. The bus lives as long as the test, so a later command meets the addresses that an
// earlier one left.
std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class BusScan : public clitest::SimFixture {
  protected:
    // A bus of three steady sensors at 3, 7 and 11, each with counts of its own (and so a
    // water content of its own, through the curve).
    Sim* bus_of_three() {
        // A null goes back to the caller, whose ASSERT_NE ends the test: an ASSERT cannot stand in
        // a function that returns a value.
        Sim* bus = add_bus("3,7,11");
        if (bus == nullptr) return nullptr;
        // "sensor 1" is the place in the list "3,7,11", not the address. The counts are 1000 plus
        // the address, so a reading listed under the wrong slave shows at once.
        bus->tell("sensor 1 counts 1003");
        bus->tell("sensor 2 counts 1007");
        bus->tell("sensor 3 counts 1011");
        return bus;
    }
};

TEST_F(BusScan, ListsExactlyTheSensorsOfTheBusWithTheirReadings) {
    Sim* bus = bus_of_three();
    ASSERT_NE(bus, nullptr);
    const auto r = cli({"--port", bus->link, "bus-scan", "--slaves", "1-20"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string& p = bus->link;
    // The whole output is compared: the 17 silent addresses must leave no line.
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{
                  p + " slave 3: counts 1003, water content 8.22, temperature 21.50",
                  p + " slave 7: counts 1007, water content 8.26, temperature 21.50",
                  p + " slave 11: counts 1011, water content 8.29, temperature 21.50"}));
    EXPECT_NE(r.err.find(p + ": 3 sensors (3, 7, 11) at 20 addresses"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("addresses asked"), std::string::npos) << "no progress into a pipe";

    // On a terminal the progress stands on standard error while the scan lasts (script(1)
    // gives the scan a terminal; its standard output goes to a file).
    const std::string list = (dir_ / "found.txt").string();
    // The redirection is inside the command that script runs, so the records go to the file and
    // the terminal gets standard error, which comes back in tty.out. The typescript itself goes to
    // /dev/null.
    const auto tty = testproc::run(
        {"/usr/bin/script", "-qec",
         clitest::cli_path() + " --port " + p + " bus-scan --slaves 1-12 > " + list, "/dev/null"},
        {}, clitest::kRunLimit_s);
    EXPECT_NE(tty.out.find("\rsolvanti-cli: bus-scan 12 of 12 addresses asked"), std::string::npos)
        << tty.out;
    EXPECT_EQ(lines_of(read_text(list)).size(), 3U) << "the records are not mixed with it";

    // Five addresses, with the highest first: sorted output would put slave 3 before 11. Slave 7
    // is on the bus but not asked, so two records are right.
    const auto j = cli({"--port", bus->link, "--json", "bus-scan", "--slaves", "11,1-4"});
    EXPECT_EQ(j.exit_code, 0) << j.err;
    const auto objects = lines_of(j.out);
    // Fatal, because the lines below index both objects.
    ASSERT_EQ(objects.size(), 2U) << j.out;
    const auto eleven = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(eleven["slave"], 11) << "in the order asked";
    EXPECT_EQ(eleven["counts"], 1011);
    EXPECT_DOUBLE_EQ(eleven["water_content"].get<double>(), 8.29);
    EXPECT_DOUBLE_EQ(eleven["temperature"].get<double>(), 21.5);
    EXPECT_EQ(eleven["ok"], true);
    EXPECT_EQ(eleven["command"], "bus-scan");
    EXPECT_EQ(nlohmann::json::parse(objects[1])["slave"], 3);
}

TEST_F(BusScan, TwoSensorsAtOneAddressAreAGarbledAnswerNotASensor) {
    Sim* bus = add_bus("3,3,7");
    ASSERT_NE(bus, nullptr);
    const auto r = cli({"--port", bus->link, "--json", "bus-scan", "--slaves", "1-8"});
    // One garbled address is enough for exit code 1, although slave 7 answers well.
    EXPECT_EQ(r.exit_code, 1) << "a collision needs a look";
    const auto objects = lines_of(r.out);
    ASSERT_EQ(objects.size(), 2U) << r.out;
    const auto three = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(three["slave"], 3);
    EXPECT_EQ(three["ok"], false);
    EXPECT_EQ(three["error"]["code"], "garbled_reply");
    // The record keeps the key "counts" with a null, so a collision cannot be taken for a reading.
    EXPECT_TRUE(three["counts"].is_null());
    const auto seven = nlohmann::json::parse(objects[1]);
    EXPECT_EQ(seven["slave"], 7);
    EXPECT_EQ(seven["ok"], true);
    // The count takes in clean answers only: the collision at 3 is not a sensor found.
    EXPECT_NE(r.err.find("1 sensor (7)"), std::string::npos) << r.err;
}

TEST_F(BusScan, EveryPortIsScannedAndAnEmptyOneFails) {
    Sim* a = bus_of_three();
    Sim* b = add_bus("5,9");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const auto r =
        cli({"--port", a->link + "," + b->link, "--json", "bus-scan", "--slaves", "1-12"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, int>> found;
    std::string summary;
    for (const std::string& line : lines_of(r.out)) {
        const auto j = nlohmann::json::parse(line);
        // With two ports the output also has a summary object. It is set aside before "port" and
        // "slave" are read.
        if (j.contains("summary")) {
            summary = line;
            continue;
        }
        found.emplace_back(j["port"], j["slave"]);
    }
    // Pairs sort by port, then by slave. The expected list has a's sensors first, so a's link must
    // sort before b's.
    std::sort(found.begin(), found.end());  // the two ports are scanned at the same time
    EXPECT_EQ(found, (std::vector<std::pair<std::string, int>>{
                         {a->link, 3}, {a->link, 7}, {a->link, 11}, {b->link, 5}, {b->link, 9}}));
    // "ok" counts ports, not sensors: 2, though five sensors were found.
    EXPECT_NE(summary.find("\"ok\":2"), std::string::npos) << summary;

    // The sensors of b are at 5 and 9, so 1-4 meets silence: no record on standard output, and the
    // reason on standard error.
    const auto none = cli({"--port", b->link, "bus-scan", "--slaves", "1-4"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no sensor answered on " + b->link + " at 4 addresses"),
              std::string::npos)
        << none.err;
}

// The same against a bus that shares no code with the tool or the simulator: a Python peer
// written from the Modbus RTU rules (tests/cli/bus_peer.py), slaves 3, 7 and 11 with values of
// their own.
class BusPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        link_ = (dir_.path() / "bus").string();
        peer_ = std::make_unique<testproc::Child>(
            std::vector<std::string>{"python3", SOLVANTI_SOURCE_DIR "/tests/cli/bus_peer.py",
                                     "--link", link_, "--slaves", "3,7,11"},
            &out_fd_, &in_fd_);
        ASSERT_TRUE(peer_->started());
        // The tool may open the link only once the peer has made it. When an ASSERT fails here,
        // the test body is skipped but TearDown still runs.
        ASSERT_TRUE(testproc::wait_for_paths({link_}, 10.0)) << "the peer made no link";
    }
    void TearDown() override {
        // The descriptors are still -1 if the peer was never started. This one is closed before
        // peer_ is reset, so that the peer gets its end of input first.
        if (in_fd_ >= 0) close(in_fd_);  // its end of input: it removes its link and ends
        peer_.reset();
        if (out_fd_ >= 0) close(out_fd_);
    }
    testproc::RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), clitest::cli_path());
        auto r = testproc::run(args, {}, clitest::kRunLimit_s);
        // A run over the limit fails the test but still returns its result, so the checks that
        // follow also report.
        EXPECT_FALSE(r.timed_out);
        return r;
    }

    testsupport::ScratchDir dir_{"solvanti-bus-peer"};
    std::string link_;
    std::unique_ptr<testproc::Child> peer_;
    int out_fd_ = -1;
    int in_fd_ = -1;
};

TEST_F(BusPeer, BusScanListsExactlyItsSlaves) {
    const auto r = cli({"--port", link_, "bus-scan", "--slaves", "1-15"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The peer's water content is 20 plus a hundredth of the slave number: 20.07 at 1007 counts,
    // where the simulator's sensor gives 8.26. The tool must therefore print the value it was sent
    // and not work one out from the counts.
    EXPECT_EQ(lines_of(r.out),
              (std::vector<std::string>{
                  link_ + " slave 3: counts 1003, water content 20.03, temperature 21.53",
                  link_ + " slave 7: counts 1007, water content 20.07, temperature 21.57",
                  link_ + " slave 11: counts 1011, water content 20.11, temperature 21.61"}));
}

// The "TX: ..." lines of --trace, without their prefix.
std::vector<std::string> sent(const std::string& err) {
    std::vector<std::string> lines;
    for (const std::string& line : lines_of(err)) {
        // rfind with position 0 matches only at the start of the line; substr(4) then drops the
        // four characters of "TX: ".
        if (line.rfind("TX: ", 0) == 0) lines.push_back(line.substr(4));
    }
    return lines;
}

TEST_F(BusPeer, OneSlaveIsMeasuredInOneRequestAndEverySlaveIsLogged) {
    auto r = cli({"--port", link_ + "@7", "--trace", "modbus", "measure"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "slave: 7\ncounts: 1007\nwater_content: 20.07\ntemperature: 21.57\n");
    // Slave 7, function 3 (read holding registers), start at register 0, four registers, then the
    // CRC. The list is compared whole, so a second request or a retry would fail the test.
    EXPECT_EQ(sent(r.err), (std::vector<std::string>{"07 03 00 00 00 04 44 6F"}));

    r = cli({"--port", link_ + "@3,7,11", "--csv", "log", "--every", "0.5", "--count", "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto rows = lines_of(r.out);
    // The header and one row for each of the three slaves; the loop starts at 1 to pass over the
    // header.
    ASSERT_EQ(rows.size(), 4U) << r.out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string slave = std::vector<std::string>{"3", "7", "11"}[i - 1];
        // Two digits, to fit both numbers: "3" becomes "03", which gives counts 1003 and water
        // content 20.03.
        const std::string n = slave.size() == 1 ? "0" + slave : slave;
        EXPECT_EQ(rows[i].rfind(link_ + "@" + slave + "," + link_ + ",1,", 0), 0U) << rows[i];
        EXPECT_NE(rows[i].find(",,10" + n + ",20." + n + ","), std::string::npos) << rows[i];
    }
}

TEST_F(BusPeer, AddressChangeIsRefusedAndNothingIsWrittenTo253) {
    auto r = cli({"--port", link_, "--trace", "modbus-address", "20"});
    EXPECT_EQ(r.exit_code, 3) << r.out;
    EXPECT_NE(r.err.find("connect one sensor at a time"), std::string::npos) << r.err;
    // FD is 253: a read (function 3) of one register, number 3. It is the only request sent, so no
    // write went out before the tool refused.
    EXPECT_EQ(sent(r.err), (std::vector<std::string>{"FD 03 00 03 00 01 60 36"}));
    // A slave that had taken the new address would be silent at its old one, and this run would
    // fail.
    r = cli({"--port", link_ + "@3,7,11", "modbus", "counts"});
    EXPECT_EQ(r.exit_code, 0) << "every slave still at its own address: " << r.err;
}

TEST_F(BusPeer, AtTheServiceAddressEverySlaveAnswersAndTheAnswersCollide) {
    // A read at 253 gets no clean answer: the three answer at once.
    auto r = cli({"--port", link_, "modbus", "read", "253", "3"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_EQ(r.out, "");
    // An address change at 253 reaches all three; then all are at 20, none at 3, 7 or 11.
    r = cli({"--port", link_, "modbus", "write", "253", "4", "20"});
    // The write takes effect although the tool reports a failure: colliding echoes say nothing
    // about what the slaves did.
    EXPECT_EQ(r.exit_code, 1) << "the three echoes collide too: " << r.out;
    // The old addresses are asked together with 20 and its neighbours. A single record, the
    // garbled one at 20, shows that all three moved and none stayed behind.
    r = cli({"--port", link_, "--json", "bus-scan", "--slaves", "3,7,11,19-21"});
    EXPECT_EQ(r.exit_code, 1);
    const auto objects = lines_of(r.out);
    ASSERT_EQ(objects.size(), 1U) << r.out;
    const auto twenty = nlohmann::json::parse(objects[0]);
    EXPECT_EQ(twenty["slave"], 20);
    EXPECT_EQ(twenty["error"]["code"], "garbled_reply");
}

}  // namespace
