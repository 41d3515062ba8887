// Programming with backup and read-back, the Backups... dialog, sensor profiles and capturing a
// point, through the real buttons over an in-memory line. The sensor side is a small model that
// keeps what it is told, so a test sees both the bytes asked for and what the sensor then holds.
#include <gmock/gmock.h>

#include <QAbstractButton>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calibration_fixture.h"
#include "panel/panel_contract.h"
#include "sensor/guard_records.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

namespace fs = std::filesystem;
using caltest::CalibrationPageTest;
using caltest::kRed;
using caltest::kWhite;
using caltest::Table;
using caltest::table_of;

// A sensor that keeps what it is told; `fail` lists commands it does not answer.
struct ModelSensor {
    std::string serial = "SV23-000457";
    std::string firmware = "V1.03";
    std::string idn = "Solvanti SMS-1";
    std::string address = "00A3C1";
    std::string family = "12";
    std::string curve = "0,0.0,2500,20.5,5200,48.0";
    bool store_other_curve = false;
    std::optional<std::string> cps_reply;  // the answer to "SetCPs!", which is kept all the same
    std::set<std::string> fail;

    std::optional<std::string> answer(const std::string& c) {
        for (const std::string& f : fail) {
            if (c.rfind(f, 0) == 0) return std::nullopt;
        }
        auto set = [&](const char* word, std::string& slot) -> std::optional<std::string> {
            slot = c.substr(std::string(word).size());
            return slot;
        };
        if (c == "GetSerialNumber!") return serial;
        if (c == "GetFirmwareVersion!") return firmware;
        if (c == "GetIDN!") return idn;
        if (c == "GetAddress!") return address;
        if (c == "GetFamily!") return family;
        if (c == "GetCPs!") return curve;
        if (c.rfind("SetIDN!", 0) == 0) return set("SetIDN!", idn);
        if (c.rfind("SetAddress!", 0) == 0) return set("SetAddress!", address);
        if (c.rfind("SetFamily!", 0) == 0) return set("SetFamily!", family);
        if (c.rfind("SetCPs!", 0) == 0) {
            const std::string list = c.substr(7);
            curve = store_other_curve ? list + "9" : list;  // the last water content changes
            return cps_reply ? *cps_reply : list;
        }
        return std::nullopt;
    }
};

std::string backups_dir() {
    return std::string(std::getenv("XDG_DATA_HOME")) + "/solvanti-config/backups";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GuardedTest : public CalibrationPageTest {
  protected:
    void SetUp() override {
        CalibrationPageTest::SetUp();
        std::error_code ignored;
        fs::remove_all(backups_dir(), ignored);
        SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 1);
        answer_zeta([this](const std::string& c) { return sensor.answer(c); });
    }
    void TearDown() override {
        SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 0);
        CalibrationPageTest::TearDown();
    }
    // A button of ProgrammingPage (or CalibrationPage) by its object name.
    void press_anywhere(const char* name) {
        for (int page : {ProgrammingPage, CalibrationPage, SettingsPage}) {
            QWidget* widget = solvanti::ui::PanelWidget(page);
            if (auto* button = widget->findChild<QAbstractButton*>(name)) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        FAIL() << "no button " << name;
    }
    std::vector<fs::path> backup_files() {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(backups_dir(), ec)) files.push_back(e.path());
        return files;
    }
    void type_curve() {
        const Table rows =
            table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}, {"9000", "71.25"}});
        for (int row = 1; row <= 4; ++row) {
            type_cell(1, row, rows[row - 1].counts);
            type_cell(2, row, rows[row - 1].water);
        }
    }

    ModelSensor sensor;
};

const std::string kProgrammedLog =
    "Program Control Points:\n\nPC --> Sensor: SetCPs!0,0.0,2500,20.5,5200,48.0,9000,71.25\n"
    "Sensor --> PC: 0,0.0,2500,20.5,5200,48.0,9000,71.25\n\n\n\nControl Points successfully "
    "programmed!";

// ---- the curve --------------------------------------------------------------------------

