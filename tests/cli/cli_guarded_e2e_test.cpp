// solvanti-cli programming with backup and read-back, and sensor profiles, against simulated
// sensors: what goes over the wire (the --trace), the backup files, the exit statuses and
// messages, and what the sensor holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"
#include "sensor/guard_records.h"
#include "sensor/json_bytes.h"

namespace {

using clitest::lines_of;
using clitest::parse_line;
using clitest::read_file;
using clitest::sent_commands;
using clitest::Sim;
using nlohmann::json;
namespace fs = std::filesystem;

// Just the command words ("SetCPs!" for "SetCPs!0,0.0,...").
std::vector<std::string> command_words(const std::vector<std::string>& commands) {
    std::vector<std::string> words;
    // find gives the place of the exclamation mark and the + 1 keeps it, so "SetIDN!Bed 2" becomes
    // "SetIDN!". A command without the mark gives npos + 1, which wraps to 0, and so an empty
    // word.
    for (const std::string& c : commands) words.push_back(c.substr(0, c.find('!') + 1));
    return words;
}

// Sorted, because directory_iterator promises no order. The overload with error_code does not
// throw for a folder that does not exist: the loop then runs zero times and the list is empty, so
// a test that expects no backups passes whether or not the folder was made.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Puts a backslash before each regex metacharacter, so that a path placed in a pattern matches
// itself and nothing else: "/tmp/a.b" becomes "/tmp/a\.b". In the replacement text $& is the
// matched character.
std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The lines of standard error that are not the trace match `pattern`, in which DEV stands for
// the device.
bool messages_match(const std::string& err, const std::string& pattern, const std::string& dev) {
    std::string messages;
    for (const std::string& line : lines_of(err)) {
        // rfind with start position 0 can match at the front and nowhere else, so it is a test for
        // a prefix. It fits runs on one port; with several ports each trace line starts with the
        // port's name instead.
        if (line.rfind("TX:", 0) != 0 && line.rfind("RX:", 0) != 0) messages += line + "\n";
    }
    // regex_match has to cover the whole text, so an unexpected extra message fails, and an empty
    // pattern asserts that nothing but the trace was written.
    return std::regex_match(
        messages, std::regex(std::regex_replace(pattern, std::regex("DEV"), escaped(dev))));
}

// Base of the tests here: on() runs the tool against one simulated sensor, and write() puts an
// input file into the fixture's folder and returns its path for the command line.
class CliGuarded : public clitest::SimFixture {
  protected:
    testproc::RunResult on(const Sim& s, std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", s.link});
        return cli(args);
    }
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        // Binary mode keeps the CR LF of the curve files as given, and trunc lets a test write the
        // same name again with other content. The temporary stream closes at the end of the
        // statement, so the file is complete before the tool reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }
};

// Three points where the simulator starts with 15, so the last line of curve-get alone tells which
// of the two curves the sensor holds.
const char* const kSmallCurve = "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:5200;48.0\r\n";
// The steady simulator's curve, as curve-get prints its first and last points.
const char* const kFirstPoint = "point_1: 0 0.0";
// Ends the output of curve-get as long as the sensor has its own curve; with kSmallCurve
// programmed the last line would be "point_3: 5200 48.0".
const char* const kLastPoint = "point_15: 10000 70.0";

// One run of curve-set: the simulator's options, whether --unguarded is given, and what must be
// seen on the wire, in the output and in the sensor. `wire` is compared as a whole list, so an
// additional command fails the case just as a missing one does.
struct CurveSetCase {
    const char* name;
    std::vector<std::string> sim;
    bool unguarded;
    int exit_code;
    std::vector<std::string> wire;  // the command words sent, in order
    const char* out;                // regex of standard output; BACKUP: the backup file's path
    const char* err;                // regex; DEV: the device
    const char* stored_last;        // curve-get's last line afterwards
};

// Joins the fixture with the table row. googletest builds a new object for each row, so each gets
// a simulator of its own and no row sees the curve another one programmed.
class CliCurveSet : public CliGuarded, public ::testing::WithParamInterface<CurveSetCase> {};

// Looks at a run from three sides: its trace and messages, the backup folder, and then a second
// run that asks the sensor itself. The last is needed because a run may end with status 0 while
// the sensor holds another curve, as the unguarded row shows.
TEST_P(CliCurveSet, BackupProgramAndReadBack) {
    const CurveSetCase& c = GetParam();
    Sim* s = add_sim(c.sim);
    ASSERT_NE(s, nullptr);
    const std::string file = write("curve.txt", kSmallCurve);
    std::vector<std::string> args{"--trace", "curve-set", file};
    if (c.unguarded) args.push_back("--unguarded");
    const auto r = on(*s, args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;

    const std::vector<std::string> sent = sent_commands(r.err);
    EXPECT_EQ(command_words(sent), c.wire);
    // The list of command words drops the values, so the full command is looked for here. It is
    // searched for rather than expected at the end, because a rollback sends a second SetCPs! with
    // the old curve.
    EXPECT_NE(std::find(sent.begin(), sent.end(), "SetCPs!0,0.0,2500,20.5,5200,48.0"), sent.end());

    // A guarded run leaves one backup: the curve the sensor held before, all 15 points.
    const auto backups = files_in(backup_dir());
    std::string out_pattern = c.out;
    if (c.unguarded) {
        EXPECT_TRUE(backups.empty());
    } else {
        // ASSERT rather than EXPECT, because backups[0] is read next and would not exist in an
        // empty list.
        ASSERT_EQ(backups.size(), 1U);
        EXPECT_TRUE(std::regex_match(backups[0].filename().string(),
                                     std::regex("SV23-000457_[0-9]{8}-[0-9]{6}_curve\\.json")));
        const json backup = json::parse(read_file(backups[0].string()));
        EXPECT_EQ(backup["format"], "solvanti-backup");
        EXPECT_EQ(backup["kind"], "curve");
        EXPECT_EQ(backup["serial_number"], "SV23-000457");
        ASSERT_EQ(backup["curve"].size(), 15U);
        // Both numbers are kept as text, so the water content reads "70.0" with its decimal and
        // would not equal the JSON number 70.0.
        EXPECT_EQ(backup["curve"][14], (json{{"counts", "10000"}, {"water_content", "70.0"}}));
        // The file name holds the date and time of the run, so the path is known only now and
        // cannot stand in the table. It goes in escaped, since its dots would otherwise match
        // other characters too.
        out_pattern =
            std::regex_replace(out_pattern, std::regex("BACKUP"), escaped(backups[0].string()));
    }
    EXPECT_TRUE(std::regex_match(r.out, std::regex(out_pattern))) << r.out;
    EXPECT_TRUE(messages_match(r.err, c.err, s->link)) << r.err;

    // A run of its own without the fault being lifted: what counts is what the sensor reports
    // after the command has ended, not what the command said about it.
    const auto got = on(*s, {"curve-get"});
    EXPECT_EQ(lines_of(got.out).back(), c.stored_last);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliCurveSet,
    ::testing::Values(
        CurveSetCase{"guarded",
                     {},
                     false,
                     0,
                     {"GetSerialNumber!", "GetCPs!", "SetCPs!", "GetCPs!"},
                     "sent: SetCPs!0,0\\.0,2500,20\\.5,5200,48\\.0\nbackup: BACKUP\nread_back: "
                     "same\n",
                     "",
                     "point_3: 5200 48.0"},
        CurveSetCase{"stores_other_curve",
                     {"--fault", "stores_other_curve"},
                     false,
                     3,
                     // The curve from before is put back, but this sensor alters that too.
                     {"GetSerialNumber!", "GetCPs!", "SetCPs!", "GetCPs!", "SetCPs!", "GetCPs!"},
                     "sent: SetCPs!0,0\\.0,2500,20\\.5,5200,48\\.0\nbackup: BACKUP\nread_back: "
                     "differs\ndifference_1: 3 5200 48\\.0 5200 49\\.0\nrollback: failed\n"
                     "(now_point_[0-9]+: [0-9]+ [0-9.]+\n){14}now_point_15: 10000 71\\.0\n",
                     "solvanti-cli: sensor at DEV holds another curve than was programmed: point "
                     "3: programmed 5200 / 48\\.0, the sensor holds 5200 / 49\\.0; the sensor "
                     "holds now: Curve: 15 points \\(before: 15 points, other values\\) \\(its "
                     "curve before is in .*_curve\\.json\\)\n",
                     "point_15: 10000 71.0"},
        // "ERROR" changes nothing: nothing is sent back, and the curve read after says so.
        CurveSetCase{"refused",
                     {"--fault", "refuses_curve"},
                     false,
                     3,
                     {"GetSerialNumber!", "GetCPs!", "SetCPs!", "GetCPs!"},
                     "sent: SetCPs!0,0\\.0,2500,20\\.5,5200,48\\.0\nbackup: BACKUP\nread_back: "
                     "-\nrollback: put_back\n(now_point_[0-9]+: [0-9]+ [0-9.]+\n){14}"
                     "now_point_15: 10000 70\\.0\n",
                     "solvanti-cli: sensor at DEV did not confirm the curve: it answered "
                     "\"ERROR\"; the sensor holds what it held before \\(its curve before is in "
                     ".*_curve\\.json\\)\n",
                     "point_15: 10000 70.0"},
        CurveSetCase{"unguarded_does_not_read_back",
                     {"--fault", "stores_other_curve"},
                     true,
                     0,
                     {"SetCPs!"},
                     "sent: SetCPs!0,0\\.0,2500,20\\.5,5200,48\\.0\n",
                     "",
                     "point_3: 5200 49.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// A guarded command has to have its backup on disk before it programs. Two causes are tried: a
// folder that cannot be created, for three commands, and a sensor that gives no value to back up.
TEST_F(CliGuarded, NoBackupNothingProgrammed) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = write("curve.txt", kSmallCurve);
    // Called for the path it returns; profile-save writes the real profile over the empty file in
    // the next step.
    const std::string profile_file = write("profile.json", "");
    ASSERT_EQ(on(*s, {"profile-save", profile_file}).exit_code, 0);
    // A profile the sensor holds already would send nothing and need no backup.
    std::string profile_text = read_file(profile_file);
    // 14 is the length of "Solvanti SMS-1". The new IDN may be shorter, since replace closes the
    // gap and the text stays valid JSON.
    profile_text.replace(profile_text.find("Solvanti SMS-1"), 14, "Bed 3");
    write("profile.json", profile_text);
    // The backup folder cannot be made: a file stands where its parent should be.
    fs::create_directories(dir_ / "data");
    // A file in the place of a folder stops root as well, which taking away write permission would
    // not, so the test also holds where it is run as root.
    write("data/solvanti-config", "not a folder");
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // The three messages differ in what they call the thing to be saved: the curve, the sensor's
    // setup or the family id. The system's own words after "cannot create" are left open by the
    // pattern.
    const std::vector<Case> cases = {
        {{"curve-set", file},
         "solvanti-cli: the backup of the curve of DEV could not be saved \\(cannot create "
         ".*\\), so nothing was programmed\n"},
        {{"profile-apply", profile_file},
         "solvanti-cli: the backup of the sensor's setup of DEV could not be saved \\(cannot "
         "create .*\\), so nothing was programmed\n"},
        {{"set-family", "7"},
         "solvanti-cli: the backup of the family id of DEV could not be saved \\(cannot create "
         ".*\\), so nothing was programmed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--trace");
        const auto r = on(*s, args);
        EXPECT_EQ(r.exit_code, 1);
        // Reading is allowed, since the old value is fetched before it can be saved. Any word that
        // does not begin with "Get" means that something was programmed without a backup.
        for (const std::string& sent : command_words(sent_commands(r.err))) {
            EXPECT_EQ(sent.rfind("Get", 0), 0U) << sent << " was sent";
        }
        EXPECT_TRUE(messages_match(r.err, c.err, s->link)) << r.err;
    }
    // Asks the sensor after the three failed commands: the curve still ends at its fifteenth
    // point, so neither curve-set nor profile-apply reached it.
    EXPECT_EQ(lines_of(on(*s, {"curve-get"}).out).back(), kLastPoint);

    // A sensor that does not answer cannot be backed up either.
    s->tell("fault silent");
    // With --json the failure is part of the record on standard output, so code and message can be
    // checked apart.
    const auto r = on(*s, {"--json", "curve-set", file});
    EXPECT_EQ(r.exit_code, 1);
    const json j = parse_line(r.out);
    EXPECT_EQ(j["error"]["code"], "no_reply");
    // Cause and consequence stand in one message: first why the sensor could not be read, then
    // what that meant for the programming.
    EXPECT_EQ(j["error"]["message"], "no reply from " + s->link +
                                         " within 2.0 s; no backup of the curve could be taken, "
                                         "so nothing was programmed");
    // "sent" is null in the record, so a script can tell that no programming command went out
    // without reading the message.
    EXPECT_EQ(j["sent"], nullptr);
}

// set-idn, set-address and set-family save what they overwrite first, as the window does.
TEST_F(CliGuarded, IdentityCommandsBackUpTheValueTheyOverwrite) {
    // One sensor serves all three rows. Each row overwrites a different value, so the old value
    // expected in each backup is still the simulator's default.
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    // `key` is the field of the backup file that holds the old value, `kind` the ending of the
    // file's name, and `wire` the full commands with their values.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> wire;
        const char* key;
        const char* kind;
        const char* old_value;
    };
    // The values go out in the sensor's fixed widths: "42" is sent as 000042 with six digits and
    // "3" as 03 with two, while the IDN is sent as typed.
    const std::vector<Case> cases = {
        {{"set-idn", "Bed 2"},
         {"GetSerialNumber!", "GetIDN!", "SetIDN!Bed 2"},
         "idn",
         "idn",
         "Solvanti SMS-1"},
        {{"set-address", "42"},
         {"GetSerialNumber!", "GetAddress!", "SetAddress!000042"},
         "zeta_address",
         "zeta_address",
         "00A3C1"},
        {{"set-family", "3"},
         {"GetSerialNumber!", "GetFamily!", "SetFamily!03"},
         "family_id",
         "family_id",
         "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"--json", "--trace"});
        const auto r = on(*s, args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // The programming command is last in each list: unlike curve-set, these commands do not
        // read the value back afterwards. The old value is read before it, which is what makes the
        // backup possible.
        EXPECT_EQ(sent_commands(r.err), c.wire);
        const json j = parse_line(r.out);
        const std::string backup = j["backup"].get<std::string>();
        EXPECT_TRUE(std::regex_match(
            fs::path(backup).filename().string(),
            std::regex(std::string("SV23-000457_[0-9]{8}-[0-9]{6}_") + c.kind + "\\.json")))
            << backup;
        // Reads the file the record names, so the path printed and the content saved are checked
        // together.
        EXPECT_EQ(json::parse(read_file(backup))[c.key], c.old_value);
    }
    // One backup for each of the three rows. It is counted before the unguarded command below,
    // which is judged by its trace instead.
    EXPECT_EQ(files_in(backup_dir()).size(), 3U);
    // --unguarded sends only the programming command.
    const auto r = on(*s, {"--trace", "set-family", "--unguarded", "4"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Neither the serial number nor the old family id is read, because both serve the backup
    // alone.
    EXPECT_EQ(sent_commands(r.err), std::vector<std::string>{"SetFamily!04"});
    EXPECT_EQ(r.out, "family_id: 04\n");
}

// Follows a setup all the way: programmed into one sensor, saved to a file, applied to two others
// in one call, and read from each of them again at the end.
TEST_F(CliGuarded, ProfileSavedFromOneSensorAppliedToTwoOthers) {
    Sim* from = add_sim();
    Sim* to1 = add_sim();
    Sim* to2 = add_sim();
    ASSERT_TRUE(from && to1 && to2);
    // The first sensor is set up unlike the simulator's defaults.
    ASSERT_EQ(on(*from, {"set-idn", "--unguarded", "Bed 7 south"}).exit_code, 0);
    // The setup uses --unguarded so that the backup folder stays empty; the count of exactly two
    // files after profile-apply depends on that.
    ASSERT_EQ(on(*from, {"set-address", "--unguarded", "1234"}).exit_code, 0);
    ASSERT_EQ(on(*from, {"set-family", "--unguarded", "3c"}).exit_code, 0);
    ASSERT_EQ(on(*from, {"curve-set", "--unguarded", write("curve.txt", kSmallCurve)}).exit_code,
              0);

    const std::string profile = (dir_ / "bed7.json").string();
    auto r = on(*from, {"profile-save", profile});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The values appear as the sensor holds them, not as they were typed: 1234 has become 001234
    // and 3c has become 3C. The path of the profile is the last line.
    EXPECT_EQ(r.out,
              "serial_number: SV23-000457\nfirmware_version: V1.03\nidn: Bed 7 south\n"
              "zeta_address: 001234\nfamily_id: 3C\npoint_1: 0 0.0\npoint_2: 2500 20.5\n"
              "point_3: 5200 48.0\nfile: " +
                  profile + "\n");
    const json saved = json::parse(read_file(profile));
    EXPECT_EQ(saved["format"], "solvanti-profile");
    EXPECT_EQ(saved["version"], 1);
    EXPECT_EQ(saved["idn"], "Bed 7 south");
    EXPECT_EQ(saved["zeta_address"], "001234");
    EXPECT_EQ(saved["family_id"], "3C");
    // The profile holds the three points in use, not a table filled up to 15.
    EXPECT_EQ(saved["curve"].size(), 3U);

    // Onto two sensors in one call, each its own sequence: backup, programming, read-back.
    r = cli({"--port", to1->link + "," + to2->link, "--json", "--trace", "profile-apply",
             "--address", profile});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 3U) << r.out;  // and the run's summary
    EXPECT_EQ(
        parse_line(lines[2]),
        (json{
            {"summary",
             {{"command", "profile-apply"}, {"ports", 2}, {"ok", 2}, {"failed", json::array()}}}}));
    // The records come in the order of the ports on the command line, so index 0 belongs to to1
    // and index 1 to to2.
    for (std::size_t i = 0; i < 2; ++i) {
        const json j = parse_line(lines[i]);
        EXPECT_EQ(j["port"], (i == 0 ? to1 : to2)->link);
        EXPECT_EQ(j["ok"], true);
        EXPECT_EQ(j["programmed"], true);
        EXPECT_EQ(j["read_back"], "same");
        // 14 points differ because the longer curve is counted: of the sensor's 15 points the
        // first, 0 / 0.0, is the same in the profile, points 2 and 3 have other values, and points
        // 4 to 15 have no partner.
        EXPECT_EQ(j["changes"], (json{"IDN: \"Solvanti SMS-1\" -> \"Bed 7 south\"",
                                      "Zeta address: 00A3C1 -> 001234", "Family-ID: 12 -> 3C",
                                      "Curve: 14 points differ (the sensor held 15 points, the "
                                      "profile has 3)"}));
        EXPECT_TRUE(fs::exists(j["backup"].get<std::string>()));
    }
    // Sensors of one serial number backed up in the same second keep a backup each.
    EXPECT_EQ(files_in(backup_dir()).size(), 2U);
    // Firmware version and serial number are never sent.
    for (const std::string& word : command_words(sent_commands(r.err))) {
        // The profile does carry both values, as the output of profile-save shows, so their
        // absence from the wire is a decision of profile-apply.
        EXPECT_NE(word, "SetSerialNumber!");
        EXPECT_NE(word, "SetFirmwareVersion!");
    }
    // Asks both sensors themselves rather than relying on "read_back" in the record.
    for (const Sim* to : {to1, to2}) {
        EXPECT_EQ(on(*to, {"settings"}).out,
                  "firmware_version: V1.03\nserial_number: SV23-000457\nidn: Bed 7 south\n"
                  "family_id: 3C\nzeta_address: 001234\n");
        EXPECT_EQ(on(*to, {"curve-get"}).out,
                  "point_1: 0 0.0\npoint_2: 2500 20.5\npoint_3: 5200 48.0\n");
    }
}

// Each profile has to be refused before anything is sent, with a reason that names what is wrong.
// The rows start from a file the tool itself wrote and change one thing in it.
TEST_F(CliGuarded, ProfilesTheToolOrTheSensorRefuses) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string good = (dir_ / "good.json").string();
    ASSERT_EQ(on(*s, {"profile-save", good}).exit_code, 0);
    const std::string text = read_file(good);
    // Returns a copy of the good profile with the first occurrence of `from` replaced. If the text
    // is not there, the failure is recorded and the copy returned unchanged, since replace throws
    // at npos. EXPECT is used because ASSERT returns without a value, which a lambda returning a
    // string does not allow.
    const auto with = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const auto at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string content;  // none: the file is missing
        std::string reason;
    };
    // Cut short: nlohmann finds the end of the text on its last line.
    const std::string half = text.substr(0, text.size() / 2);
    const std::string half_lines = std::to_string(std::count(half.begin(), half.end(), '\n') + 1);
    // As each row differs from a good file in one place, the reason reported can come from that
    // place alone. The foreign file, for instance, is still valid JSON and fails on its "format".
    const std::vector<Case> cases = {
        {"missing", "", "it cannot be read"},
        {"damaged", half, "the file is damaged or not JSON (line " + half_lines + ")"},
        {"foreign", with("solvanti-profile", "solvanti-backup"),
         "the file is not a sensor profile of this tool"},
        {"other_version", with("\"version\": 1", "\"version\": 2"),
         "the file is of version 2; this tool reads version 1"},
        {"bad_address", with("00A3C1", "00A3C1Z"),
         "the Zeta address \"00A3C1Z\" is not 1 to 6 hexadecimal digits"},
        // Counts above 16 bits pass the table's checks but not the sensor's.
        {"counts_70000", with("\"10000\"", "\"70000\""),
         "point 15 of the curve (counts \"70000\", water content \"70.0\") is not what the "
         "sensor takes: counts 0 to 65535, a water content with at most two decimals"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir_ / (std::string(c.name) + ".json")).string();
        // An empty content leaves the file unwritten, so the row "missing" gives the tool a path
        // at which nothing exists.
        if (!c.content.empty()) write(std::string(c.name) + ".json", c.content);
        const auto r = on(*s, {"--trace", "profile-apply", path});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        // The whole of standard error is compared while --trace is on. Any exchange with the
        // sensor would add TX and RX lines, so equality also proves that nothing was sent.
        EXPECT_EQ(r.err, "solvanti-cli: profile " + path + " is not a usable sensor profile: " +
                             c.reason + "; nothing was sent\n");
    }
}

// A sensor that refuses the curve after it took the new identity: what was changed is put back,
// and the record says what the sensor holds.
TEST_F(CliGuarded, AFailurePartWayIsPutBack) {
    Sim* from = add_sim();
    // This fault refuses the curve and nothing else. The IDN and the address are accepted first,
    // which gives a sequence that fails half done.
    Sim* to = add_sim({"--fault", "refuses_curve"});
    ASSERT_NE(to, nullptr);
    const std::string profile = (dir_ / "profile.json").string();
    ASSERT_EQ(on(*from, {"profile-save", profile}).exit_code, 0);
    std::string text = read_file(profile);
    // Two identity values are changed and the family id is left as it is, so the rollback has to
    // put back two values and not three.
    text.replace(text.find("Solvanti SMS-1"), 14, "Bed 9");
    text.replace(text.find("00A3C1"), 6, "000042");
    // A curve of its own, so that the curve is sent (a sensor holding it already gets none).
    text.replace(text.rfind("\"70.0\""), 6, "\"69.0\"");
    // Replaces the file under the path that `profile` already names, so both runs of profile-apply
    // use the edited text.
    write("profile.json", text);
    const std::string before = on(*to, {"settings"}).out;

    const auto r = on(*to, {"--json", "--trace", "profile-apply", profile});
    EXPECT_EQ(r.exit_code, 3);
    const json j = parse_line(r.out);
    EXPECT_EQ(j["programmed"], false);
    EXPECT_EQ(j["error"]["code"], "refused");
    EXPECT_EQ(j["rollback"], "put_back");
    EXPECT_EQ(j["now_idn"], "Solvanti SMS-1");
    EXPECT_EQ(j["now_zeta_address"], "00A3C1");
    EXPECT_EQ(j["now_points"].size(), 15U);
    EXPECT_TRUE(std::regex_match(
        j["error"]["message"].get<std::string>(),
        std::regex("sensor at " + escaped(to->link) +
                   " refused SetCPs!0,0\\.0,.*: it answered \"ERROR\"; applying stopped there "
                   "and what it had changed was put back: the sensor holds what it held before "
                   "\\(its setup before is in .*_profile\\.json\\)")))
        << j["error"]["message"];
    // After the refused curve: the changed IDN and address back, then what it holds is read.
    const std::vector<std::string> sent = sent_commands(r.err);
    // The refused curve marks where the rollback begins. Without this command in the trace the
    // iterator would be end(), and stepping past it is undefined, hence the ASSERT that follows.
    const auto refused = std::find_if(
        sent.begin(), sent.end(), [](const std::string& c) { return c.rfind("SetCPs!", 0) == 0; });
    ASSERT_NE(refused, sent.end());
    // The family id is not sent back because the profile had the same one, and the curve is not
    // because the sensor never took it. The four reads come after the writes, so the values
    // reported are those the sensor holds after the rollback.
    EXPECT_EQ(std::vector<std::string>(refused + 1, sent.end()),
              (std::vector<std::string>{"SetIDN!Solvanti SMS-1", "SetAddress!00A3C1", "GetIDN!",
                                        "GetAddress!", "GetFamily!", "GetCPs!"}));
    EXPECT_EQ(on(*to, {"settings"}).out, before);
    EXPECT_EQ(lines_of(on(*to, {"curve-get"}).out).back(), kLastPoint);

    // --no-rollback leaves the new identity, and says so value by value.
    const auto left = on(*to, {"--json", "profile-apply", "--no-rollback", profile});
    EXPECT_EQ(left.exit_code, 3);
    const json k = parse_line(left.out);
    EXPECT_EQ(k["rollback"], "not_asked");
    EXPECT_EQ(k["now_idn"], "Bed 9");
    // regex_search, because the front of the message was checked above; the $ pins its end. The
    // values named as "before" are the original ones, which holds because the first run put them
    // back.
    EXPECT_TRUE(std::regex_search(
        k["error"]["message"].get<std::string>(),
        std::regex("; applying stopped there, nothing was put back \\(--no-rollback\\); the "
                   "sensor holds now: IDN: \"Bed 9\" \\(before: \"Solvanti SMS-1\"\\); Zeta "
                   "address: 000042 \\(before: 00A3C1\\); Family-ID: 12 \\(as before\\); "
                   "Curve: 15 points \\(as before\\) \\(its setup before is in .*\\)$")))
        << k["error"]["message"];
    // The IDN is the third line of the settings, after the firmware version and the serial number.
    EXPECT_EQ(lines_of(on(*to, {"settings"}).out)[2], "idn: Bed 9");
}

}  // namespace

namespace {

// A sensor whose serial number and IDN hold bytes that are not UTF-8 (an erased memory reads
// as 0xFF): every command ends normally, and what it wrote reads back to the sensor's bytes -
// in this tool, and in Python, whose json module with "surrogateescape" is a reader of its own.
TEST_F(CliGuarded, BytesThatAreNotUtf8AreKeptInEveryFileAndLine) {
    // Carries the same two byte strings through each way out of the tool: JSON output, plain
    // output, the backup file and the profile. Each is read back and compared with the bytes given
    // to the simulator.
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    s->tell("identity serial 5356ffff2dc3");  // "SV", 0xFF, 0xFF, "-", a cut-short sequence
    s->tell("identity idn 506c6f7420ff37");   // "Plot \xFF" "7"
    const std::string serial = "SV\xFF\xFF-\xC3";
    // Written as two literals because a hex escape takes in all hex digits that follow it: "\xFF7"
    // would be read as one escape that does not fit a char.
    const std::string idn =
        "Plot \xFF"
        "7";
    const std::string serial_json = R"("SV\udcff\udcff-\udcc3")";
    const std::string idn_json = R"("Plot \udcff7")";

    const auto settings = on(*s, {"--json", "settings"});
    EXPECT_EQ(settings.exit_code, 0) << settings.err;
    // The output line has no space after the colon, while the backup file further down has one, so
    // the two searches differ there.
    EXPECT_NE(settings.out.find("\"serial_number\":" + serial_json), std::string::npos)
        << settings.out;
    EXPECT_NE(settings.out.find("\"idn\":" + idn_json), std::string::npos) << settings.out;
    std::string error;
    // The tool's own reader has to turn the surrogates back into single bytes, so get returns the
    // six bytes of the serial number and not their escapes.
    const auto line = solvanti::sensor::parse_json_keeping_bytes(settings.out, error);
    ASSERT_TRUE(line) << error;
    EXPECT_EQ((*line)["serial_number"].get<std::string>(), serial);
    EXPECT_EQ((*line)["idn"].get<std::string>(), idn);

    // Plain output prints the bytes as they came.
    const auto plain = on(*s, {"settings"});
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_NE(plain.out.find("serial_number: " + serial + "\n"), std::string::npos);
    EXPECT_NE(plain.out.find("idn: " + idn + "\n"), std::string::npos);

    const std::string file = write("curve.txt", kSmallCurve);
    const auto curve = on(*s, {"curve-set", file});
    EXPECT_EQ(curve.exit_code, 0) << curve.err;
    const auto backups = files_in(backup_dir());
    // The name checked next begins with seven characters: S, V, an underscore for each 0xFF, the
    // hyphen, one for 0xC3, and the underscore that parts the serial number from the date.
    ASSERT_EQ(backups.size(), 1U);
    // Of the serial number only what a file name may hold is kept in the name.
    EXPECT_EQ(backups[0].filename().string().substr(0, 7), "SV__-__");
    // The name lost bytes, the content must not: the full serial number has to be in the file
    // itself.
    const std::string backup_text = read_file(backups[0].string());
    EXPECT_NE(backup_text.find("\"serial_number\": " + serial_json), std::string::npos)
        << backup_text;
    const auto backup = solvanti::guard::parse_backup(backup_text, error);
    ASSERT_TRUE(backup) << error;
    EXPECT_EQ(backup->values.serial_number, serial);

    const std::string profile_path = (dir_ / "profile.json").string();
    const auto saved = on(*s, {"profile-save", profile_path});
    EXPECT_EQ(saved.exit_code, 0) << saved.err;
    // Reads with the function for profile files, so the path from the sensor to the file and back
    // is closed within the tool's own code.
    const auto profile = solvanti::guard::read_profile_file(profile_path, error);
    ASSERT_TRUE(profile) << error;
    EXPECT_EQ(profile->values.serial_number, serial);
    EXPECT_EQ(profile->values.idn, idn);

    const std::string python3 = "/usr/bin/python3";
    if (!fs::exists(python3)) GTEST_SKIP() << "no python3 for the second reader";
    const auto python = testproc::run(
        {python3, "-c",
         "import json, sys\n"
         "for path in sys.argv[1:]:\n"
         "    record = json.load(open(path, encoding='utf-8'))\n"
         "    for key in ('serial_number', 'idn'):\n"
         "        if key in record:\n"
         "            print(key, record[key].encode('utf-8', 'surrogateescape').hex())\n",
         backups[0].string(), profile_path},
        {}, clitest::kRunLimit_s);
    // Three lines for two files: the backup of a curve has the serial number but no IDN, the
    // profile has both. The hex digits equal those given to the simulator at the start.
    EXPECT_EQ(python.out,
              "serial_number 5356ffff2dc3\n"                       // the backup
              "serial_number 5356ffff2dc3\nidn 506c6f7420ff37\n")  // the profile
        << python.err;
}

}  // namespace
