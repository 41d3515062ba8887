// Programming with backup and read-back, and profiles, as the core's plain functions (what the
// window and solvanti-cli share): over a scripted exchange, with files in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "sensor/guarded_programming.h"

namespace {

namespace fs = std::filesystem;
using namespace solvanti::guard;

struct Scratch {
    fs::path dir;
    // A folder of its own under the system's temporary folder: the core's tests run on
    // Windows too, which has no mkdtemp.
    Scratch() {
        std::random_device random;
        do {
            dir = fs::temp_directory_path() / ("solvanti-guard-" + std::to_string(random()));
        } while (!fs::create_directory(dir));
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

// Replies by command; the commands asked for, in order.
struct Script {
    std::map<std::string, std::optional<std::string>> replies;
    std::vector<std::string> asked;
    Exchange exchange() {
        return [this](const std::string& c) -> std::optional<std::string> {
            asked.push_back(c);
            auto it = replies.find(c);
            if (it != replies.end()) return it->second;
            if (c.rfind("Set", 0) == 0) return c.substr(c.find('!') + 1);  // echo
            return std::nullopt;
        };
    }
};

TEST(GuardBackup, ASerialNumberFromTheSensorCannotPlaceTheFileElsewhere) {
    Scratch scratch;
    Script sensor;
    sensor.replies["GetSerialNumber!"] = "../../etc/x y";
    sensor.replies["GetIDN!"] = "Old";
    const BackupResult r = back_up(BackupKind::kIdn, sensor.exchange(), "2026-12-31 10:05:12",
                                   (scratch.dir / "backups").string());
    ASSERT_TRUE(r.saved) << r.log;
    EXPECT_EQ(fs::path(r.backup.path).parent_path(), scratch.dir / "backups");
    EXPECT_EQ(fs::path(r.backup.path).filename(), "______etc_x_y_20261231-100512_idn.json");
    // A second backup in the same second keeps the first.
    const BackupResult again = back_up(BackupKind::kIdn, sensor.exchange(), "2026-12-31 10:05:12",
                                       (scratch.dir / "backups").string());
    ASSERT_TRUE(again.saved);
    EXPECT_NE(again.backup.path, r.backup.path);
    const auto listed = list_backups((scratch.dir / "backups").string());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].values.idn, "Old");
    EXPECT_EQ(listed[0].values.serial_number, "../../etc/x y");
}

#ifndef _WIN32
TEST(GuardBackup, FoldersTheToolMakesArePrivateAndFoldersThatAreThereKeepTheirMode) {
    Scratch scratch;
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    Backup backup;
    backup.kind = BackupKind::kIdn;
    backup.time = "2026-12-31 10:05:12";
    backup.values.serial_number = "SV1";
    backup.values.idn = "Old";
    std::string error;

    // Made here, with the parents it needs: none readable by others, whatever the umask.
    const mode_t umask_before = ::umask(0);
    const fs::path made = scratch.dir / "share" / "solvanti-config" / "backups";
    ASSERT_EQ(save_backup(backup, made.string(), error), 0) << error;
    ::umask(umask_before);
    for (const fs::path& p : {made, made.parent_path(), made.parent_path().parent_path()}) {
        EXPECT_EQ(mode(p), 0700u) << p;
    }
    EXPECT_EQ(fs::path(backup.path).parent_path(), made);

    // A team's shared folder, reached through a symbolic link, and a folder of the user's own:
    // used as they are.
    const fs::path team = scratch.dir / "team";
    fs::create_directory(team);
    ASSERT_EQ(::chmod(team.c_str(), 01777), 0);
    fs::create_directory_symlink(team, scratch.dir / "linked");
    const fs::path own = scratch.dir / "own";
    fs::create_directory(own);
    ASSERT_EQ(::chmod(own.c_str(), 0750), 0);
    for (const auto& [folder, target, expected] :
         {std::tuple{scratch.dir / "linked", team, 01777u}, std::tuple{own, own, 0750u}}) {
        ASSERT_EQ(save_backup(backup, folder.string(), error), 0) << error;
        EXPECT_TRUE(fs::exists(target / fs::path(backup.path).filename())) << backup.path;
        EXPECT_EQ(mode(target), expected) << target;
    }
    EXPECT_TRUE(fs::is_symlink(scratch.dir / "linked"));

    // A link that leads nowhere is not made into a folder somewhere else.
    fs::create_directory_symlink(scratch.dir / "nowhere", scratch.dir / "dangling");
    EXPECT_LT(save_backup(backup, (scratch.dir / "dangling").string(), error), 0);
    EXPECT_FALSE(fs::exists(scratch.dir / "nowhere"));
}
#endif

TEST(GuardBackup, AFailedReadSavesNothingAndSaysWhich) {
    Scratch scratch;
    Script sensor;
    sensor.replies["GetSerialNumber!"] = "SV1";
    const BackupResult r =
        back_up(BackupKind::kCurve, sensor.exchange(), "2026-12-31 10:05:12", scratch.dir.string());
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.log,
              "Backup: PC --> Sensor: GetSerialNumber!\nBackup: Sensor --> PC: SV1\n"
              "Backup: PC --> Sensor: GetCPs!\nBackup: Sensor --> PC: Error!\n"
              "Backup: Error! GetCPs! failed; no backup was saved.\n");
    EXPECT_TRUE(fs::is_empty(scratch.dir));
}