TEST_F(GuardedTest, CurveIsBackedUpBeforeAndReadBackAfterSetCPs) {
    type_curve();
    press("ProgramCurveButton");
    EXPECT_EQ(zeta_commands(),
              (std::vector<std::string>{"GetSerialNumber!", "GetCPs!",
                                        "SetCPs!0,0.0,2500,20.5,5200,48.0,9000,71.25", "GetCPs!"}));
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(led_colour(), 0x00FF00);

    const auto files = backup_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string().substr(0, 12), "SV23-000457_");
    EXPECT_EQ(files[0].filename().string().substr(files[0].filename().string().size() - 11),
              "_curve.json");
    std::string error;
    const auto backup = solvanti::guard::parse_backup(read_file(files[0]), error);
    ASSERT_TRUE(backup) << error;
    EXPECT_EQ(backup->values.serial_number, "SV23-000457");
    ASSERT_TRUE(backup->values.curve);
    EXPECT_EQ(*backup->values.curve,
              (solvanti::guard::CurveTexts{{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}}));

    // The operation's own texts first, exactly; then the marked lines.
    EXPECT_EQ(comm_log(),
              kProgrammedLog +
                  "\n\nBackup: PC --> Sensor: GetSerialNumber!\n"
                  "Backup: Sensor --> PC: SV23-000457\n"
                  "Backup: PC --> Sensor: GetCPs!\n"
                  "Backup: Sensor --> PC: 0,0.0,2500,20.5,5200,48.0\n"
                  "Backup: saved as " +
                  files[0].string() +
                  "\n"
                  "Verification: PC --> Sensor: GetCPs!\n"
                  "Verification: Sensor --> PC: 0,0.0,2500,20.5,5200,48.0,9000,71.25\n"
                  "Verification: the sensor holds the programmed curve, point by point.\n");
}

TEST_F(GuardedTest, ReadBackThatDiffersIsRedAndListsThePoints) {
    sensor.store_other_curve = true;
    type_curve();
    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), 0xFF0000);
    const std::string log = comm_log();
    EXPECT_EQ(log.substr(0, kProgrammedLog.size()), kProgrammedLog);
    EXPECT_NE(
        log.find(
            "Verification: Error! The sensor holds another curve than was programmed:\n"
            "Verification: point 4: programmed 9000 / 71.25, the sensor holds 9000 / 71.259\n"),
        std::string::npos)
        << log;
}

TEST_F(GuardedTest, NumbersThatReadTheSameAreTheSamePoint) {
    // The sensor stores numbers: 0012 comes back as 12, 20.50 as 20.5.
    answer_zeta([this](const std::string& c) -> std::optional<std::string> {
        if (c.rfind("SetCPs!", 0) == 0) {
            sensor.curve = "12,20.5";
            return c.substr(7);
        }
        return sensor.answer(c);
    });
    type_cell(1, 1, "0012");
    type_cell(2, 1, "20.50");
    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
}

// A curve the sensor took but did not confirm may be neither curve: the one from before goes
// back, and the lines say what the sensor holds.
TEST_F(GuardedTest, AnUnconfirmedCurveIsPutBack) {
    sensor.cps_reply = "0";
    type_curve();
    press("ProgramCurveButton");
    EXPECT_EQ(sensor.curve, "0,0.0,2500,20.5,5200,48.0");
    EXPECT_EQ(status_text(), "Error!");
    const std::string log = comm_log();
    EXPECT_NE(log.find("Sensor --> PC: \n\nProgramming Control Points failed!"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("successfully programmed"), std::string::npos) << log;
    EXPECT_NE(log.find("Rollback: PC --> Sensor: SetCPs!0,0.0,2500,20.5,5200,48.0\n"
                       "Rollback: Sensor --> PC: 0\nRollback: Error! The sensor did not confirm; "
                       "putting back stopped here.\nRollback: PC --> Sensor: GetCPs!\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Rollback: the sensor holds what it held before.\n"), std::string::npos)
        << log;
}

TEST_F(GuardedTest, FailedBackupAsksAndNoMeansNothingIsSent) {
    sensor.fail = {"GetCPs!"};
    type_curve();
    confirm_answers = {0};
    press("ProgramCurveButton");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Warning");
    for (const std::string& c : zeta_commands())
        EXPECT_EQ(c.rfind("SetCPs!", 0), std::string::npos) << c;
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_NE(comm_log().find("Backup: programming cancelled; nothing was sent.\n"),
              std::string::npos);
    EXPECT_TRUE(backup_files().empty());

    // Yes: programmed all the same, without a backup file (the read-back, which asks what
    // the backup asked, fails the same way).
    confirm_answers = {1};
    press("ProgramCurveButton");
    EXPECT_NE(comm_log().find("Control Points successfully programmed!"), std::string::npos)
        << comm_log();
    EXPECT_EQ(sensor.curve, "0,0.0,2500,20.5,5200,48.0,9000,71.25");
    EXPECT_TRUE(backup_files().empty());
}

// A sensor that does not answer the backup's first command would not answer the curve either:
// nothing more is sent and nothing is asked, and the dialogue says what was never sent.
TEST_F(GuardedTest, SilenceAtTheBackupsFirstCommandSendsNothingMore) {
    sensor.fail = {"GetSerialNumber!"};
    type_curve();
    confirm_answers = {1};
    press("ProgramCurveButton");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(zeta_commands(), (std::vector<std::string>{"GetSerialNumber!", "GetSerialNumber!"}));
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(comm_log(),
              "Program Control Points:\n\n(not sent: SetCPs!0,0.0,2500,20.5,5200,48.0,9000,71.25)"
              "\n\n\n\nBackup: PC --> Sensor: GetSerialNumber!\nBackup: (no reply)\nBackup: "
              "Error! GetSerialNumber! failed; no backup was saved.\n");
    EXPECT_THAT(text(MainPanel, StatusDetail),
                ::testing::MatchesRegex("Program curve at [0-9:]{8}: No answer on COM 1 .*"));
    EXPECT_EQ(sensor.curve, "0,0.0,2500,20.5,5200,48.0");
}

// The question says which part failed: with the backup folder a file, the value was read and
// only the saving failed.
TEST_F(GuardedTest, TheQuestionTellsAFailedSaveFromAFailedRead) {
    set_value(ProgrammingPage, IdnInput, "Field 7");
    fs::create_directories(fs::path(backups_dir()).parent_path());
    std::ofstream(backups_dir()) << "not a folder";
    confirm_answers = {0};
    press_anywhere("ProgramIdnButton");
    ASSERT_EQ(questions.size(), 1u);
    const std::string saving =
        "The IDN the sensor holds now was read, but the backup of it could "
        "not be saved (cannot create " +
        backups_dir() + ": ";
    EXPECT_EQ(questions[0].message.substr(0, saving.size()), saving) << questions[0].message;
    const std::string ending = "). Program it all the same?";
    EXPECT_EQ(questions[0].message.substr(questions[0].message.size() - ending.size()), ending)
        << questions[0].message;
    EXPECT_EQ(sensor.idn, "Solvanti SMS-1");
    fs::remove(backups_dir());

    sensor.fail = {"GetIDN!"};
    confirm_answers = {0};
    press_anywhere("ProgramIdnButton");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].message,
              "The IDN the sensor holds now could not be read, so no backup of it was saved. "
              "Program it all the same?");
}

