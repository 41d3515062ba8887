// verify, restore and profile-apply over many sensors, against simulated sensors: what is sent
// (the --trace), which backups are written, the records and the exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"

namespace {

using clitest::lines_of;
using clitest::parse_line;
using clitest::read_file;
using clitest::sent_commands;
using nlohmann::json;
namespace fs = std::filesystem;

// These tests run solvanti-cli as a separate program against simulated sensors and judge it from
// outside: exit status, standard output, standard error, the traced commands and the number of
// backup files. Each test first calls add_sensors or add_sim, because that creates dir_, which
// holds the links, the profiles and, through cli(), the backups. The simulated sensors keep their
// settings for the whole test, so each step builds on what earlier commands programmed. Counts and
// expected values hold only in the order written.
std::size_t count_files(const fs::path& dir) {
    std::error_code ec;
    std::size_t n = 0;
    // With the error code passed in, a folder that does not exist yet counts as 0 files instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(dir, ec)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// Reduces a trace to the commands that program something: "SetIDN!Solvanti SMS-1" stays, "GetIDN!"
// is dropped. An empty result therefore still allows reads.
std::vector<std::string> sets_in(const std::string& trace) {
    std::vector<std::string> sets;
    for (const std::string& c : sent_commands(trace)) {
        if (c.rfind("Set", 0) == 0) sets.push_back(c);
    }
    return sets;
}

// Adds to the base fixture one simulator process that serves many sensors, each on its own link.
// It lives beside the simulators in sims_ and is shut down separately.
class CliSetup : public clitest::SimFixture {
  protected:
    // `n` sensors in one simulator, serial numbers SV-01, SV-02, ...; their links, in order.
    std::vector<std::string> add_sensors(int n) {
        // The simulator started here stays in sims_ until the end of the test, but its link is not
        // among those returned.
        if (!add_sim()) return {};  // makes the test's folder
        std::vector<std::string> args{clitest::bin_dir() + "/solvanti-sim", "--steady"};
        std::vector<std::string> links;
        for (int i = 1; i <= n; ++i) {
            // Eight bytes hold "SV-", up to four digits and the terminating null; snprintf would
            // cut a longer number short.
            char serial[8];
            std::snprintf(serial, sizeof serial, "SV-%02d", i);
            // The bus names cannot clash with the "sensor1" link that add_sim puts in the same
            // folder.
            links.push_back((dir_ / ("bus" + std::to_string(i))).string());
            // Each sensor adds one option pair; the first is --sensor with "serial=SV-01,link="
            // and the path ending in bus1.
            args.insert(args.end(),
                        {"--sensor", "serial=" + std::string(serial) + ",link=" + links.back()});
        }
        many_ = std::make_unique<testproc::Child>(args, &many_out_, &many_in_);
        // The links must exist before the first command opens one, hence the wait of up to 10
        // seconds. ADD_FAILURE does not end the test, so callers must check the size of the
        // returned list before indexing it.
        if (!many_->started() || !testproc::wait_for_paths(links, 10.0)) {
            ADD_FAILURE() << "the simulator made no links";
            return {};
        }
        return links;
    }
    // The process goes first, then its pipe ends, and the base class last, since that one deletes
    // the folder the links are in. A descriptor still at -1 was never opened.
    void TearDown() override {
        many_.reset();
        for (int fd : {many_out_, many_in_}) {
            if (fd >= 0) close(fd);
        }
        clitest::SimFixture::TearDown();
    }
    // The temporary stream is closed at the end of its statement, so the content is on disk before
    // the path reaches a command. An existing file of that name is replaced.
    std::string write(const std::string& name, const std::string& content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
        return path;
    }
    // Builds the comma-separated value for --port; the order of the links is the order in which
    // the tests expect the records.
    static std::string joined(const std::vector<std::string>& links) {
        std::string all;
        for (const std::string& l : links) all += (all.empty() ? "" : ",") + l;
        return all;
    }

    std::unique_ptr<testproc::Child> many_;
    int many_out_ = -1;
    int many_in_ = -1;
};

// Twenty sensors with addresses of their own get one profile: each keeps its address (said
// once on standard error), only what differs is programmed, a sensor that holds the profile
// already gets no backup, and a second run sends nothing and writes nothing.
TEST_F(CliSetup, TwentySensorsKeepTheirAddressesAndGetOnlyWhatDiffers) {
    const std::vector<std::string> links = add_sensors(20);
    ASSERT_EQ(links.size(), 20U);
    // Starts at 1 so that links[0] keeps the address 00A3C1, which then goes into the profile. The
    // others get 000101 up to 000113 (0x100 + 19).
    for (std::size_t i = 1; i < links.size(); ++i) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%06zX", 0x100 + i);
        ASSERT_EQ(cli({"--port", links[i], "set-address", "--unguarded", hex}).exit_code, 0);
    }
    // Done before the profile is saved from this same sensor, so links[0] matches it completely
    // while the other 19 differ in IDN and address.
    ASSERT_EQ(cli({"--port", links[0], "set-idn", "--unguarded", "Bed 7"}).exit_code, 0);
    const std::string profile = (dir_ / "bed7.json").string();
    ASSERT_EQ(cli({"--port", links[0], "profile-save", profile}).exit_code, 0);
    // Taken after the preparing commands, so that the later comparisons count only what
    // profile-apply adds.
    const std::size_t backups_before = count_files(backup_dir());

    auto r = cli({"--port", joined(links), "--json", "profile-apply", profile});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("solvanti-cli: each sensor keeps its own Zeta address (the default on "
                         "several ports; --address writes the profile's 00A3C1 into every one)\n"),
              std::string::npos)
        << r.err;
    auto lines = lines_of(r.out);
    // Twenty records in port order, and one more line after them.
    ASSERT_EQ(lines.size(), 21U);
    // The address is "unchanged" here, not "kept": this sensor's own address is the one in the
    // profile.
    EXPECT_EQ(parse_line(lines[0])["fields"], (json{{"idn", "unchanged"},
                                                    {"zeta_address", "unchanged"},
                                                    {"family_id", "unchanged"},
                                                    {"curve", "unchanged"}}));
    EXPECT_EQ(parse_line(lines[0])["backup"], nullptr);
    for (std::size_t i = 1; i < 20; ++i) {
        SCOPED_TRACE(links[i]);
        const json j = parse_line(lines[i]);
        EXPECT_EQ(j["ok"], true);
        // "kept" marks an address that differs from the profile and was left alone on purpose;
        // "unchanged" means both sides were equal already.
        EXPECT_EQ(j["fields"], (json{{"idn", "programmed"},
                                     {"zeta_address", "kept"},
                                     {"family_id", "unchanged"},
                                     {"curve", "unchanged"}}));
        char kept[64];
        // For links[1] this gives "Zeta address: kept (000101; the profile has 00A3C1)".
        std::snprintf(kept, sizeof kept, "Zeta address: kept (%06zX; the profile has 00A3C1)",
                      0x100 + i);
        EXPECT_EQ(j["changes"][1], kept);
        EXPECT_TRUE(fs::exists(j["backup"].get<std::string>()));
    }
    // One backup for each sensor that was programmed: 20 less links[0].
    EXPECT_EQ(count_files(backup_dir()), backups_before + 19);
    // Reads back the first and the last of the programmed sensors, to see the result in the sensor
    // itself and not only in the records.
    for (std::size_t i : {std::size_t{1}, std::size_t{19}}) {
        char want[32];
        std::snprintf(want, sizeof want, "zeta_address: %06zX", 0x100 + i);
        // The settings are checked by position: index 2 is the IDN line, index 4 the address line.
        EXPECT_EQ(lines_of(cli({"--port", links[i], "settings"}).out)[4], want);
        EXPECT_EQ(lines_of(cli({"--port", links[i], "settings"}).out)[2], "idn: Bed 7");
    }