TEST(GuardProfile, SavedProfileReadsBackAndApplyProgramsOnlyWhatItMay) {
    Scratch scratch;
    Script a;
    a.replies = {{"GetSerialNumber!", "SV1"}, {"GetFirmwareVersion!", "V1.03"},
                 {"GetIDN!", "Plot 7"},       {"GetAddress!", "00BEEF"},
                 {"GetFamily!", "2A"},        {"GetCPs!", "300,1.5,4100,33.25"}};
    const ProfileRead read = read_profile(a.exchange(), "2026-12-31 10:05:12");
    ASSERT_TRUE(read.profile) << read.log;
    std::string error;
    const auto parsed = parse_profile(profile_json(*read.profile), error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->values, read.profile->values);

    Script b;
    b.replies = {{"GetSerialNumber!", "SV2"}, {"GetFirmwareVersion!", "V1.03"},
                 {"GetIDN!", "Other"},        {"GetAddress!", "00BEEF"},
                 {"GetFamily!", "12"},        {"GetCPs!", "300,1.5,4100,33.25"}};
    const ApplyResult r =
        apply_profile(*parsed, b.exchange(), "2026-12-31 10:06:00", scratch.dir.string(),
                      [](const BackupResult&) { return false; });
    EXPECT_TRUE(r.ok()) << r.log;
    // What the sensor holds already is not sent again; a curve not sent is not read back.
    const std::vector<std::string> sets(b.asked.begin() + 6, b.asked.end());
    EXPECT_EQ(sets, (std::vector<std::string>{"SetIDN!Plot 7", "SetFamily!2A"}));
    EXPECT_EQ(r.outcome(SetupField::kZetaAddress), FieldOutcome::kUnchanged);
    EXPECT_EQ(r.outcome(SetupField::kFamilyId), FieldOutcome::kProgrammed);
    EXPECT_EQ(r.changes, (std::vector<std::string>{
                             "IDN: \"Other\" -> \"Plot 7\"", "Zeta address: unchanged (00BEEF)",
                             "Family-ID: 12 -> 2A", "Curve: unchanged (2 points)"}));

    // A sensor that does not echo the family id: applying stops there, the curve is not sent.
    Script c = b;
    c.asked.clear();
    c.replies["SetFamily!2A"] = "2a";
    c.replies["GetCPs!"] = "300,1.5";
    const ApplyResult stopped =
        apply_profile(*parsed, c.exchange(), "2026-12-31 10:07:00", scratch.dir.string(),
                      [](const BackupResult&) { return false; });
    EXPECT_FALSE(stopped.programmed);
    EXPECT_EQ(std::count(c.asked.begin(), c.asked.end(), "SetCPs!300,1.5,4100,33.25"), 0);
}