// A sensor with bytes that are not UTF-8 in its serial number and IDN (an erased memory reads
// as 0xFF): Program IDN with its backup ends normally and keeps the table; the backup holds
// the bytes as they came; the window shows each such byte as U+FFFD.
TEST_F(GuardedTest, BytesThatAreNotUtf8AreBackedUpAsTheyCameAndShownReplaced) {
    sensor.serial = "SV\xFF\xFF";
    sensor.idn =
        "Plot \xFF"
        "7";
    const std::string replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
    type_curve();
    const Table typed = table();
    set_value(ProgrammingPage, IdnInput, "Field 7");
    press_anywhere("ProgramIdnButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    EXPECT_EQ(sensor.idn, "Field 7");
    EXPECT_EQ(table(), typed);

    const auto files = backup_files();
    ASSERT_EQ(files.size(), 1u);
    std::string error;
    const auto backup = solvanti::guard::parse_backup(read_file(files[0]), error);
    ASSERT_TRUE(backup) << error;
    EXPECT_EQ(backup->values.serial_number, "SV\xFF\xFF");
    EXPECT_EQ(backup->values.idn,
              "Plot \xFF"
              "7");
    const std::string log = comm_log();
    EXPECT_NE(log.find("Backup: Sensor --> PC: SV" + replacement + replacement + "\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Backup: Sensor --> PC: Plot " + replacement + "7\n"), std::string::npos)
        << log;

    sensor.idn =
        "Plot \xFF"
        "7";
    press_anywhere("ReadSettingsButton");
    // What the table shows, not what it holds (GetTableCellVal gives the bytes as they came).
    auto* view = solvanti::ui::PanelWidget(SettingsPage)->findChild<QTableView*>("SettingsTable");
    ASSERT_NE(view, nullptr);
    std::vector<std::string> shown;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        shown.push_back(view->model()->index(row, 1).data().toString().toStdString());
    }
    EXPECT_NE(std::find(shown.begin(), shown.end(), "SV" + replacement + replacement), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Plot " + replacement + "7"), shown.end());
}

TEST_F(GuardedTest, ToggleOffSendsAndShowsOnlyTheProgrammingItself) {
    SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 0);
    sensor.store_other_curve = true;  // unseen without a read-back
    type_curve();
    press("ProgramCurveButton");
    EXPECT_EQ(zeta_commands(),
              std::vector<std::string>{"SetCPs!0,0.0,2500,20.5,5200,48.0,9000,71.25"});
    EXPECT_EQ(comm_log(), kProgrammedLog);
    EXPECT_EQ(status_text(), "OK!");

    set_value(ProgrammingPage, IdnInput, "New IDN");
    press_anywhere("ProgramIdnButton");
    EXPECT_EQ(zeta_commands().back(), "SetIDN!New IDN");
    EXPECT_EQ(comm_log(),
              "Program IDN:\n\nPC --> Sensor: SetIDN!New IDN\nSensor --> PC: New "
              "IDN\n\n\n\nIDN successfully programmed!");
    EXPECT_TRUE(backup_files().empty());
}

