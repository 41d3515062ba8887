// One pair of the fault drill in a process of its own: the real program offscreen, the real
// serial layer and clock, and solvanti-sim on a pseudo-terminal as COM 7. The operation runs
// three times: against the healthy sensor (the reference of what a technician sees), with the
// fault set, and again after "fault none". The pair, its outcome and its time go into the file
// named by DRILL_RESULT; the matrix test (fault_drill_test.cpp) starts these workers in
// parallel and prints the matrix.
//
// Environment: DRILL_OP (an operation of drill_cases.h), DRILL_FAULT (a fault of the
// simulator's list), DRILL_RESULT (the file for the result line).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "drill/drill_cases.h"
#include "harness/app_harness.h"
#include "link/child_process.h"
#include "logger/logger_controls.h"
#include "logger/logger_state.h"
#include "panel/panel_contract.h"
#include "support/sim_on_port.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using drill::Kind;
using drill::Operation;

constexpr int kSimPort = 7;
constexpr const char* kIdn = "Drill probe 7";
constexpr int kZetaAddress = 0xA3C1;  // the simulator's own: programming it changes nothing
constexpr int kFamily = 12;
// How the address change ends when its check at 253 fails (nothing is written then).
constexpr const char* kNoneAt253 = "\nNo sensor answers at 253: nothing was sent.\n";
constexpr const char* kSeveralAt253 = "\nMore than one sensor answers at 253: nothing was sent.\n";
constexpr const char* kModbusHint =
    "\nPlease check if sensor is in MODBUS mode!\nPlease check for correct MODBUS address!";