// A sensor that keeps what it is programmed with and echoes it, refusing the commands in
// `refused` with "ERROR" and dropping its line (no reply) for those in `silent`.
struct FakeSensor {
    std::map<std::string, std::string> held = {
        {"SerialNumber", "SV7"}, {"FirmwareVersion", "V1.03"},
        {"IDN", "Old plot"},     {"Address", "000001"},
        {"Family", "12"},        {"CPs", "100,1.5,900,30.25"}};
    std::vector<std::string> refused, asked;
    std::map<std::string, std::string> answers;  // answered so, the value taken
    std::string dies_at;                         // from this command on, no reply
    bool dead = false;
    Exchange exchange() {
        return [this](const std::string& c) -> std::optional<std::string> {
            asked.push_back(c);
            const auto in = [&](const std::vector<std::string>& list) {
                return std::find(list.begin(), list.end(), c) != list.end();
            };
            dead = dead || c == dies_at;
            if (dead) return std::nullopt;
            if (in(refused)) return "ERROR";
            const std::size_t bang = c.find('!');
            const std::string name = c.substr(3, bang - 3), value = c.substr(bang + 1);
            if (c.rfind("Get", 0) == 0) return held.at(name);
            held.at(name) = value;
            return answers.count(c) ? answers.at(c) : value;
        };
    }
};

Profile new_setup() {
    Profile p;
    p.values = {"SV1",    "V1.03", "New plot",
                "00BEEF", "2A",    CurveTexts{{"0", "0.0"}, {"2500", "20.5"}}};
    return p;
}

// Applying stops at a refused command: what was changed before it is put back, and the sensor
// holds what it held before - read after, and said.
TEST(GuardRollback, AFailurePartWayLeavesTheSensorAsItWas) {
    Scratch scratch;
    FakeSensor sensor;
    const auto before = sensor.held;
    sensor.refused = {"SetCPs!0,0.0,2500,20.5"};
    const ApplyResult r =
        apply_profile(new_setup(), sensor.exchange(), "2026-12-31 10:06:00", scratch.dir.string(),
                      [](const BackupResult&) { return false; });
    EXPECT_FALSE(r.programmed);
    EXPECT_EQ(r.failed_command, "SetCPs!0,0.0,2500,20.5");
    EXPECT_EQ(sensor.held, before);
    const std::vector<std::string> after_failure(
        std::find(sensor.asked.begin(), sensor.asked.end(), r.failed_command) + 1,
        sensor.asked.end());
    EXPECT_EQ(after_failure,
              (std::vector<std::string>{"SetIDN!Old plot", "SetAddress!000001", "SetFamily!12",
                                        "GetIDN!", "GetAddress!", "GetFamily!", "GetCPs!"}));
    EXPECT_TRUE(r.rollback.restored);
    EXPECT_TRUE(r.rollback.as_before);
    EXPECT_EQ(r.rollback.holds,
              (std::vector<std::string>{
                  "IDN: \"Old plot\" (as before)", "Zeta address: 000001 (as before)",
                  "Family-ID: 12 (as before)", "Curve: 2 points (as before)"}));
    EXPECT_NE(r.log.find("Rollback: the sensor holds what it held before.\n"), std::string::npos)
        << r.log;

    // A curve answered otherwise than by its echo may have been taken: it is put back too.
    FakeSensor other;
    other.answers = {{"SetCPs!0,0.0,2500,20.5", "0"}};
    const ApplyResult answered =
        apply_profile(new_setup(), other.exchange(), "2026-12-31 10:07:00", scratch.dir.string(),
                      [](const BackupResult&) { return false; });
    EXPECT_EQ(answered.failed_reply, "0");
    EXPECT_EQ(other.held, before);
    EXPECT_TRUE(answered.rollback.as_before);
}