// ---- identity ----------------------------------------------------------------------------

TEST_F(GuardedTest, EachIdentityProgrammingBacksUpTheValueItOverwrites) {
    struct Case {
        const char* button;
        const char* get;
        std::string set;
        const char* kind;
        std::string old_value;
    };
    set_value(ProgrammingPage, IdnInput, "Field 7");
    set_value(ProgrammingPage, AddressInput, 0xABCD);
    set_value(ProgrammingPage, FamilyInput, 7);
    const Case cases[] = {
        {"ProgramIdnButton", "GetIDN!", "SetIDN!Field 7", "idn", "Solvanti SMS-1"},
        {"ProgramAddressButton", "GetAddress!", "SetAddress!00ABCD", "zeta_address", "00A3C1"},
        {"ProgramFamilyButton", "GetFamily!", "SetFamily!07", "family_id", "12"},
    };
    for (const Case& c : cases) {
        const std::size_t before = zeta_commands().size();
        press_anywhere(c.button);
        const auto sent = zeta_commands();
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end()),
                  (std::vector<std::string>{"GetSerialNumber!", c.get, c.set}));
        EXPECT_EQ(status_text(), "OK!") << comm_log();
        bool found = false;
        for (const fs::path& file : backup_files()) {
            if (file.string().find(std::string("_") + c.kind + ".json") == std::string::npos)
                continue;
            found = true;
            EXPECT_NE(read_file(file).find("\"" + c.old_value + "\""), std::string::npos)
                << read_file(file);
        }
        EXPECT_TRUE(found) << c.kind;
        // The member's own texts come first, unchanged.
        EXPECT_NE(comm_log().find(
                      "successfully programmed!\n\nBackup: PC --> Sensor: GetSerialNumber!\n"),
                  std::string::npos)
            << comm_log();
    }
}

TEST_F(GuardedTest, BackupsDialogLoadsABackupIntoTableOrInputs) {
    type_curve();
    press("ProgramCurveButton");  // backs up 0/0.0, 2500/20.5, 5200/48.0
    set_value(ProgrammingPage, IdnInput, "Other");
    press_anywhere("ProgramIdnButton");  // backs up "Solvanti SMS-1"
    ASSERT_EQ(backup_files().size(), 2u);
    for (int row = 1; row <= 15; ++row) set_row(row, "", "");

    list_answers = {-1};
    press("CurveBackupsButton");
    ASSERT_EQ(list_popups.size(), 1u);
    ASSERT_EQ(list_popups[0].size(), 2u);
    for (const std::string& line : list_popups[0])
        EXPECT_EQ(line.rfind("Sensor SV23-000457   ", 0), 0u) << line;
    EXPECT_EQ(table(), table_of({}));  // cancelled: nothing loaded

    int curve_line = -1, idn_line = -1;
    for (int i = 0; i < 2; ++i) {
        if (list_popups[0][i].find("curve, 3 points") != std::string::npos) curve_line = i;
        if (list_popups[0][i].find("IDN \"Solvanti SMS-1\"") != std::string::npos) idn_line = i;
    }
    ASSERT_GE(curve_line, 0);
    ASSERT_GE(idn_line, 0);
    list_answers = {curve_line};
    press("CurveBackupsButton");
    EXPECT_EQ(table(), table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}}));
    EXPECT_EQ(curve(), (caltest::Points{{0, 0}, {2500, 20.5}, {5200, 48}}));

    const std::size_t sent = zeta_commands().size();
    list_answers = {idn_line};
    press_anywhere("ProgrammingBackupsButton");
    std::string idn;
    GetCtrlVal(ProgrammingPage, IdnInput, idn);
    EXPECT_EQ(idn, "Solvanti SMS-1");
    EXPECT_EQ(zeta_commands().size(), sent) << "the dialog sends nothing";
}

// ---- profiles ------------------------------------------------------------------------------