    // Everything in place (--keep-address on one port too): nothing is sent, no backup is
    // written, verify finds no difference.
    r = cli({"--port", links[5], "--trace", "profile-apply", "--keep-address", profile});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(sets_in(r.err), std::vector<std::string>{});
    EXPECT_NE(r.out.find("fields: idn unchanged, zeta_address kept, family_id unchanged, "
                         "curve unchanged\nprogrammed: false\n"),
              std::string::npos)
        << r.out;
    r = cli({"--port", joined(links), "--json", "profile-apply", profile});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Still 19 more than at the start, so the second run over all ports added no file.
    EXPECT_EQ(count_files(backup_dir()), backups_before + 19);
    r = cli({"--port", joined(links), "verify", profile});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("20 of 20 ports ok"), std::string::npos) << r.err;

    // One address from the profile everywhere only when asked for.
    r = cli({"--port", links[3] + "," + links[4], "profile-apply", "--address", profile});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("keeps its own"), std::string::npos) << r.err;
    // This sensor held 000104 until now, so 00A3C1 shows that the address was really written.
    EXPECT_EQ(lines_of(cli({"--port", links[4], "settings"}).out)[4], "zeta_address: 00A3C1");
}

// verify: the same setup exits 0; each difference is a line of its own, and in JSON one object
// with the field and both sides; the address only with --address.
TEST_F(CliSetup, VerifyListsEachDifferenceAndExitsThree) {
    clitest::Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string profile = (dir_ / "p.json").string();
    ASSERT_EQ(cli({"--port", s->link, "profile-save", profile}).exit_code, 0);
    auto r = cli({"--port", s->link, "verify", profile});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The address has no line here, because without --address it is not compared.
    EXPECT_EQ(r.out, "serial_number: SV23-000457\nfile: " + profile +
                         "\nidn: same\nfamily_id: same\ncurve: same\n");

    // The profile asks for another IDN, address and third point, and one point more.
    std::string text = read_file(profile);
    // The profile is edited as text, so the lengths must match what is replaced: 14 characters for
    // the IDN, 6 for the address. If a text were not found, replace would throw and the test would
    // fail.
    text.replace(text.find("Solvanti SMS-1"), 14, "Bed 2");
    text.replace(text.find("00A3C1"), 6, "0000AA");
    // The search runs from the end to hit the last point of the curve, reported below as point 15.
    // The quotes belong to the match, which makes it 6 characters long.
    const auto at = text.rfind("\"70.0\"");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 6, "\"71.0\"");
    // Overwrites the file that profile already names, so the same path now gives the edited setup.
    write("p.json", text);

    r = cli({"--port", s->link, "verify", profile});
    EXPECT_EQ(r.exit_code, 3);
    // The file now holds the address 0000AA too, yet the output does not mention it, as --address
    // was not given.
    EXPECT_EQ(r.out, "serial_number: SV23-000457\nfile: " + profile +
                         "\nidn: the sensor has \"Solvanti SMS-1\", the profile \"Bed 2\"\n"
                         "family_id: same\ncurve: 1 point differs\n"
                         "curve_point_15: the sensor has 10000 70.0, the profile 10000 71.0\n");
    EXPECT_EQ(r.err, "solvanti-cli: sensor SV23-000457 at " + s->link + " differs from " + profile +
                         ": IDN, Curve (1 point)\n");

    r = cli({"--port", s->link, "--json", "verify", "--address", profile});
    EXPECT_EQ(r.exit_code, 3);
    const json j = parse_line(r.out);
    EXPECT_EQ(j["compared"], (json{"idn", "zeta_address", "family_id", "curve"}));
    // The numbers of a curve point are compared as strings, so "70.0" must keep its decimal place.
    EXPECT_EQ(j["differences"],
              (json{{{"field", "idn"}, {"sensor", "Solvanti SMS-1"}, {"profile", "Bed 2"}},
                    {{"field", "zeta_address"}, {"sensor", "00A3C1"}, {"profile", "0000AA"}},
                    {{"field", "curve"},
                     {"point", 15},
                     {"sensor", {{"counts", "10000"}, {"water_content", "70.0"}}},
                     {"profile", {{"counts", "10000"}, {"water_content", "71.0"}}}}}));
    EXPECT_EQ(j["error"]["code"], "differs");

    // A silent sensor is a communication failure, not a difference.
    s->tell("fault silent");
    r = cli({"--port", s->link, "--json", "verify", profile});
    // Status 1 keeps a failed exchange apart from the 3 that stands for a difference found.
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(parse_line(r.out)["error"]["code"], "no_reply");
}