TEST(GuardRollback, WhatCannotBePutBackOrIsLeftIsSaidValueByValue) {
    Scratch scratch;
    const auto apply = [&](FakeSensor& sensor, bool roll_back) {
        return apply_profile(
            new_setup(), sensor.exchange(), "2026-12-31 10:06:00", scratch.dir.string(),
            [](const BackupResult&) { return false; }, roll_back);
    };
    // Left as it is when asked: the sensor keeps the new IDN and address.
    FakeSensor left;
    left.refused = {"SetFamily!2A"};
    const ApplyResult kept = apply(left, false);
    EXPECT_EQ(left.held.at("IDN"), "New plot");
    EXPECT_FALSE(kept.rollback.asked);
    EXPECT_FALSE(kept.rollback.as_before);
    EXPECT_EQ(
        kept.rollback.holds,
        (std::vector<std::string>{"IDN: \"New plot\" (before: \"Old plot\")",
                                  "Zeta address: 00BEEF (before: 000001)",
                                  "Family-ID: 12 (as before)", "Curve: 2 points (as before)"}));

    // The old address is refused when it is put back: putting back stops there, and the
    // sensor's state is read and told.
    FakeSensor stuck;
    stuck.refused = {"SetFamily!2A", "SetAddress!000001"};
    const ApplyResult partly = apply(stuck, true);
    EXPECT_FALSE(partly.rollback.restored);
    EXPECT_EQ(partly.rollback.failed_command, "SetAddress!000001");
    EXPECT_EQ(stuck.held.at("IDN"), "Old plot");
    EXPECT_EQ(partly.rollback.holds[1], "Zeta address: 00BEEF (before: 000001)");

    // A sensor gone silent: nothing can be put back or read, and that is what is said.
    FakeSensor gone;
    gone.dies_at = "SetFamily!2A";
    const ApplyResult lost = apply(gone, true);
    EXPECT_FALSE(lost.rollback.read);
    EXPECT_EQ(
        lost.rollback.holds,
        std::vector<std::string>{"What the sensor holds now could not be read (GetIDN! failed)."});

    // A curve that reads back otherwise than programmed is put back too.
    FakeSensor odd;
    const auto setup = odd.exchange();
    const Exchange keeps_other_curve = [&](const std::string& c) -> std::optional<std::string> {
        const auto reply = setup(c);
        if (c == "SetCPs!0,0.0,2500,20.5") odd.held.at("CPs") = "0,0.0,2500,21.5";
        return reply;
    };
    const ApplyResult differs =
        apply_profile(new_setup(), keeps_other_curve, "2026-12-31 10:06:00", scratch.dir.string(),
                      [](const BackupResult&) { return false; });
    EXPECT_TRUE(differs.programmed);
    EXPECT_FALSE(differs.verified);
    EXPECT_TRUE(differs.rollback.as_before) << differs.log;
    EXPECT_EQ(odd.held.at("CPs"), "100,1.5,900,30.25");
}

TEST(GuardCompare, PointsAreComparedAsNumbers) {
    const CurveTexts sent{{"0012", "20.50"}, {"500", "5"}, {"900", "9.0"}};
    const auto same = compare_curves(sent, {{"12", "20.5"}, {"500", "5.0"}, {"900", "9"}});
    EXPECT_TRUE(same.empty());
    const auto differ = compare_curves(sent, {{"12", "20.5"}, {"501", "5.0"}});
    ASSERT_EQ(differ.size(), 2u);
    EXPECT_EQ(describe(differ[0]), "point 2: programmed 500 / 5, the sensor holds 501 / 5.0");
    EXPECT_EQ(describe(differ[1]), "point 3: programmed 900 / 9.0, the sensor holds no point");
}

// Files in the scratch folder: the backups a run left.
std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

std::vector<std::string> sets_of(const std::vector<std::string>& asked) {
    std::vector<std::string> sets;
    for (const std::string& c : asked) {
        if (c.rfind("Set", 0) == 0) sets.push_back(c);
    }
    return sets;
}