// A profile of IDN "Field", family 12 and two points, with the Zeta address given.
std::string field_profile(const char* address) {
    solvanti::guard::Profile profile;
    profile.time = "2026-12-31 10:00:00";
    profile.values = {"SV1",   "V1.03",
                      "Field", address,
                      "12",    solvanti::guard::CurveTexts{{"100", "0.0"}, {"2500", "20.5"}}};
    return solvanti::guard::profile_json(profile);
}

// Writes `text` as a profile file beside the backups folder; its path.
std::string write_profile(const std::string& name, const std::string& text) {
    const fs::path path = fs::path(backups_dir()).parent_path() / (name + ".json");
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

TEST_F(GuardedTest, RefusedProfilesSendNothing) {
    const std::string valid = field_profile("00A3C1");
    auto with = [&](const std::string& from, const std::string& to) {
        std::string text = valid;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"damaged", "{\"format\": \"solvanti-profile\", \"vers", "damaged or not JSON"},
        {"truncated", valid.substr(0, valid.size() / 2), "damaged or not JSON"},
        {"foreign", "{\"format\": \"someone-elses\", \"version\": 1}",
         "not a sensor profile of this tool"},
        {"newer", with("\"version\": 1", "\"version\": 2"), "version 2"},
        {"bad address", with("\"00A3C1\"", "\"00A3G1\""), "Zeta address"},
        {"falling counts", with("\"2500\"", "\"50\""), "counts must not fall"},
        {"comma in water content", with("\"20.5\"", "\"20,5\""), "water content \"20,5\""},
        {"counts 70000", with("\"2500\"", "\"70000\""), "not what the sensor takes"},
        {"three decimals", with("\"20.5\"", "\"1.125\""), "not what the sensor takes"},
        {"long IDN", with("\"Field\"", "\"" + std::string(93, 'x') + "\""), "IDN"},
        {"no curve", with("\"curve\"", "\"curves\""), "\"curve\" is missing"},
        {"empty", "", "damaged or not JSON"},
    };
    for (const auto& c : cases) {
        const std::string path = write_profile(c.name, c.text);
        popups.clear();
        file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
        press_anywhere("ApplyProfileButton");
        ASSERT_EQ(popups.size(), 1u) << c.name;
        EXPECT_EQ(popups[0].title, "Error") << c.name;
        EXPECT_NE(popups[0].message.find(c.reason), std::string::npos)
            << c.name << ": " << popups[0].message;
        EXPECT_NE(popups[0].message.find("Nothing was sent to the sensor."), std::string::npos);
        EXPECT_TRUE(zeta_commands().empty()) << c.name;
    }
}

// A sensor that stops answering at the curve: the identity it had taken is put back, and the
// summary says what the sensor holds, read after.
TEST_F(GuardedTest, AProfileThatFailsPartWayIsPutBack) {
    const std::string path = write_profile("profile", field_profile("000042"));
    sensor.fail = {"SetCPs!"};
    file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
    press_anywhere("ApplyProfileButton");
    EXPECT_EQ(sensor.idn, "Solvanti SMS-1");
    EXPECT_EQ(sensor.address, "00A3C1");
    EXPECT_EQ(status_text(), "Error!");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error");
    const std::string verdict =
        "Applying the profile failed part way; what it had changed was put back: the sensor "
        "holds what it held before.";
    EXPECT_EQ(popups[0].message.substr(popups[0].message.size() - verdict.size()), verdict)
        << popups[0].message;
    EXPECT_NE(comm_log().find("Rollback: PC --> Sensor: SetIDN!Solvanti SMS-1\n"),
              std::string::npos)
        << comm_log();
    EXPECT_NE(comm_log().find("Rollback: the sensor holds what it held before.\n"),
              std::string::npos);

    // When the old values cannot all go back, the summary lists what the sensor holds.
    sensor.fail = {"SetCPs!", "SetIDN!Solvanti"};
    popups.clear();
    file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
    press_anywhere("ApplyProfileButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("The sensor holds now:\nIDN: \"Field\" (before: "
                                     "\"Solvanti SMS-1\")\nZeta address: 000042 (before: 00A3C1)"),
              std::string::npos)
        << popups[0].message;
}

std::string input_idn() {
    std::string idn;
    GetCtrlVal(ProgrammingPage, IdnInput, idn);
    return idn;
}
int input_of(int control) {
    int value = 0;
    GetCtrlVal(ProgrammingPage, control, value);
    return value;
}

std::vector<std::string> sets_of(const std::vector<std::string>& commands) {
    std::vector<std::string> sets;
    for (const std::string& c : commands) {
        if (c.rfind("Set", 0) == 0) sets.push_back(c);
    }
    return sets;
}

