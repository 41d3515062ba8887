// The parts of a run on many ports that need no sensor: the file names in a folder, the
// summary with retries, the words of the progress line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/cli_progress.h"
#include "cli/cli_summary.h"
#include "cli/sensor_files.h"

namespace {

// Checks three helpers of a many-port run by calling them directly, with no port opened and no
// process started. File names and progress texts are compared with fixed strings; the summary is
// fed with records built by record() and then read both as its text line and as JSON.
TEST(SensorFiles, NamedBySerialNumberElseByPortAndNeverOutOfTheFolder) {
    struct Case {
        const char* why;
        std::vector<std::string> serials, ports, names;
    };
    // Entry i of serials and of ports gives entry i of names. In the unsafe names, separators,
    // spaces and colons become "_", and so do leading dots: "../../etc/x" turns into "__" + "_" +
    // ".." + "_etc_x", where the later dots stay. Names that differ only in case still count as
    // equal, hence "SENSOR1-3".
    const std::vector<Case> cases = {
        {"each by its serial number",
         {"SV-01", "SV-02"},
         {"COM3", "/dev/ttyUSB1"},
         {"SV-01.json", "SV-02.json"}},
        {"no serial number read: the port's last part",
         {"", "SV-02", ""},
         {"/dev/ttyUSB0", "COM4", "\\\\.\\COM7"},
         {"ttyUSB0.json", "SV-02.json", "COM7.json"}},
        {"two sensors with one serial number: both with their port",
         {"SV-09", "SV-01", "SV-09"},
         {"COM1", "COM2", "COM3"},
         {"SV-09_COM1.json", "SV-01.json", "SV-09_COM3.json"}},
        {"a reply that would lead out of the folder or hide the file",
         {"../../etc/x", "..", "a b\\c:d"},
         {"COM1", "COM2", "COM3"},
         {"___.._etc_x.json", "__.json", "a_b_c_d.json"}},
        {"a port named like another sensor, or in any case: numbered, not overwritten",
         {"", "sensor1", "", "sv"},
         {"/a/sensor1", "COM2", "/b/SENSOR1", "COM4"},
         {"sensor1.json", "sensor1-2.json", "SENSOR1-3.json", "sv.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(sensor_file_names(c.serials, c.ports, ".json"), c.names);
    }
    EXPECT_EQ(path_in_folder("out", "a.txt"), "out/a.txt");
    EXPECT_EQ(path_in_folder("out/", "a.txt"), "out/a.txt");
}

// An empty code leaves the record without a failure. The device is derived from the port because
// the summary's JSON is compared with it below.
CliRecord record(const std::string& port, const std::string& code = "") {
    CliRecord r;
    r.port = port;
    r.device = "/dev/" + port;
    r.command = "settings";
    if (!code.empty()) r.fail(1, code, "no reply from /dev/" + port + " within 2.0 s");
    return r;
}

TEST(RunSummary, TellsTheRetriesOnlyWhenAskedFor) {
    RunSummary plain("settings", 2);
    plain.add(0, record("COM1"));
    plain.add(1, record("COM2", "no_reply"));
    EXPECT_EQ(plain.line(), "1 of 2 ports ok; failed: COM2 no reply");
    // Without count_retries() the key is absent, not an empty list.
    EXPECT_FALSE(nlohmann::json::parse(plain.json())["summary"].contains("retried"));

    RunSummary s("settings", 3);
    s.count_retries();
    s.add(0, record("COM1"));
    s.add(1, record("COM2"));
    // The first argument is the index the record was added under, the second the number of
    // retries.
    s.retried(1, 1);
    s.add(2, record("COM3", "no_reply"));
    s.retried(2, 2);
    EXPECT_EQ(s.line(),
              "2 of 3 ports ok; failed: COM3 no reply (after 2 retries); retried: COM2 (ok after "
              "1 retry)");
    const nlohmann::json j = nlohmann::json::parse(s.json())["summary"];
    EXPECT_EQ(j["ok"], 2);
    EXPECT_EQ(j["failed"][0]["port"], "COM3");
    EXPECT_EQ(j["failed"][0]["retries"], 2);
    // The whole array is compared, so COM3 must not be in it: a port that still failed carries its
    // retries in its "failed" entry.
    EXPECT_EQ(
        j["retried"],
        (nlohmann::json::array({{{"port", "COM2"}, {"device", "/dev/COM2"}, {"retries", 1}}})));
}

// Seconds are cut, not rounded (7.9 gives 7 s), and 3725 s is 1 h 2 min 5 s. A total of 0 drops
// the "of" part.
TEST(Progress, SaysDoneOfTotalFailedAndTheTime) {
    EXPECT_EQ(Progress::text(12, 1, 20, "ports", 7.9), "12 of 20 ports done, 1 failed (7 s)");
    EXPECT_EQ(Progress::text(37, 2, 120, "rows", 65), "37 of 120 rows, 2 failed (1:05)");
    EXPECT_EQ(Progress::text(37, 0, 0, "rows", 3725), "37 rows, 0 failed (1:02:05)");
}

}  // namespace