constexpr const char* kLogHeaderBlock = "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n";

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// `text` as a regular expression that matches just it.
std::string literal(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The first "." of a reading becomes "," in the file (water content and temperature).
std::string decimal_comma(std::string text) {
    const std::size_t point = text.find('.');
    if (point != std::string::npos) text[point] = ',';
    return text;
}

// What a technician sees after one run of the operation.
struct Seen {
    std::string status;                          // StatusText
    int led = -1;                                // StatusLed
    std::vector<std::string> texts;              // the operation's log, displays, cells
    std::vector<std::vector<std::string>> rows;  // logger: the table's rows
    std::string file;                            // logger: the log file after the run
    double elapsed_s = 0;
    std::vector<harness::Popup> popups;
};

class DrillWorker : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        op_ = drill::find_operation(env("DRILL_OP"));
        fault_ = env("DRILL_FAULT");
        if (op_ == nullptr || fault_.empty()) {
            GTEST_SKIP() << "run by the matrix test with DRILL_OP and DRILL_FAULT";
        }
        use_real_line_and_clock();
        // Removed by TearDown; the matrix test gives the worker a TMPDIR of its own, which it
        // removes should the worker be killed.
        line_ = std::make_unique<testsupport::SimOnComPort>(kSimPort, "solvanti-drill");
        dir_ = line_->dir();
        sim_ = &line_->sim();
        set_value(MainPanel, ComPortSelector, kSimPort);
    }

    void TearDown() override {
        if (logging_active != 0) click(MeasurementPage, StartStopLoggingButton);
        line_.reset();
        AppHarness::TearDown();
    }

    void prepare_inputs() {
        set_value(ProgrammingPage, IdnInput, kIdn);
        set_value(ProgrammingPage, AddressInput, kZetaAddress);
        set_value(ProgrammingPage, FamilyInput, kFamily);
        set_value(ModbusPage, ModbusAddressInput, 1);
        set_value(ModbusPage, NewModbusAddressInput, 1);  // the sensor's own: stays reachable
        set_value(MeasurementPage, LogIntervalInput, 1.0);
        set_value(MeasurementPage, LogFilePathDisplay, log_path().c_str());
        const char* curve[][2] = {{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}};
        for (int row = 1; row <= 15; ++row) {
            const char* counts = row <= 3 ? curve[row - 1][0] : "";
            const char* water = row <= 3 ? curve[row - 1][1] : "";
            for (int column = 1; column <= 2; ++column) {
                const Point at = MakePoint(column, row);
                ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, at,
                                          column == 1 ? counts : water),
                          0);
                ASSERT_EQ(SetTableCellAttribute(CalibrationPage, CalibrationTable, at,
                                                ATTR_TEXT_BGCOLOR, 0xFFFFFF),
                          0);
            }
        }
    }

    // The technician's calibration file, saved through the window before any fault.
    void save_calibration_file() {
        file_answers.push_back({VAL_NEW_FILE_SELECTED, calibration_path().string()});
        click(CalibrationPage, 6);
        ASSERT_TRUE(popups.empty()) << popups.front().message;
        calibration_saved_ = read_file(calibration_path());
        ASSERT_NE(calibration_saved_.find("Line 15:;\r\n"), std::string::npos)
            << calibration_saved_;
    }

    fs::path log_path() const { return dir_ / "drill.csv"; }
    fs::path calibration_path() const { return dir_ / "curve.txt"; }

    void put_sensor_in_its_mode() {
        const bool modbus = op_->kind == Kind::kModbus || op_->kind == Kind::kSwitchToZeta;
        ASSERT_TRUE(sim_->command(modbus ? "mode modbus" : "mode zeta"));
    }

    Seen run() {
        popups.clear();
        Seen seen;
        const auto start = std::chrono::steady_clock::now();
        if (op_->name == "logger") {
            run_logger(seen);
        } else {
            const auto [panel, control] = button();
            click(panel, control);
        }
        seen.elapsed_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seen.status = status_text();
        seen.led = led_colour();
        seen.popups = popups;
        seen.texts = texts();
        return seen;
    }

    std::pair<int, int> button() const {
        const std::string_view n = op_->name;
        if (n == "read_settings") return {SettingsPage, ReadSettingsButton};
        if (n == "single_measurement") return {MeasurementPage, SingleMeasurementButton};
        if (n == "program_idn") return {ProgrammingPage, 2};
        if (n == "program_address") return {ProgrammingPage, 3};
        if (n == "program_family") return {ProgrammingPage, 4};
        if (n == "switch_to_modbus") return {ModbusPage, SwitchToModbusButton};
        if (n == "modbus_counts") return {ModbusPage, ReadCountsButton};
        if (n == "modbus_water") return {ModbusPage, ReadWaterContentButton};
        if (n == "modbus_temperature") return {ModbusPage, ReadTemperatureButton};
        if (n == "change_modbus_address") return {ModbusPage, ChangeModbusAddressButton};
        if (n == "switch_to_zeta") return {ModbusPage, SwitchToZetaButton};
        if (n == "read_curve") return {CalibrationPage, 4};
        if (n == "program_curve") return {CalibrationPage, 5};
        return {MeasurementPage, StartStopLoggingButton};
    }

    int modbus_display() const {
        if (op_->name == "modbus_counts") return ModbusCountsDisplay;
        if (op_->name == "modbus_water") return ModbusWaterContentDisplay;
        return ModbusTemperatureDisplay;
    }

    // The texts the operation writes: its log first, then its displays or cells.
    std::vector<std::string> texts() {
        std::vector<std::string> t;
        const std::string_view n = op_->name;
        if (n == "logger") return t;
        const bool modbus_log = op_->kind != Kind::kFramed;
        t.push_back(text(modbus_log ? ModbusPage : CommPanel, modbus_log ? ModbusLog : CommLog));
        if (n == "read_settings") {
            for (int row = 1; row <= 5; ++row)
                t.push_back(cell(SettingsPage, SettingsTable, 2, row));
        } else if (n == "single_measurement") {
            for (int c :
                 {CountsDisplay, WaterContentDisplay, TemperatureDisplay, SupplyVoltageDisplay}) {
                t.push_back(text(MeasurementPage, c));
            }
        } else if (n == "read_curve") {
            for (int row = 1; row <= 15; ++row) {
                t.push_back(cell(CalibrationPage, CalibrationTable, 1, row) + ";" +
                            cell(CalibrationPage, CalibrationTable, 2, row));
            }
        } else if (op_->kind == Kind::kModbus && n != "change_modbus_address") {
            t.push_back(text(ModbusPage, modbus_display()));
        }
        return t;
    }

    // Start, one complete row (or the worst case has passed), stop; the stop waits for a tick
    // that has begun meanwhile.
    void run_logger(Seen& seen) {
        click(MeasurementPage, StartStopLoggingButton);
        const auto limit = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(op_->worst_s + 5.0));
        WaitWhileServicingCalls([&] {
            int rows = 0;
            GetNumTableRows(MeasurementPage, LoggerTable, rows);
            const bool complete = rows >= 1 && !cell(MeasurementPage, LoggerTable, 6, 1).empty();
            return complete || std::chrono::steady_clock::now() > limit;
        });
        click(MeasurementPage, StartStopLoggingButton);
        int rows = 0;
        EXPECT_EQ(GetNumTableRows(MeasurementPage, LoggerTable, rows), 0);
        for (int row = 1; row <= rows; ++row) {
            std::vector<std::string> cells;
            for (int column = 1; column <= 6; ++column) {
                cells.push_back(cell(MeasurementPage, LoggerTable, column, row));
            }
            seen.rows.push_back(cells);
        }
        seen.file = read_file(log_path());
    }

    // "OK" / "Error" as the technician reads the ending; for the logger, whether a reading of
    // its rows failed.
    std::string outcome(const Seen& seen) const {
        if (op_->name == "logger") {
            for (const auto& r : seen.rows) {
                for (int c = 3; c < 6; ++c) {
                    if (r[c] == "Error") return "Error";
                }
            }
            return seen.rows.empty() ? "no rows" : "OK";
        }
        if (seen.status == "OK!" && seen.led == kColourOk) return "OK";
        if (seen.status == "Error!" && seen.led == kColourError) return "Error";
        return "status '" + seen.status + "'";
    }

    // Problems with what the run showed, against the healthy reference.
    std::vector<std::string> problems(const Seen& seen, const Seen& healthy,
                                      const std::string& previous_file) {
        std::vector<std::string> found;
        auto problem = [&](std::string what) { found.push_back(std::move(what)); };
        // The address change refuses with a box when what answered at 253 came garbled (which
        // is what several sensors answering at once look like).
        const bool refused_as_several =
            op_->name == std::string_view("change_modbus_address") &&
            seen.texts[0].find(kSeveralAt253) != std::string::npos && seen.popups.size() == 1 &&
            starts_with(seen.popups.front().message, "More than one sensor answers");
        if (!seen.popups.empty() && !refused_as_several) {
            problem("pop-up '" + seen.popups.front().message + "'");
        }
        const auto [panel, control] = button();
        if (dimmed(panel, control)) problem("its button stayed dimmed");
        const std::string result = outcome(seen);
        if (op_->name == "logger") {
            logger_problems(seen, healthy, previous_file, problem);
            return found;
        }
        const std::string_view n = op_->name;
        if (result == "OK" && (n == "read_settings" || n == "single_measurement")) {
            multi_command_problems(seen, healthy, problem);
            return found;
        }
        if (result == "OK") {
            if (seen.texts != healthy.texts) {
                problem("green, but its texts differ: " + seen.texts[0]);
            }
            return found;
        }
        if (result != "Error") {
            problem("ended " + result);
            return found;
        }
        const std::string& log = seen.texts[0];
        const std::string& good_log = healthy.texts[0];
        auto log_is_one_of = [&](const std::string& prefix, std::vector<std::string> endings) {
            for (const std::string& e : endings) {
                if (log == prefix + e) return;
            }
            problem("log: " + log);
        };
        // The healthy log up to (and including) the answer prefix of the single exchange.
        auto upto = [&](const std::string& marker) {
            const std::size_t at = good_log.find(marker);
            return at == std::string::npos ? good_log : good_log.substr(0, at + marker.size());
        };
        if (n == "read_settings" || n == "single_measurement") {
            multi_command_problems(seen, healthy, problem);
        } else if (n == "program_idn" || n == "program_address" || n == "program_family") {
            const std::string what = n == "program_idn"       ? "IDN"
                                     : n == "program_address" ? "Zeta Address"
                                                              : "Family-ID";
            log_is_one_of(upto("Sensor --> PC: "), {"Error!\n\nProgramming " + what + " failed!",
                                                    "\n\nProgramming " + what + " failed!"});
        } else if (n == "read_curve" || n == "program_curve") {
            // A reply that failed its checks, or the tool's own word where none came.
            const std::string ending = n == "read_curve" ? "Reading Calibration Points failed!"
                                                         : "Programming Control Points failed!";
            const std::string sent = good_log.substr(0, good_log.find("Sensor --> PC: "));
            bool fits = log == upto("Sensor --> PC: ") + "Error!\n\n" + ending ||
                        (n == "program_curve" && log == upto("Sensor --> PC: ") + "\n\n" + ending);
            for (const char* own : {"(no reply)\n\n", "(not sent: the port did not open)\n\n"}) {
                fits = fits || log == sent + own + ending;
            }
            if (!fits) problem("log: " + log);
        } else if (n == "switch_to_zeta") {
            const std::string prefix = upto("\"GetCounts!\"... \n");
            if (log != prefix + "\nError: No response from sensor!\n\n" &&
                !(starts_with(log, prefix) && log.size() > prefix.size() + 48 &&
                  log.substr(log.size() - 48) ==
                      "\nWarning: Please check count value! Out of range!")) {
                problem("log: " + log);
            }
        } else {
            // The Modbus reads, the address change and the switch to Modbus: the request's
            // dump, then no response (-3), a response shown that is not the answer (-3: an
            // exception, named after the error texts, or bytes from another slave or of noise),
            // or a response shown that failed its CRC (-4).
            const bool address = n == "change_modbus_address";
            // The address change first reads at 253: a fault there ends it before the write,
            // with nothing sent to 253 and the reason said.
            if (address) {
                const std::size_t check_at = good_log.find("PC     --> Sensor: ");
                const std::string check = good_log.substr(0, good_log.find('\n', check_at) + 1);
                const std::regex at_check(literal(check) +
                                          "(Sensor --> PC    :( [0-9A-F]{2})+\n)?" + "(" +
                                          literal(kNoneAt253) + "|" + literal(kSeveralAt253) + ")");
                if (std::regex_match(log, at_check)) return found;
            }
            // Past a check that found one sensor (its answer may be the fault's: an exception
            // is one sensor's answer too), the write is judged as the other requests are.
            auto past_check = [](const std::string& text) {
                const std::string from = "Checking that exactly one sensor answers at 253...\n";
                const std::string to = "One sensor answers at 253.\n\n";
                const std::size_t a = text.find(from);
                const std::size_t b = text.find(to);
                if (a == std::string::npos || b == std::string::npos || b < a) return text;
                return text.substr(0, a) + text.substr(b + to.size());
            };
            const std::string good = address ? past_check(good_log) : good_log;
            const std::string judged = address ? past_check(log) : log;
            const std::size_t request_at = good.find("PC     --> Sensor: ");
            const std::string prefix = good.substr(0, good.find('\n', request_at) + 1);
            const std::string error =
                n == "change_modbus_address" ? "\nError during programming new address! Errorcode:"
                : n == "modbus_water"        ? "\nError during reading watercontent! Errorcode:"
                : n == "modbus_temperature"  ? "\nError during reading temperature! Errorcode:"
                                             : "\nError during reading counts! Errorcode:";
            const std::string tail = address ? std::string("\n\n") : std::string(kModbusHint);
            const std::string dump = "Sensor --> PC    :( [0-9A-F]{2})+\n";
            const std::string named = address ? "(Modbus exception [0-9]+: [a-z ]+\n\n)?"
                                              : "(\nModbus exception [0-9]+: [a-z ]+)?";
            const std::regex shape(literal(prefix) + "(" + dump + ")?" + literal(error) +
                                   "(-3|-4)" + literal(tail) + named);
            std::smatch m;
            if (!std::regex_match(judged, m, shape)) {
                problem("log: " + log);
            } else {
                const bool shown = m[1].matched;
                const bool bad_crc = m[3].str() == "-4";
                const bool exception = m[4].matched;
                if (bad_crc && !shown) problem("-4 without the response shown: " + log);
                if (exception && (!shown || bad_crc)) problem("an exception not shown: " + log);
            }
            if (op_->kind == Kind::kModbus && n != "change_modbus_address" &&
                seen.texts[1] != "error") {
                problem("display '" + seen.texts[1] + "', not 'error'");
            }
        }
        return found;
    }

    // Settings and single measurement: each row holds its healthy reply or "Error!", and the
    // log tells exactly that, row by row.
    template <typename Problem>
    void multi_command_problems(const Seen& seen, const Seen& healthy, Problem problem) {
        const bool settings = op_->name == "read_settings";
        const std::vector<std::string> commands =
            settings ? std::vector<std::string>{"GetFirmwareVersion!", "GetSerialNumber!",
                                                "GetIDN!", "GetFamily!", "GetAddress!"}
                     : std::vector<std::string>{"GetCounts!", "GetWaterContent!", "GetTemperature!",
                                                "GetSupplyVoltage!"};
        const std::vector<std::string> done =
            settings ? std::vector<std::string>{"FirmwareVersion", "SerialNumber", "IDN",
                                                "Family-ID", "Zeta Address"}
                     : std::vector<std::string>{"Counts", "Water Content", "Temperature",
                                                "Supply Voltage"};
        std::string log = settings ? "Read all parameters from Solvanti:\n\n"
                                   : "Read measurement values from Solvanti:\n\n";
        bool any_error = false;
        bool stopped = false;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            const std::string& value = seen.texts[i + 1];
            if (stopped) {
                if (value != "Error!") problem("row " + std::to_string(i + 1) + " after the stop");
                continue;
            }
            log += "PC --> Sensor: " + commands[i] + "\n";
            if (value == "Error!") {
                any_error = true;
                // A reply that failed its checks, or the tool's own word where none came; when
                // nothing came for the first command, the rest is not sent.
                const std::string damaged = settings ? "Sensor --> PC: Error!\n\n" : "Error!\n\n";
                std::string line = damaged;
                for (const char* own :
                     {"(no reply)\n\n", "(not sent: the port did not open)\n\n"}) {
                    if (seen.texts[0].compare(0, log.size() + std::strlen(own), log + own) == 0) {
                        line = own;
                    }
                }
                log += line;
                if (i == 0 && line != damaged) {
                    stopped = true;
                    std::string rest;
                    for (std::size_t j = 1; j < commands.size(); ++j) {
                        rest += (j > 1 ? ", " : "") + commands[j];
                    }
                    log += "(not sent: " + rest + ")\n\n";
                }
            } else {
                if (value != healthy.texts[i + 1]) {
                    problem("row " + std::to_string(i + 1) + " shows '" + value +
                            "', the sensor's reply is '" + healthy.texts[i + 1] + "'");
                }
                log += "Sensor --> PC:" + value + (settings ? "\n\n" : "\n") + done[i] +
                       " successfully read!\n\n";
            }
        }
        const bool red = seen.status == "Error!";
        if (red && !any_error) problem("red, but every row was read");
        if (!red && any_error) problem("green, but a row shows Error!");
        if (seen.texts[0] != log) problem("log: " + seen.texts[0]);
    }

    // The logger: grey and empty after the stop, each row's readings the healthy ones or
    // "Error", and the file the earlier content followed by one whole block of this run.
    template <typename Problem>
    void logger_problems(const Seen& seen, const Seen& healthy, const std::string& previous_file,
                         Problem problem) {
        if (seen.led != kColourIdle || !seen.status.empty()) {
            problem("after the stop the status is '" + seen.status + "'");
        }
        if (seen.rows.empty()) problem("no row was logged");
        std::string block = kLogHeaderBlock;
        for (std::size_t i = 0; i < seen.rows.size(); ++i) {
            const auto& r = seen.rows[i];
            if (r[0] != std::to_string(i + 1)) problem("row index " + r[0]);
            if (!std::regex_match(r[1], std::regex(R"(\d\d\.\d\d\.\d{4})")) ||
                !std::regex_match(r[2], std::regex(R"(\d\d:\d\d:\d\d)"))) {
                problem("row time stamp " + r[1] + " " + r[2]);
            }
            for (int c = 3; c < 6; ++c) {
                const std::string& good = healthy.rows.empty() ? r[c] : healthy.rows[0][c];
                if (r[c] != "Error" && r[c] != good) {
                    problem("cell " + std::to_string(c + 1) + " of row " + r[0] + " is '" + r[c] +
                            "'");
                }
            }
            block += r[0] + ";" + r[1] + ";" + r[2] + ";" + r[3] + ";" + decimal_comma(r[4]) + ";" +
                     decimal_comma(r[5]) + "\r\n";
        }
        if (seen.file != previous_file + block) {
            problem("log file damaged or incomplete:\n" + seen.file);
        }
    }

  protected:
    const Operation* op_ = nullptr;
    std::string fault_;
    std::unique_ptr<testsupport::SimOnComPort> line_;
    fs::path dir_;
    testsim::SimProcess* sim_ = nullptr;
    std::string calibration_saved_;
};