// restore: a backup goes back into its own sensor (a fresh backup first, only what differs
// sent); another sensor's is refused unless --other-sensor; profile-apply points to restore.
TEST_F(CliSetup, RestorePutsABackupBackIntoItsOwnSensorOnly) {
    const std::vector<std::string> links = add_sensors(2);
    ASSERT_EQ(links.size(), 2U);
    auto r = cli({"--port", links[0], "--json", "set-idn", "Bed 5"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // This backup was written before "Bed 5" was programmed, and it belongs to SV-01; the rest of
    // the test relies on both.
    const std::string backup = parse_line(r.out)["backup"];  // holds "Solvanti SMS-1"
    // Gives the second sensor an IDN of its own, so that the forced restore further down has
    // something visible to change.
    ASSERT_EQ(cli({"--port", links[1], "set-idn", "--unguarded", "Bed 6"}).exit_code, 0);
    const std::size_t backups = count_files(backup_dir());

    r = cli({"--port", links[1], "--trace", "--json", "restore", backup});
    EXPECT_EQ(r.exit_code, 3);
    // The refusal comes after two reads and before any Set command.
    EXPECT_EQ(sent_commands(r.err), (std::vector<std::string>{"GetSerialNumber!", "GetIDN!"}));
    json j = parse_line(lines_of(r.out).back());
    EXPECT_EQ(j["error"]["code"], "other_sensor");
    EXPECT_EQ(j["error"]["message"],
              "backup " + backup + " is of sensor SV-01, the sensor at " + links[1] +
                  " is SV-02: nothing was programmed (--other-sensor puts it in all the same)");
    EXPECT_EQ(count_files(backup_dir()), backups);

    r = cli({"--port", links[0], "--trace", "--json", "restore", backup});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The backup covers only the IDN, so one Set command is enough.
    EXPECT_EQ(sent_commands(r.err),
              (std::vector<std::string>{"GetSerialNumber!", "GetIDN!", "SetIDN!Solvanti SMS-1"}));
    j = parse_line(lines_of(r.out).back());
    EXPECT_EQ(j["changes"], (json{"IDN: \"Bed 5\" -> \"Solvanti SMS-1\""}));
    EXPECT_EQ(j["fields"], (json{{"idn", "programmed"}}));
    // The fresh backup holds what the restore overwrote.
    EXPECT_EQ(json::parse(read_file(j["backup"].get<std::string>()))["idn"], "Bed 5");
    EXPECT_EQ(count_files(backup_dir()), backups + 1);
    EXPECT_EQ(lines_of(cli({"--port", links[0], "settings"}).out)[2], "idn: Solvanti SMS-1");

    r = cli({"--port", links[1], "restore", "--other-sensor", backup});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(cli({"--port", links[1], "settings"}).out)[2], "idn: Solvanti SMS-1");

    // One call that must be turned down: the arguments after --port, and the complete text
    // expected on standard error.
    struct Refused {
        std::vector<std::string> args;
        std::string err;
    };
    // Has the format, version and kind of a backup but no serial number, so its owner cannot be
    // checked.
    const std::string other = write("other.json", R"({"format": "solvanti-backup", "version": 1,
        "kind": "idn", "idn": "x"})");
    const std::vector<Refused> refused = {
        {{"profile-apply", backup},
         "solvanti-cli: profile " + backup +
             " is a backup, not a sensor profile: put it back with solvanti-cli restore " + backup +
             "; nothing was sent\n"},
        {{"restore", other},
         "solvanti-cli: backup " + other +
             " cannot be restored: it names no sensor (no \"serial_number\"); nothing was sent\n"},
        {{"restore", (dir_ / "none.json").string()},
         "solvanti-cli: backup " + (dir_ / "none.json").string() +
             " cannot be restored: it cannot be read; nothing was sent\n"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args{"--port", links[0]};
        args.insert(args.end(), c.args.begin(), c.args.end());
        r = cli(args);
        EXPECT_EQ(r.exit_code, 2);
        // Compared as a whole, so any additional message would fail the test as well.
        EXPECT_EQ(r.err, c.err);
    }
    // A backup belongs to one sensor, so a list of ports is refused with status 2, even though the
    // first port is the right one.
    r = cli({"--port", joined(links), "restore", backup});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("restore takes one --port"), std::string::npos) << r.err;
}

}  // namespace