// Applying respects what each sensor holds: its own address when asked, nothing sent (and no
// backup written) for values it holds already, nothing at all when the changes are declined.
TEST(GuardApply, SendsOnlyWhatDiffersAndBacksUpOnlyWhatItChanges) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> held;  // over FakeSensor's
        bool keep_address;
        bool confirm;
        std::vector<std::string> sets;
        std::size_t backups;
        std::vector<FieldOutcome> outcomes;  // IDN, address, family id, curve
        const char* address_line;
    };
    using O = FieldOutcome;
    const std::vector<Case> cases = {
        {"all_differ",
         {},
         false,
         true,
         {"SetIDN!New plot", "SetAddress!00BEEF", "SetFamily!2A", "SetCPs!0,0.0,2500,20.5"},
         1,
         {O::kProgrammed, O::kProgrammed, O::kProgrammed, O::kProgrammed},
         "Zeta address: 000001 -> 00BEEF"},
        {"own_address_kept",
         {{"Family", "2a"}},
         true,
         true,
         {"SetIDN!New plot", "SetCPs!0,0.0,2500,20.5"},
         1,
         {O::kProgrammed, O::kKept, O::kUnchanged, O::kProgrammed},
         "Zeta address: kept (000001; the profile has 00BEEF)"},
        // The same number in other digits is the same address.
        {"nothing_differs",
         {{"IDN", "New plot"}, {"Address", "BEEF"}, {"Family", "2A"}, {"CPs", "0,0,2500,20.50"}},
         false,
         true,
         {},
         0,
         {O::kUnchanged, O::kUnchanged, O::kUnchanged, O::kUnchanged},
         "Zeta address: unchanged (BEEF)"},
        {"declined",
         {},
         false,
         false,
         {},
         0,
         {O::kNotSent, O::kNotSent, O::kNotSent, O::kNotSent},
         "Zeta address: 000001 -> 00BEEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch scratch;
        FakeSensor sensor;
        for (const auto& [k, v] : c.held) sensor.held[k] = v;
        std::vector<std::string> asked_about;
        ApplyOptions options;
        options.keep_address = c.keep_address;
        options.confirm = [&](const std::vector<std::string>& changes) {
            asked_about = changes;
            return c.confirm;
        };
        const ApplyResult r = apply_profile(new_setup(), sensor.exchange(), "2026-12-31 10:06:00",
                                            scratch.dir.string(), options);
        EXPECT_EQ(sets_of(sensor.asked), c.sets);
        EXPECT_EQ(files_in(scratch.dir), c.backups);
        EXPECT_EQ(r.backup.saved, c.backups == 1);
        EXPECT_EQ(r.ok(), c.confirm);
        EXPECT_EQ(r.nothing_to_do, c.sets.empty() && c.confirm);
        for (SetupField f : kSetupFields) {
            EXPECT_EQ(r.outcome(f), c.outcomes[static_cast<std::size_t>(f)]) << field_key(f);
        }
        ASSERT_EQ(r.changes.size(), 4U);
        EXPECT_EQ(r.changes[1], c.address_line);
        // The question comes only when something would be sent, and lists the changes.
        EXPECT_EQ(asked_about, r.nothing_to_do ? std::vector<std::string>{} : r.changes);
        // What the sensor holds afterwards, for the window's inputs.
        EXPECT_EQ(r.holds.idn, sensor.held.at("IDN"));
        EXPECT_EQ(r.holds.zeta_address, sensor.held.at("Address"));
    }
}

Backup backup_of(BackupKind kind, SensorValues values) {
    Backup b;
    b.kind = kind;
    b.time = "2026-12-30 09:00:00";
    b.values = std::move(values);
    return b;
}