std::string join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : " | ") + item;
    return text;
}

TEST_F(DrillWorker, OnePair) {
    // What the matrix needs, written however the test ends.
    struct Record {
        std::string op, fault, outcome = "-", notes;
        double elapsed_s = -1, bound_s = 0;
        ~Record() {
            const std::string path = env("DRILL_RESULT");
            if (path.empty()) return;
            std::ofstream out(path);
            for (char& c : notes) {
                if (c == '\n' || c == '\t') c = ' ';
            }
            out << op << '\t' << fault << '\t' << outcome << '\t' << elapsed_s << '\t' << bound_s
                << '\t' << (::testing::Test::HasFailure() ? "FAIL" : "pass") << '\t' << notes
                << '\n';
        }
    } record;
    record.op = std::string(op_->name);
    record.fault = fault_;
    record.bound_s = op_->worst_s + drill::kMargin_s;

    std::vector<std::string> sim_args;
    if (drill::paced(fault_)) sim_args.push_back("--pace");
    ASSERT_TRUE(sim_->start(sim_args)) << "solvanti-sim did not start";
    prepare_inputs();
    save_calibration_file();

    // The reference: the healthy sensor.
    put_sensor_in_its_mode();
    const Seen healthy = run();
    ASSERT_EQ(outcome(healthy), "OK") << join(healthy.texts);
    ASSERT_TRUE(problems(healthy, healthy, "").empty()) << join(problems(healthy, healthy, ""));

    // The fault.
    put_sensor_in_its_mode();
    ASSERT_TRUE(sim_->command("fault " + fault_));
    const Seen faulty = run();
    record.elapsed_s = faulty.elapsed_s;
    record.outcome = outcome(faulty);
    const std::string allowed = drill::expected_outcomes(*op_, fault_);
    ASSERT_FALSE(allowed.empty()) << "no expectation for " << fault_;
    const bool expected = (record.outcome == "OK" && allowed.find('O') != std::string::npos) ||
                          (record.outcome == "Error" && allowed.find('E') != std::string::npos);
    EXPECT_TRUE(expected) << "ended " << record.outcome << ", expected " << allowed << ": "
                          << join(faulty.texts);
    const std::vector<std::string> faulty_problems = problems(faulty, healthy, healthy.file);
    EXPECT_TRUE(faulty_problems.empty()) << join(faulty_problems);
    EXPECT_LE(faulty.elapsed_s, record.bound_s)
        << "blocked beyond its worst case of " << op_->worst_s << " s";

    // Cleared: the next run must be as healthy as the first.
    ASSERT_TRUE(sim_->command("fault none"));
    std::this_thread::sleep_for(std::chrono::duration<double>(drill::settle_s(fault_)));
    ASSERT_TRUE(testproc::wait_for_paths({sim_->link()}, 10.0)) << "the device did not come back";
    put_sensor_in_its_mode();
    const Seen again = run();
    EXPECT_EQ(outcome(again), "OK") << "after 'fault none': " << join(again.texts);
    const std::vector<std::string> again_problems = problems(again, healthy, faulty.file);
    EXPECT_TRUE(again_problems.empty()) << join(again_problems);
    if (op_->name != "logger") {
        EXPECT_EQ(again.texts, healthy.texts);
    }

    // The technician's calibration file is untouched by any of it.
    EXPECT_EQ(read_file(calibration_path()), calibration_saved_);

    record.notes = join(faulty_problems);

    if (!expected)
        record.notes = "expected " + allowed + (record.notes.empty() ? "" : "; ") + record.notes;
}

}  // namespace
