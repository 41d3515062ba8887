// Programming with backup and read-back, and profiles, as the core's plain functions (what the
// window and solvanti-cli share): over a scripted exchange, with files in a scratch folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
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
    const ApplyResult r = apply_profile(*parsed, b.exchange(), "2026-12-31 10:06:00",
                                        scratch.dir.string(), [] { return false; });
    EXPECT_TRUE(r.ok()) << r.log;
    const std::vector<std::string> sets(b.asked.begin() + 6, b.asked.end() - 1);
    EXPECT_EQ(sets, (std::vector<std::string>{"SetIDN!Plot 7", "SetAddress!00BEEF", "SetFamily!2A",
                                              "SetCPs!300,1.5,4100,33.25"}));
    EXPECT_EQ(b.asked.back(), "GetCPs!");
    EXPECT_EQ(r.changes, (std::vector<std::string>{
                             "IDN: \"Other\" -> \"Plot 7\"", "Zeta address: unchanged (00BEEF)",
                             "Family-ID: 12 -> 2A", "Curve: unchanged (2 points)"}));

    // A sensor that does not echo the family id: applying stops there, the curve is not sent.
    Script c = b;
    c.asked.clear();
    c.replies["SetFamily!2A"] = "2a";
    const ApplyResult stopped = apply_profile(*parsed, c.exchange(), "2026-12-31 10:07:00",
                                              scratch.dir.string(), [] { return false; });
    EXPECT_FALSE(stopped.programmed);
    EXPECT_EQ(c.asked.back(), "SetFamily!2A");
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

}  // namespace