// A backup goes back into the sensor of its serial number; another sensor's only when asked.
TEST(GuardRestore, PutsABackupBackIntoItsOwnSensorOnly) {
    Scratch scratch;
    SensorValues idn_only;
    idn_only.serial_number = "SV7";
    idn_only.idn = "Bed 4";
    const Backup own = backup_of(BackupKind::kIdn, idn_only);

    FakeSensor sensor;
    const ApplyResult r =
        restore_backup(own, sensor.exchange(), "2026-12-31 10:06:00", scratch.dir.string(), {});
    EXPECT_TRUE(r.ok()) << r.log;
    EXPECT_EQ(sensor.asked,
              (std::vector<std::string>{"GetSerialNumber!", "GetIDN!", "SetIDN!Bed 4"}));
    EXPECT_EQ(r.changes, std::vector<std::string>{"IDN: \"Old plot\" -> \"Bed 4\""});
    ASSERT_TRUE(r.backup.saved);
    EXPECT_EQ(r.backup.backup.kind, BackupKind::kIdn);
    EXPECT_EQ(r.backup.backup.values.idn, "Old plot");

    // Another sensor's: refused after reading who it is, nothing sent or saved...
    FakeSensor other;
    other.held["SerialNumber"] = "SV8";
    std::string asked_for;
    ApplyOptions options;
    options.other_sensor = [&](const std::string& serial) {
        asked_for = serial;
        return false;
    };
    const ApplyResult refused =
        restore_backup(own, other.exchange(), "2026-12-31 10:06:01", scratch.dir.string(), options);
    EXPECT_TRUE(refused.other_sensor);
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(asked_for, "SV8");
    EXPECT_TRUE(sets_of(other.asked).empty());
    EXPECT_EQ(files_in(scratch.dir), 1U);
    // ...put in when asked to.
    options.other_sensor = [](const std::string&) { return true; };
    EXPECT_TRUE(
        restore_backup(own, other.exchange(), "2026-12-31 10:06:02", scratch.dir.string(), options)
            .ok());
    EXPECT_EQ(other.held.at("IDN"), "Bed 4");

    // A sensor whose serial number does not come is not taken for the backup's.
    FakeSensor silent;
    silent.dies_at = "GetSerialNumber!";
    const ApplyResult unknown = restore_backup(own, silent.exchange(), "2026-12-31 10:06:03",
                                               scratch.dir.string(), options);
    EXPECT_TRUE(unknown.cancelled);
    EXPECT_TRUE(sets_of(silent.asked).empty());

    // An IDN the sensor refuses: what it holds after is read as the backup's kind has it (the
    // IDN, no curve).
    FakeSensor refusing;
    refusing.refused = {"SetIDN!Bed 4"};
    const ApplyResult failed =
        restore_backup(own, refusing.exchange(), "2026-12-31 10:06:04", scratch.dir.string(), {});
    EXPECT_FALSE(failed.programmed);
    EXPECT_EQ(refusing.asked.back(), "GetIDN!");
    EXPECT_EQ(failed.rollback.holds, std::vector<std::string>{"IDN: \"Old plot\" (as before)"});
    EXPECT_TRUE(failed.rollback.as_before);
}

TEST(GuardCompare, SetupsAreComparedFieldByFieldAndTheAddressOnlyWhenAsked) {
    SensorValues sensor{"SV1",    "V1.03", "Plot 7",
                        "00BEEF", "2A",    CurveTexts{{"0", "0.0"}, {"500", "5.5"}}};
    SensorValues wanted{"SV9",  "V1.04", "Plot 7",
                        "BEEE", "2a",    CurveTexts{{"0", "0.00"}, {"500", "5.6"}, {"900", "9.0"}}};
    const auto without = compare_setup(sensor, wanted, false);
    ASSERT_EQ(without.size(), 2U);  // serial number and firmware are never compared
    EXPECT_EQ(without[0].field, SetupField::kCurve);
    EXPECT_EQ(without[0].point, 2);
    EXPECT_EQ(without[0].sensor_point, (CurvePointText{"500", "5.5"}));
    EXPECT_EQ(without[1].point, 3);
    EXPECT_FALSE(without[1].sensor_point);
    const auto with = compare_setup(sensor, wanted, true);
    ASSERT_EQ(with.size(), 3U);
    EXPECT_EQ(with[0].field, SetupField::kZetaAddress);
    EXPECT_EQ(with[0].sensor, "00BEEF");
    EXPECT_EQ(with[0].wanted, "BEEE");
}

}  // namespace