// Apply profile reads the sensor, asks once with every change (old -> new) before anything is
// sent or saved, sends only what differs, and leaves the inputs holding what the sensor holds.
TEST_F(GuardedTest, ApplyProfileAsksWithItsChangesAndLeavesTheInputsAsTheSensorIs) {
    const std::string path = write_profile("profile", field_profile("000042"));
    SetPreference("programming/askFirst", 1);
    set_value(ProgrammingPage, IdnInput, "typed before");
    confirm_answers = {0};
    file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
    press_anywhere("ApplyProfileButton");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Apply the profile?");
    EXPECT_EQ(questions[0].message,
              "Apply the profile " + path +
                  " to the sensor on COM 1?\n\nIDN: \"Solvanti SMS-1\" -> \"Field\"\n"
                  "Zeta address: 00A3C1 -> 000042\nFamily-ID: unchanged (12)\n"
                  "Curve: 2 points differ (the sensor held 3 points, the profile has 2)\n"
                  "\nOnly the values that differ are programmed.");
    EXPECT_EQ(sets_of(zeta_commands()), std::vector<std::string>{});
    EXPECT_TRUE(backup_files().empty()) << "nothing sent, nothing saved";
    EXPECT_EQ(sensor.idn, "Solvanti SMS-1");
    EXPECT_THAT(text(MainPanel, StatusDetail),
                ::testing::StartsWith("Apply profile: not done, nothing was sent"));

    confirm_answers = {1};
    file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
    clear_commands();
    press_anywhere("ApplyProfileButton");
    EXPECT_EQ(sets_of(zeta_commands()),
              (std::vector<std::string>{"SetIDN!Field", "SetAddress!000042",
                                        "SetCPs!100,0.0,2500,20.5"}));
    EXPECT_EQ(backup_files().size(), 1u);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(input_idn(), "Field");
    EXPECT_EQ(input_of(AddressInput), 0x42);
    EXPECT_EQ(input_of(FamilyInput), 0x12);

    // Nothing left to change: no question, nothing sent, no backup; the pop-up says so.
    questions.clear();
    popups.clear();
    clear_commands();
    file_answers = {{VAL_EXISTING_FILE_SELECTED, path}};
    press_anywhere("ApplyProfileButton");
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(sets_of(zeta_commands()), std::vector<std::string>{});
    EXPECT_EQ(backup_files().size(), 1u);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("nothing was programmed"), std::string::npos)
        << popups[0].message;

    // The next programming asks with the sensor's values as they are now.
    set_value(ProgrammingPage, AddressInput, 0x43);
    confirm_answers = {0};
    press_anywhere("ProgramAddressButton");
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().message.rfind("Zeta address 000042 -> 000043", 0), 0u)
        << questions.back().message;

    // A backup given as a profile: refused, and told where it goes instead.
    popups.clear();
    file_answers = {{VAL_EXISTING_FILE_SELECTED, backup_files().front().string()}};
    press_anywhere("ApplyProfileButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("it is a backup; Backups... puts it back into its sensor "
                                     "with Restore"),
              std::string::npos)
        << popups[0].message;
}

// Backups... > Restore: a backup goes back into its own sensor after a question with old ->
// new; another sensor's only when the user says so, asked whatever the preference.
TEST_F(GuardedTest, RestoreFromBackupsPutsABackupBackIntoItsOwnSensor) {
    set_value(ProgrammingPage, IdnInput, "Bed 5");
    press_anywhere("ProgramIdnButton");  // backs up "Solvanti SMS-1"
    ASSERT_EQ(sensor.idn, "Bed 5");
    ASSERT_EQ(backup_files().size(), 1u);

    SetPreference("programming/askFirst", 1);
    clear_commands();
    list_answers = {0};
    list_button_answers = {1};
    confirm_answers = {1};
    press_anywhere("ProgrammingBackupsButton");
    ASSERT_EQ(list_buttons.size(), 1u);
    EXPECT_EQ(list_buttons[0], (std::vector<std::string>{"Load", "Restore"}));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Restore the backup?");
    EXPECT_NE(questions[0].message.find("IDN: \"Bed 5\" -> \"Solvanti SMS-1\"\n"),
              std::string::npos)
        << questions[0].message;
    EXPECT_EQ(zeta_commands(),
              (std::vector<std::string>{"GetSerialNumber!", "GetIDN!", "SetIDN!Solvanti SMS-1"}));
    EXPECT_EQ(sensor.idn, "Solvanti SMS-1");
    EXPECT_EQ(input_idn(), "Solvanti SMS-1");
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(backup_files().size(), 2u) << "a fresh backup first";

    // Another sensor on the port: asked, even with the preference off; No sends nothing.
    SetPreference("programming/askFirst", 0);
    sensor.serial = "SV23-000999";
    sensor.idn = "Bed 6";
    questions.clear();
    popups.clear();
    clear_commands();
    int own = -1;
    list_answers = {-1};
    press_anywhere("ProgrammingBackupsButton");
    for (std::size_t i = 0; i < list_popups.back().size(); ++i) {
        if (list_popups.back()[i].find("IDN \"Solvanti SMS-1\"") != std::string::npos)
            own = static_cast<int>(i);
    }
    ASSERT_GE(own, 0);
    list_answers = {own};
    list_button_answers = {1};
    confirm_answers = {0};
    press_anywhere("ProgrammingBackupsButton");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Another sensor's backup");
    EXPECT_EQ(questions[0].message,
              "This backup was taken of sensor SV23-000457; the sensor on COM 1 is SV23-000999. "
              "Restore it into this sensor all the same?");
    EXPECT_EQ(sets_of(zeta_commands()), std::vector<std::string>{});
    EXPECT_EQ(sensor.idn, "Bed 6");
    EXPECT_EQ(status_text(), "Error!");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("Nothing was programmed."), std::string::npos);
    EXPECT_EQ(backup_files().size(), 2u);

    // Yes puts it in all the same.
    list_answers = {own};
    list_button_answers = {1};
    confirm_answers = {1};
    press_anywhere("ProgrammingBackupsButton");
    EXPECT_EQ(sensor.idn, "Solvanti SMS-1");
}

// ---- capturing a point ----------------------------------------------------------------------

class CaptureTest : public CalibrationPageTest {
  protected:
    // Readings come from `replies` in turn (nothing: no reply).
    void readings(std::vector<std::optional<std::string>> replies) {
        // The harness calls a copy of the handler each time: the position is shared.
        auto next = std::make_shared<std::size_t>(0);
        answer_zeta([replies, next](const std::string& c) -> std::optional<std::string> {
            if (c != "GetCounts!") return std::nullopt;
            return *next < replies.size() ? replies[(*next)++] : std::nullopt;
        });
    }
};

TEST_F(CaptureTest, PointGoesWhereTheCountsStayAscending) {
    const Table existing = table_of({{"500", "5.0"}, {"2500", "20.5"}, {"5200", "48.0"}});
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> replies;
        std::string water;
        Table after;
    };
    const Case cases[] = {
        {"below",
         {"100", "110", "120"},
         "1.5",
         table_of({{"110", "1.5"}, {"500", "5.0"}, {"2500", "20.5"}, {"5200", "48.0"}})},
        {"between",
         {"3000", "3001", "3002"},
         "30,25",  // corrected as if typed
         table_of({{"500", "5.0"}, {"2500", "20.5"}, {"3001", "30.25"}, {"5200", "48.0"}})},
        {"equal goes after",
         {"2500", "2500", "2500"},
         "21",
         table_of({{"500", "5.0"}, {"2500", "20.5"}, {"2500", "21"}, {"5200", "48.0"}})},
        {"above",
         {"9000", "9001", "9005"},
         " 100 ",  // the blanks around it are not taken
         table_of({{"500", "5.0"}, {"2500", "20.5"}, {"5200", "48.0"}, {"9002", "100"}})},
    };
    for (const Case& c : cases) {
        for (int row = 1; row <= 15; ++row)
            set_row(row, existing[row - 1].counts, existing[row - 1].water);
        set_row(2, "2500", "20.5", kWhite, kRed);  // a red cell moves with its row
        readings(c.replies);
        capture_settings = {{3, 0.5}};
        prompt_answers = {c.water};
        press("CapturePointButton");
        EXPECT_EQ(table(), c.after) << c.name;
        for (int row = 1; row <= 15; ++row) {
            if (c.after[row - 1].counts == "2500" && c.after[row - 1].water == "20.5") {
                EXPECT_EQ(colour(2, row), kRed) << c.name << ": the red cell moves with its row";
            }
        }
        EXPECT_EQ(status_text(), "OK!") << c.name;
        ASSERT_EQ(prompts.size(), 1u);
        // The readings, their mean and spread are shown before the water content is asked.
        EXPECT_NE(prompts[0].message.find("Readings:\n  " + *c.replies[0] + ", " + *c.replies[1] +
                                          ", " + *c.replies[2]),
                  std::string::npos)
            << prompts[0].message;
        EXPECT_NE(prompts[0].message.find("Spread: "), std::string::npos);
        EXPECT_EQ(zeta_commands(), std::vector<std::string>(3, "GetCounts!"));
        prompts.clear();
        clear_commands();
    }
    // The new row passed the row check as typed: white, and drawn.
    EXPECT_EQ(colour(1, 4), kWhite);
    EXPECT_EQ(colour(2, 4), kWhite);
    const auto drawn = curve();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), std::pair<double, double>{9002, 100}),
              drawn.end());
}

// The dialog takes only a water content from 0 to 100: each refused answer is asked again,
// with the reason, and nothing reaches the table until one is taken.
TEST_F(CaptureTest, TheReferenceOutsideZeroToHundredOrNotANumberIsRefusedInTheDialog) {
    struct Answer {
        const char* typed;
        const char* reason;  // shown with the next question; "" when taken
    };
    const Answer answers[] = {
        {"abc", "\"abc\" is not a water content"},
        {"150", "150 is above 100 %"},
        {"100.5", "100.5 is above 100 %"},
        {"-3", "-3 is below 0 %"},
        {"1.2.3", "\"1.2.3\" is not a water content"},
        {"", "Type the water content"},
        {"45,5", ""},
    };
    readings({"3000", "3000", "3000"});
    capture_settings = {{3, 0.5}};
    for (const Answer& a : answers) prompt_answers.push_back(std::string(a.typed));
    press("CapturePointButton");
    ASSERT_EQ(prompts.size(), std::size(answers));
    EXPECT_EQ(prompts[0].message.find(" is "), std::string::npos) << prompts[0].message;
    for (std::size_t i = 0; i + 1 < std::size(answers); ++i) {
        EXPECT_NE(prompts[i + 1].message.find(answers[i].reason), std::string::npos)
            << answers[i].typed << ": " << prompts[i + 1].message;
    }
    EXPECT_EQ(table()[0], (caltest::RowTexts{"3000", "45.5"}));

    // Cancelled after a refusal: the table is left as it was.
    readings({"4000", "4000", "4000"});
    capture_settings = {{3, 0.5}};
    prompt_answers = {std::string("x"), std::nullopt};
    press("CapturePointButton");
    EXPECT_EQ(table()[1], (caltest::RowTexts{"", ""}));
}

TEST_F(CaptureTest, FullTableFailedReadingAndCancelLeaveTheTableAsItWas) {
    Table full;
    for (int row = 1; row <= 15; ++row) {
        full.push_back({std::to_string(row * 100), std::to_string(row)});
        set_row(row, full.back().counts, full.back().water);
    }
    readings({"150", "150", "150"});
    capture_settings = {{3, 0.5}};
    press("CapturePointButton");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_NE(popups[0].message.find("no free row"), std::string::npos) << popups[0].message;
    EXPECT_TRUE(zeta_commands().empty()) << "refused before any reading";
    EXPECT_EQ(table(), full);

    const Table three = table_of({{"500", "5.0"}, {"2500", "20.5"}, {"5200", "48.0"}});
    for (int row = 1; row <= 15; ++row) set_row(row, three[row - 1].counts, three[row - 1].water);

    // A reading that fails (no reply, then a reply that is no counts value): shown, nothing
    // written. (No reply comes to either of the exchange's two tries.)
    for (const std::optional<std::string>& bad :
         {std::optional<std::string>{}, std::optional<std::string>{"12a"}}) {
        popups.clear();
        readings({"800", bad, bad, "800"});
        capture_settings = {{3, 0.5}};
        prompt_answers = {"5"};
        press("CapturePointButton");
        EXPECT_EQ(status_text(), "Error!");
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_NE(popups[0].message.find("Reading 2 of 3 failed"), std::string::npos)
            << popups[0].message;
        EXPECT_TRUE(prompts.empty());
        EXPECT_EQ(table(), three);
    }

    // Cancel in the progress window after the first reading.
    clear_commands();
    readings({"800", "800", "800"});
    capture_settings = {{3, 0.5}};
    cancel_progress_at = 1;
    prompt_answers = {"5"};
    press("CapturePointButton");
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"GetCounts!"});
    EXPECT_NE(comm_log().find("Cancelled; the table is left as it was."), std::string::npos);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(table(), three);

    // Cancelling the water content question writes nothing either.
    cancel_progress_at = -1;
    readings({"800", "800", "800"});
    capture_settings = {{3, 0.5}};
    prompt_answers = {std::nullopt};
    press("CapturePointButton");
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(table(), three);

    // The settings dialog cancelled: nothing at all.
    clear_commands();
    capture_settings = std::nullopt;
    press("CapturePointButton");
    EXPECT_TRUE(zeta_commands().empty());
}

}  // namespace
