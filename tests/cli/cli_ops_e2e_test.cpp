// solvanti-cli's operations as a user runs them, against simulated sensors: every command in
// plain and JSON output, several sensors in one call, the exit statuses and the messages.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"

namespace {

using clitest::lines_of;
using clitest::parse_line;
using clitest::read_file;
using clitest::Sim;
using nlohmann::json;

// Runs the tool against simulators the fixture starts. Tests with several ports call cli()
// directly, because on() puts exactly one --port before the arguments.
class CliOps : public clitest::SimFixture {
  protected:
    // The sensor is reached by its device path: the form most scripts use.
    testproc::RunResult on(const Sim& s, std::vector<std::string> args) {
        // The arguments are taken by value, so the table rows passed in stay as they are and can
        // be used for a second run.
        args.insert(args.begin(), {"--port", s.link});
        return cli(args);
    }
};

// The steady simulator's readings: what each command must print, plain and as JSON values.
struct CommandCase {
    // Also the command name expected in the JSON record, so it has to be spelt as the record gives
    // it.
    const char* name;
    std::vector<std::string> args;
    const char* plain;
    // Just the fields of this command; port, device, command and ok are the same in form for each
    // and are added by the test.
    json values;
};

// The order matters. All rows run against one simulator, so settings has to come before the rows
// that program it. Those also show how input is brought into form: "abcd" becomes 00ABCD and "0x7"
// becomes 07. Plain output keeps the sensor's digits, 21.50, where JSON has the number 21.5.
const std::vector<CommandCase> kReadCases = {
    {"settings",
     {"settings"},
     "firmware_version: V1.03\nserial_number: SV23-000457\nidn: Solvanti SMS-1\nfamily_id: 12\n"
     "zeta_address: 00A3C1\n",
     {{"firmware_version", "V1.03"},
      {"serial_number", "SV23-000457"},
      {"idn", "Solvanti SMS-1"},
      {"family_id", "12"},
      {"zeta_address", "00A3C1"}}},
    {"measure",
     {"measure"},
     "reading: 1\ncounts: 812\nwater_content: 6.66\ntemperature: 21.50\nsupply_voltage: 12.00\n",
     {{"reading", 1},
      {"serial_number", "SV23-000457"},
      {"counts", 812},
      {"water_content", 6.66},
      {"temperature", 21.5},
      {"supply_voltage", 12.0}}},
    // With their backups: cli_guarded_e2e_test.
    {"set-idn",
     {"set-idn", "--unguarded", "Bed 4 north"},
     "idn: Bed 4 north\n",
     {{"idn", "Bed 4 north"}}},
    {"set-address",
     {"set-address", "--unguarded", "abcd"},
     "zeta_address: 00ABCD\n",
     {{"zeta_address", "00ABCD"}}},
    {"set-family", {"set-family", "--unguarded", "0x7"}, "family_id: 07\n", {{"family_id", "07"}}},
};

// Runs each row twice, plain and with --json, against the same sensor. The programming rows thus
// write the same value twice, which changes nothing for the check at the end.
TEST_F(CliOps, EveryFramedCommandPlainAndJson) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    for (const CommandCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        auto r = on(*s, c.args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.plain);
        // A run on one port without an error leaves standard error empty; the line that sums up a
        // run belongs to several ports.
        EXPECT_EQ(r.err, "");

        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        r = on(*s, args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 1U) << r.out;
        json expected = {{"port", s->link}, {"device", s->link}, {"command", c.name}, {"ok", true}};
        // Merges the command's own fields into the four common ones. The comparison below is of
        // whole objects, so a field too many in the record fails as well as one missing.
        expected.update(c.values);
        json got = parse_line(lines[0]);
        // The time of a reading changes from run to run. It is checked for its form and its
        // agreement with the other two fields, then taken out so that the rest can be compared
        // exactly. Records without a time skip this.
        if (got.contains("time")) {
            // A reading's time: ISO 8601 with milliseconds and offset; its id names it.
            const std::string time = got["time"];
            EXPECT_TRUE(std::regex_match(
                time, std::regex("20[0-9]{2}-[01][0-9]-[0-3][0-9]T[0-9]{2}:[0-9]{2}:[0-9]{2}"
                                 "\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2}")))
                << time;
            EXPECT_EQ(got["timestamp"], time);
            // The id is the serial number and the time joined by "@", so it can be built from the
            // time just checked.
            EXPECT_EQ(got["id"], "SV23-000457@" + time);
            for (const char* key : {"time", "timestamp", "id"}) got.erase(key);
        }
        EXPECT_EQ(got, expected);
    }
    // What was programmed is what the sensor now reports.
    const auto r = on(*s, {"settings"});
    // Asks the sensor in a new run: IDN, family id and address have the programmed values,
    // firmware version and serial number are as before.
    EXPECT_EQ(r.out,
              "firmware_version: V1.03\nserial_number: SV23-000457\nidn: Bed 4 north\n"
              "family_id: 07\nzeta_address: 00ABCD\n");
}

// Three readings from one call, as CSV. The digits are those of the plain output, and the units
// stand in the column names instead of the rows.
TEST_F(CliOps, MeasureRepeatsAndPrintsCsv) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const auto r = on(*s, {"--csv", "measure", "--count", "3", "--every", "0.1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Units in the header, the sensor's own digits, ISO time and the serial number per row.
    const auto lines = lines_of(r.out);
    // The header and three rows; checked with ASSERT because the loop reads lines[1] to lines[3].
    ASSERT_EQ(lines.size(), 4U) << r.out;
    EXPECT_EQ(lines[0],
              "port,device,reading,time,serial_number,counts,water_content_pct,temperature_c,"
              "supply_voltage_v,ok,error");
    // The header takes index 0, so the line index equals the number of the reading in the third
    // column.
    for (int i = 1; i <= 3; ++i) {
        // Port and device are the same text here because the sensor is named by its path. The
        // pattern ends in "1," since ok is 1 and the error column after it is empty.
        const std::regex row(std::regex_replace(s->link, std::regex("[.]"), "\\.") + "," +
                             std::regex_replace(s->link, std::regex("[.]"), "\\.") + "," +
                             std::to_string(i) +
                             ",20[0-9-]{8}T[0-9:]{8}\\.[0-9]{3}[+-][0-9]{2}:[0-9]{2},SV23-000457,"
                             "812,6\\.66,21\\.50,12\\.00,1,");
        EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];
    }
}

// Uses one file for both directions: written by curve-get, edited, programmed by curve-set, and
// written again. What one command writes the other has to accept.
TEST_F(CliOps, CurveGetToFileThenCurveSetFromIt) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "curve.txt").string();
    auto r = on(*s, {"curve-get", file});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string saved = read_file(file);
    const auto got = lines_of(r.out);
    ASSERT_EQ(got.size(), 16U) << r.out;  // 15 points and the file
    EXPECT_EQ(got[0], "point_1: 0 0.0");
    EXPECT_EQ(got[15], "file: " + file);
    // Checks how the file begins: a line number, counts and water content parted by a semicolon,
    // and CR LF at the end. The count of line feeds then gives the 15 lines.
    EXPECT_EQ(saved.rfind("Line 1:0;0.0\r\nLine 2:500;4.1\r\n", 0), 0U) << saved;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 15);

    // A curve of three points, as a technician edits the file: programmed, and read back the
    // same. The file a curve-get writes holds the curve a curve-set programs.
    {
        // The inner block closes the stream, and so flushes it, before the tool opens the file.
        // Binary mode keeps the CR LF from being changed.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:5200;48.0\r\n";
    }
    r = on(*s, {"--json", "curve-set", file});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The points are sent as one list of counts and water content in turn, with the digits as the
    // file has them.
    EXPECT_EQ(parse_line(r.out)["sent"], "SetCPs!0,0.0,2500,20.5,5200,48.0");
    r = on(*s, {"curve-get", file});
    EXPECT_EQ(r.out,
              "point_1: 0 0.0\npoint_2: 2500 20.5\npoint_3: 5200 48.0\nfile: " + file + "\n");
    std::string expected = "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:5200;48.0\r\n";
    for (int i = 4; i <= 15; ++i) expected += "Line " + std::to_string(i) + ":;\r\n";
    EXPECT_EQ(read_file(file), expected);
    // This file has the twelve empty lines. They are passed over, not sent as points: the command
    // is the same as for the file of three lines.
    r = on(*s, {"curve-set", "--unguarded", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "sent: SetCPs!0,0.0,2500,20.5,5200,48.0\n");
}

// One sensor goes from the framed protocol to Modbus and back. The steps build on each other: the
// modbus commands need the switch before them, and the last one shows that the framed commands
// work again.
TEST_F(CliOps, ModeSwitchModbusReadingsAndBack) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    auto r = on(*s, {"to-modbus"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The counts are the reading that goes with the switch. The row switch_unconfirmed of
    // CliErrors shows what is reported when no proper answer to it comes.
    EXPECT_EQ(r.out, "mode: modbus\ncounts: 812\n");

    // The steady readings, scaled exactly as the window shows them.
    r = on(*s, {"modbus", "counts"});
    EXPECT_EQ(r.out, "slave: 1\ncounts: 812\nraw: 812\n") << r.err;
    // The sensor answers at slave 253 although it is set to 1. The output names the address that
    // was asked, not the one that is set.
    r = on(*s, {"modbus", "water", "--slave", "253"});
    // The raw value 666 is in hundredths, which gives 6.66.
    EXPECT_EQ(r.out, "slave: 253\nwater_content: 6.66\nraw: 666\n") << r.err;
    r = on(*s, {"--json", "modbus", "temperature"});
    // Temperature is not scaled like the water content: the raw value 12150 stands for 21.5, not
    // for 121.5.
    EXPECT_EQ(parse_line(r.out), (json{{"port", s->link},
                                       {"device", s->link},
                                       {"command", "modbus temperature"},
                                       {"ok", true},
                                       {"slave", 1},
                                       {"temperature", 21.5},
                                       {"raw", 12150}}));

    // "verified" is printed as a line of its own beside the new address. The two readings that
    // follow check the same from outside, at the new and at the old address.
    r = on(*s, {"modbus-address", "17"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "modbus_address: 17\nverified: true\n");
    r = on(*s, {"modbus", "counts", "--slave", "17"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = on(*s, {"modbus", "counts", "--slave", "1"});  // the old address is gone
    EXPECT_EQ(r.exit_code, 1);

    // No slave address is given here although the sensor is at 17 by now, so the way back does not
    // depend on its being at address 1.
    r = on(*s, {"--json", "to-zeta"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(parse_line(r.out)["mode"], "zeta");
    // measure speaks the framed protocol, so a reading shows that the sensor has really left
    // Modbus mode and not just that the tool says so.
    r = on(*s, {"measure"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

// Compares the two places a row goes to. The screen has spaces between the values and decimal
// points, the file has semicolons and decimal commas.
TEST_F(CliOps, LogRowsOnScreenAndInTheFile) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "log.csv").string();
    auto r = on(*s, {"log", "--every", "0.5", "--count", "3", "--out", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The only group takes the index, which is compared apart for each row. One digit is enough
    // for the three rows asked for.
    const std::regex row(
        "([0-9]) [0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} 812 "
        "6\\.66 21\\.50");
    const auto shown = lines_of(r.out);
    ASSERT_EQ(shown.size(), 3U) << r.out;
    for (std::size_t i = 0; i < 3; ++i) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(shown[i], m, row)) << shown[i];
        EXPECT_EQ(m[1], std::to_string(i + 1));
    }
    // The log file format: header, empty line, one line per row with decimal commas, CR LF.
    const std::string content = read_file(file);
    // The numbers 1, 2 and 3 are written out so that order and numbering are checked along with
    // the form. regex_match covers the whole file, so a line too many fails.
    const std::regex file_form(
        "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n"
        "(1;[0-9.]{10};[0-9:]{8};812;6,66;21,50\r\n)"
        "(2;[0-9.]{10};[0-9:]{8};812;6,66;21,50\r\n)"
        "(3;[0-9.]{10};[0-9:]{8};812;6,66;21,50\r\n)");
    EXPECT_TRUE(std::regex_match(content, file_form)) << content;

    // Another run appends its own block, numbered from 1 again; --for bounds it in time.
    r = on(*s, {"--json", "log", "--every", "0.5", "--for", "0.75", "--out", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto objects = lines_of(r.out);
    // With a row each 0.5 s and a limit of 0.75 s there are rows at 0 and at 0.5 s; the third
    // would be due at 1.0 s, past the limit.
    ASSERT_EQ(objects.size(), 2U) << r.out;
    EXPECT_EQ(parse_line(objects[1])["index"], 2);
    EXPECT_EQ(parse_line(objects[1])["water_content"], 6.66);
    const std::string appended = read_file(file);
    // The first block must stand unchanged at the front: a second run adds to the file and does
    // not rewrite it.
    EXPECT_EQ(appended.rfind(content, 0), 0U);
    // 53 is the length of the text compared: 47 characters of header, 4 for the two line ends, and
    // "1;". The date after it changes and is left out.
    EXPECT_EQ(appended.substr(content.size(), 53),
              "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n1;");
}

// The tool runs as a child process here, since the signal has to reach it while it is still
// logging. The test then looks at how it ended and at whether the last row in the file is
// complete.
TEST_F(CliOps, LogInterruptedByCtrlCLeavesTheFileWhole) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "log.csv").string();
    int out_fd = -1;
    testproc::Child log(
        {clitest::cli_path(), "--port", s->link, "log", "--every", "0.5", "--out", file}, &out_fd);
    ASSERT_TRUE(log.started());
    // Let it write a few rows, then press Ctrl+C.
    std::string shown;
    char buffer[256];
    // A read may return part of a row or several at once, so line feeds are counted, not reads.
    // read gives 0 when the tool has closed its output, and the ASSERT then ends the wait.
    while (std::count(shown.begin(), shown.end(), '\n') < 3) {
        const ssize_t n = read(out_fd, buffer, sizeof buffer);
        ASSERT_GT(n, 0) << "the log ended by itself";
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    ASSERT_EQ(kill(log.pid(), SIGINT), 0);
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child is running. Asking every 10 ms up to a limit
    // of 10 s makes a tool that ignores the signal fail the test instead of holding it up for
    // ever.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(log.pid(), &status, WNOHANG) == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "Ctrl+C did not end the log";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(out_fd);
    // A process that dies of SIGINT does not count as exited. This tells a tool that caught the
    // signal and finished its file from one that was cut off.
    ASSERT_TRUE(WIFEXITED(status)) << "killed by the signal instead of ending";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string content = read_file(file);
    // Guards the next line: with less than two bytes, size() - 2 would wrap round to a huge number
    // and substr would throw.
    ASSERT_GE(content.size(), 2U);
    EXPECT_EQ(content.substr(content.size() - 2), "\r\n");
    const auto lines = lines_of(content);
    ASSERT_GE(lines.size(), 5U);  // header, empty line, at least three rows
    // Rows start at line index 2, after the header and the empty line, so the line with index i
    // has the number i - 1: index 2 holds row 1.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        // Six columns have five semicolons. A row cut off in the middle would have fewer.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ';'), 5) << lines[i];
        EXPECT_EQ(lines[i].rfind(std::to_string(i - 1) + ";", 0), 0U) << lines[i];
    }
}

// A log has to go on when its file cannot: the rows stay on the screen, and the messages together
// with the file have to account for each of the 16.
TEST_F(CliOps, LogGoesOnWhenItsFileCannotTakeMoreLines) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "log.csv").string();
    // A file size limit of 512 bytes stands in for a full disk; the signal that would end the
    // program at the limit is ignored, so the write fails as it does on a full disk.
    const std::string script = "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"";
    // With sh -c the first word after the script becomes $0 and the rest "$@", so exec replaces
    // the shell by the tool with its arguments intact. The size limit and the ignored signal are
    // both kept across exec.
    const auto r = testproc::run({"/bin/sh", "-c", script, clitest::cli_path(), "--port", s->link,
                                  "log", "--every", "0.5", "--count", "16", "--out", file},
                                 {}, clitest::kRunLimit_s);
    // The lost rows make the run a failure although all values were read and shown.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(lines_of(r.out).size(), 16U);  // every row still shown
    // The first lost line is told at once, and the count of all of them at the end: each of
    // the 16 rows is either in the file or counted.
    std::smatch m;
    // Groups: the line named in the first message, the first line of the range at the end, and the
    // number of lines lost. The checks below use them, hence ASSERT. As the match covers all of
    // standard error, the rows lost later get no message of their own.
    ASSERT_TRUE(std::regex_match(
        r.err, m,
        std::regex("solvanti-cli: log line ([0-9]+) could not be written to " + file +
                   "; logging goes on\nsolvanti-cli: lines ([0-9]+) to 16 \\(([0-9]+) lines\\) "
                   "could not be written to " +
                   file + "\n")))
        << r.err;
    // Both messages have to name the same first lost line.
    EXPECT_EQ(m[1], m[2]);
    const std::string content = read_file(file);
    EXPECT_LE(content.size(), 512U);
    const std::size_t in_file = lines_of(content).size() - 2;  // header and empty line
    EXPECT_EQ(in_file + std::stoul(m[3]), 16U) << content;
    // No gap between the two: the first lost line follows directly on the last one in the file.
    EXPECT_EQ(std::stoul(m[1]), in_file + 1);
}

// One port that does not answer must neither hold up the others nor hide their values. Checked in
// JSON with the time taken, then in plain output.
TEST_F(CliOps, ThreeSensorsOneSilentInOneCall) {
    Sim* a = add_sim();
    Sim* silent = add_sim({"--fault", "silent"});
    Sim* c = add_sim();
    ASSERT_TRUE(a && silent && c);
    // The sensors differ, so each port's values are its own sensor's.
    ASSERT_EQ(on(*c, {"set-idn", "--unguarded", "third"}).exit_code, 0);

    // A steady clock, since a change of the system time during the run would spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    // Both ways of naming several ports are mixed, a list with a comma and a second --port. The
    // records come in the order in which the ports were named.
    const auto r =
        cli({"--port", a->link + "," + silent->link, "--port", c->link, "--json", "settings"});
    const double took_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One failed port decides the status of the run, although two of three answered.
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4U) << r.out;  // the third port's record, then the summary
    const json first = parse_line(lines[0]), second = parse_line(lines[1]),
               third = parse_line(lines[2]);
    EXPECT_EQ(parse_line(lines[3])["summary"]["ok"], 2);
    EXPECT_EQ(first["port"], a->link);
    EXPECT_EQ(first["ok"], true);
    EXPECT_EQ(first["idn"], "Solvanti SMS-1");
    EXPECT_EQ(second["port"], silent->link);
    EXPECT_EQ(second["ok"], false);
    // The field is there with null as its value, so the records of a failed and a good port have
    // the same keys to ask for.
    EXPECT_EQ(second["idn"], nullptr);
    EXPECT_EQ(second["error"],
              (json{{"code", "no_reply"},
                    {"message", "no reply from " + silent->link + " within 2.0 s"}}));
    EXPECT_EQ(third["idn"], "third");
    EXPECT_EQ(third["ok"], true);
    // One silent port's two tries (4.2 s), not three ports one after the other, nor five
    // silent commands.
    EXPECT_LT(took_s, 8.0);

    // Plain: one block per port, headed by the port; the failure told on stderr.
    const auto p = cli({"--port", a->link + "," + silent->link, "measure"});
    EXPECT_EQ(p.exit_code, 1);
    // The silent port gets a full block too, with "-" for each missing value, and an empty line
    // parts the blocks. A script finds the same lines for each port.
    EXPECT_EQ(p.out, "port: " + a->link + "\ndevice: " + a->link +
                         "\nreading: 1\ncounts: 812\nwater_content: 6.66\ntemperature: 21.50\n"
                         "supply_voltage: 12.00\n\nport: " +
                         silent->link + "\ndevice: " + silent->link +
                         "\nreading: 1\ncounts: -\nwater_content: -\n"
                         "temperature: -\nsupply_voltage: -\n");
    // First the port's own message, then the line that sums up the run and repeats the cause in
    // short form, "no reply".
    EXPECT_EQ(p.err, "solvanti-cli: no reply from " + silent->link +
                         " within 2.0 s\nsolvanti-cli: 1 of 2 ports ok; failed: " + silent->link +
                         " no reply\n");
}

// With several ports the trace lines of different sensors can mix, so each line carries its port
// in front.
TEST_F(CliOps, TraceOfSeveralPortsNamesThePortOfEachLine) {
    Sim* a = add_sim();
    Sim* b = add_sim();
    ASSERT_TRUE(a && b);
    const auto r = cli({"--trace", "--port", a->link + "," + b->link, "settings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto lines = lines_of(r.err);
    // five requests and five replies on each port, then the run's summary
    ASSERT_EQ(lines.size(), 21U) << r.err;
    // The summary is no trace line and has no port in front. It is checked and taken off, so that
    // the loop meets only lines of the trace.
    EXPECT_EQ(lines.back(), "solvanti-cli: 2 of 2 ports ok");
    lines.pop_back();
    // Counted instead of compared in order, because the order in which two ports take turns is not
    // fixed.
    int on_a = 0;
    for (const std::string& line : lines) {
        const bool is_a = line.rfind(a->link + " ", 0) == 0;
        const bool is_b = line.rfind(b->link + " ", 0) == 0;
        EXPECT_TRUE(is_a || is_b) << line;
        // Cuts off the port and the space after it. What is left has to look like a trace line of
        // a run with one port.
        const std::string rest = line.substr((is_a ? a->link : b->link).size() + 1);
        EXPECT_TRUE(rest.rfind("TX: 81 ", 0) == 0 || rest.rfind("RX: 81 ", 0) == 0) << line;
        on_a += is_a;
    }
    // Twenty lines, each of one port or the other: ten for the first leave ten for the second,
    // five requests and five replies each.
    EXPECT_EQ(on_a, 10);
}

// Puts one sensor of each mode and one port without a device side by side, so that the three kinds
// of result appear in one output.
TEST_F(CliOps, ScanTellsWhichPortHasWhichSensor) {
    Sim* zeta = add_sim();
    Sim* modbus = add_sim();
    ASSERT_TRUE(zeta && modbus);
    // Changes the simulator directly, without the tool, so the scan has to find out the mode by
    // itself.
    modbus->tell("mode modbus");
    // At an address of its own, which scan names beside the mode.
    ASSERT_EQ(cli({"--port", modbus->link, "modbus-address", "9"}).exit_code, 0);
    // The name is never created, so it stands for an adapter that is not plugged in.
    const std::string missing = (dir_ / "ttyUSB9").string();
    // A port given with --port that has no sensor is a failure of the scan.
    auto r = cli({"--port", zeta->link + "," + modbus->link + "," + missing, "scan"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // The columns are port, mode, serial number or reason, and adapter. The Modbus sensor shows
    // "-" for the serial number and its slave address beside the mode.
    EXPECT_EQ(r.out, zeta->link + "  Zeta    SV23-000457  " + zeta->link + "\n" + modbus->link +
                         "  Modbus slave 9  -  " + modbus->link + "\n" + missing +
                         "  -       cannot be opened  " + missing + "\n");
    EXPECT_EQ(r.err, "solvanti-cli: 2 of 3 ports ok; failed: " + missing + " port not opened\n");
    r = cli({"--port", zeta->link + "," + modbus->link, "scan"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "solvanti-cli: 2 of 2 ports ok\n");
    r = cli({"--port", modbus->link + "," + missing, "--json", "scan"});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    const auto lines = lines_of(r.out);
    // Two ports and the summary. The records are compared by their place, so their number has to
    // be right first.
    ASSERT_EQ(lines.size(), 3U) << r.out;
    EXPECT_EQ(parse_line(lines[2])["summary"]["ok"], 1);
    // Compared as a whole: the serial number is null where the plain line has "-", and the slave
    // address is a number field of its own, not a part of "mode".
    EXPECT_EQ(parse_line(lines[0]), (json{{"port", modbus->link},
                                          {"device", modbus->link},
                                          {"command", "scan"},
                                          {"ok", true},
                                          {"mode", "Modbus"},
                                          {"serial_number", nullptr},
                                          {"slave", 9},
                                          {"adapter", modbus->link}}));
    // scan gives the code port_not_opened for a path without a device, where settings gives
    // port_missing for the same kind of path. Scripts that compare codes have to know both.
    EXPECT_EQ(parse_line(lines[1])["error"]["code"], "port_not_opened");
    // No sensor anywhere: nothing was found.
    r = cli({"--port", missing, "scan"});
    EXPECT_EQ(r.exit_code, 1);
}

// Two sensors, a silent one and a port with no device: the run ends with one line saying
// which ports failed and why, and --json with a summary object after every record.
TEST_F(CliOps, SeveralPortsEndWithASummary) {
    Sim* a = add_sim();
    Sim* b = add_sim();
    Sim* silent = add_sim({"--fault", "silent"});
    ASSERT_TRUE(a && b && silent);
    const std::string dead = (dir_ / "ttyUSB9").string();
    // Good and failed ports alternate, so the order of the failures in the summary can be seen to
    // follow the command line.
    const std::string ports = a->link + "," + silent->link + "," + b->link + "," + dead;
    auto r = cli({"--port", ports, "settings"});
    EXPECT_EQ(r.exit_code, 1);
    const auto err_lines = lines_of(r.err);
    // back() on an empty vector is undefined, so the test stops here if nothing was written.
    ASSERT_FALSE(err_lines.empty());
    EXPECT_EQ(err_lines.back(), "solvanti-cli: 2 of 4 ports ok; failed: " + silent->link +
                                    " no reply, " + dead + " port missing");
    // The line is the last word: each port's own message comes before it, once.
    EXPECT_EQ(err_lines.size(), 3U) << r.err;

    r = cli({"--json", "--port", ports, "settings"});
    EXPECT_EQ(r.exit_code, 1);
    const auto lines = lines_of(r.out);
    // Four records and the summary as the last line.
    ASSERT_EQ(lines.size(), 5U) << r.out;
    const json summary = parse_line(lines.back());
    EXPECT_EQ(summary["summary"]["command"], "settings");
    EXPECT_EQ(summary["summary"]["ports"], 4);
    EXPECT_EQ(summary["summary"]["ok"], 2);
    ASSERT_EQ(summary["summary"]["failed"].size(), 2U);
    EXPECT_EQ(summary["summary"]["failed"][0]["port"], silent->link);
    EXPECT_EQ(summary["summary"]["failed"][0]["code"], "no_reply");
    // The silent sensor is second on the command line, so its record is lines[1]. The summary
    // repeats that record's message word for word.
    EXPECT_EQ(summary["summary"]["failed"][0]["message"], parse_line(lines[1])["error"]["message"]);
    EXPECT_EQ(summary["summary"]["failed"][1]["port"], dead);
    EXPECT_EQ(summary["summary"]["failed"][1]["code"], "port_missing");
    // The summary line goes to standard error with --json too, the same as in the plain run.
    EXPECT_EQ(lines_of(r.err).back(), err_lines.back());

    // One port: no summary, as before.
    r = cli({"--json", "--port", a->link, "settings"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(lines_of(r.out).size(), 1U);
    EXPECT_EQ(r.err, "");
}

// ---- exit statuses and messages -------------------------------------------------------

struct ErrorCase {
    // Becomes part of the test's name, so it may hold letters, digits and underscores, and must
    // differ from row to row.
    const char* name;
    std::vector<std::string> sim;      // simulator options; empty name: no simulator
    std::vector<std::string> control;  // commands on the simulator's stdin first
    std::vector<std::string> args;     // after --port DEVICE
    int exit_code;
    const char* err;  // regex; DEV stands for the device
};

// Uses the plain fixture without on(), because the arguments come from the table row and are put
// together in the test.
class CliErrors : public clitest::SimFixture, public ::testing::WithParamInterface<ErrorCase> {};

// Starts the row's simulator, brings it into the wanted state, runs one command and compares the
// status and all of standard error.
TEST_P(CliErrors, ExitStatusAndMessage) {
    const ErrorCase& c = GetParam();
    Sim* s = add_sim(c.sim);
    ASSERT_NE(s, nullptr);
    // Sent before the tool starts, so that the sensor is in Modbus mode, or has the odd counts, by
    // the time the command reaches it.
    for (const std::string& command : c.control) s->tell(command);
    std::vector<std::string> args{"--port", s->link};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = cli(args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    std::string pattern = c.err;
    // Puts the device's path in for each DEV, with its dots escaped. The search starts from the
    // front again each time, so the path itself must not contain "DEV" in capitals, or the loop
    // would not end.
    for (auto at = pattern.find("DEV"); at != std::string::npos; at = pattern.find("DEV")) {
        pattern.replace(at, 3, std::regex_replace(s->link, std::regex("[.]"), "\\."));
    }
    EXPECT_TRUE(std::regex_match(r.err, std::regex(pattern))) << r.err;
}

// Status 1 stands for no usable reply: silence, noise, a wrong check value or a cut frame. Status
// 3 stands for a sensor that answered, but with a refusal or a value that is not accepted. The row
// error_reply expects 3 with nothing on standard error. The pattern of too_long ends in + because
// settings asks for several values, and each may bring the message. In bad_check_value the read
// for the backup fails first, so the IDN is never sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliErrors,
    ::testing::Values(
        ErrorCase{"silent",
                  {"--fault", "silent"},
                  {},
                  {"settings"},
                  1,
                  "solvanti-cli: no reply from DEV within 2\\.0 s\n"},
        ErrorCase{"only_noise",
                  {"--fault", "endless_noise"},
                  {},
                  {"measure"},
                  1,
                  "solvanti-cli: no reply from DEV within 2\\.0 s \\(only noise on the line\\)\n"},
        ErrorCase{"bad_check_value",
                  {"--fault", "bad_check_value"},
                  {},
                  {"set-idn", "X"},
                  1,
                  "solvanti-cli: reply check value wrong \\(from DEV\\); no backup of the IDN "
                  "could be taken, so nothing was programmed\n"},
        ErrorCase{"cut_short",
                  {"--fault", "truncated_frame"},
                  {},
                  {"curve-get"},
                  1,
                  "solvanti-cli: reply from DEV cut short after [0-9]+ of [0-9]+ bytes\n"},
        ErrorCase{"too_long",
                  {"--fault", "oversized_length"},
                  {},
                  {"settings"},
                  1,
                  "(solvanti-cli: reply from DEV announces 1200 bytes, more than a reply can "
                  "hold \\(999\\)\n)+"},
        ErrorCase{"error_reply", {}, {}, {"zeta", "GetNothing!"}, 3, ""},
        ErrorCase{"counts_out_of_range",
                  {},
                  {"counts 99"},
                  {"to-zeta"},
                  3,
                  "solvanti-cli: sensor at DEV answers in the framed protocol, but its counts 99 "
                  "are out of range \\(100 to 50000\\)\n"},
        ErrorCase{"modbus_silent",
                  {},
                  {},
                  {"modbus", "counts"},
                  1,
                  "solvanti-cli: no reply from DEV within 2\\.0 s \\(is the sensor in Modbus "
                  "mode, at this slave address\\?\\)\n"},
        ErrorCase{"modbus_exception",
                  {"--fault", "exception_response"},
                  {"mode modbus"},
                  {"modbus", "temperature"},
                  3,
                  "solvanti-cli: Modbus exception 4: server device failure from DEV\n"},
        ErrorCase{"modbus_bad_crc",
                  {"--fault", "bad_check_value"},
                  {"mode modbus"},
                  {"modbus", "water"},
                  1,
                  "solvanti-cli: reply CRC wrong \\(from DEV\\)\n"},
        ErrorCase{"switch_unconfirmed",
                  {"--fault", "exception_response"},
                  {},
                  {"to-modbus"},
                  3,
                  "solvanti-cli: switch to Modbus not confirmed: Modbus exception 4: server device "
                  "failure from DEV\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Without backup and read-back the answer to SetCPs! is the one sign of success. An "ERROR" still
// has to end the run with 3, so --unguarded does not mean unchecked.
TEST_F(CliOps, CurveTheSensorRefusesExitsThree) {
    Sim* s = add_sim({"--fault", "refuses_curve"});
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "curve.txt").string();
    std::ofstream(file) << "Line 1:100;5.5\r\n";
    const auto r = on(*s, {"--json", "curve-set", "--unguarded", file});
    EXPECT_EQ(r.exit_code, 3);
    const json j = parse_line(r.out);
    EXPECT_EQ(j["ok"], false);
    // The code is not_confirmed here, while profile-apply reports the same answer of the sensor as
    // refused.
    EXPECT_EQ(j["error"]["code"], "not_confirmed");
    EXPECT_EQ(j["error"]["message"],
              "sensor at " + s->link + " did not confirm the curve: it answered \"ERROR\"");
}

// A file may hold what the table would never take: what the sensor would refuse is refused
// before the port is opened.
TEST_F(CliOps, CurveValuesTheSensorDoesNotTakeAreNotSent) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string file = (dir_ / "curve.txt").string();
    // One row for each rule: 70000 is above 65535, "abc" is no number, and 1.005 is in range but
    // has three decimals.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"70000", "5.5"}, {"100", "abc"}, {"100", "1.005"}};
    for (const auto& [counts, water] : cases) {
        // The first row of the file is good, so the message has to find the bad one and name row
        // 2. The temporary stream is closed at the end of the statement, before the tool runs.
        std::ofstream(file) << "Line 1:0;0\r\nLine 2:" << counts << ";" << water << "\r\n";
        const auto r = on(*s, {"--trace", "curve-set", "--unguarded", file});
        EXPECT_EQ(r.exit_code, 2) << counts;
        // Compared as a whole with --trace on: a command sent to the sensor would show up here as
        // a TX line.
        EXPECT_EQ(r.err, "solvanti-cli: calibration file " + file + ": Table row 2 (" + counts +
                             " / " + water +
                             ") holds a value the sensor does not take! Counts must be 0 to "
                             "65535, the water content 0 to 655.35 with at most two decimals!\n");
    }
}

// Needs no simulator, as no port here can be opened as a sensor. Each way of naming a port is
// tried, and the message has to say where the tool looked.
TEST(CliPorts, MissingOrForbiddenPortsAreNamed) {
    // The process id in the name keeps test programs that run at the same time out of each other's
    // folder.
    const std::string dir =
        clitest::fs::temp_directory_path() / ("solvanti-cli-ports-" + std::to_string(getpid()));
    clitest::fs::create_directories(dir);
    // `env` holds the variables for the run. In `err`, DEV stands for the missing path, and "..."
    // at the end means that the text goes on in a way that depends on the machine.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* err;
        const char* code;
    };
    const std::string missing = dir + "/ttyUSB9";
    // Names are brought into one spelling before they are reported: "\\.\COM09999" becomes COM9999
    // and "com7" becomes COM7, which is also how the variable SOLVANTI_COM7 is found. /dev/null
    // exists but is no serial port, so its code is port_not_opened and not port_missing.
    const std::vector<Case> cases = {
        {{"--port", missing, "settings"},
         {},
         "port DEV could not be opened: no such device",
         "port_missing"},
        {{"--port", "COM3", "measure"},
         {"SOLVANTI_COM3=" + missing},
         "port COM3 (DEV) could not be opened: no such device (SOLVANTI_COM3 names DEV)",
         "port_missing"},
        // Spelt as on Windows; where the number was looked for depends on this machine's
        // serial ports, so the words end at "...".
        {{"--port", "\\\\.\\COM09999", "to-zeta"},
         {},
         "port COM9999 could not be opened: no such port (SOLVANTI_COM9999 is not set, and the "
         "port list has ...",
         "port_missing"},
        {{"--port", "com7", "settings"},
         {"SOLVANTI_COM7=" + missing},
         "port COM7 (DEV) could not be opened: no such device (SOLVANTI_COM7 names DEV)",
         "port_missing"},
        {{"--port", "usb:0042XYZ", "settings"},
         {},
         "port usb:0042XYZ could not be opened: no adapter with USB serial number 0042XYZ is "
         "connected",
         "port_missing"},
        {{"--port", "/dev/null", "settings"},
         {},
         "port /dev/null could not be opened: not a "
         "serial port",
         "port_not_opened"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{clitest::cli_path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::string message = c.err;
        for (auto at = message.find("DEV"); at != std::string::npos; at = message.find("DEV")) {
            message.replace(at, 3, missing);
        }
        // The mark is cut off again, so that `message` is just the fixed beginning. The end is
        // then checked apart, for the closing bracket and a single line feed.
        const bool open_end = message.ends_with("...");
        if (open_end) message.resize(message.size() - 3);
        auto r = testproc::run(args, c.env, clitest::kRunLimit_s);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        if (open_end) {
            EXPECT_TRUE(r.err.starts_with("solvanti-cli: " + message)) << r.err;
            EXPECT_TRUE(r.err.ends_with(")\n")) << r.err;
        } else {
            EXPECT_EQ(r.err, "solvanti-cli: " + message + "\n");
        }
        // Position 1, directly after the program's path, since args holds the whole command line
        // here and not just the arguments.
        args.insert(args.begin() + 1, "--json");
        r = testproc::run(args, c.env, clitest::kRunLimit_s);
        const json j = parse_line(r.out);
        EXPECT_EQ(j["error"]["code"], c.code);
        // The text is the same as on standard error but without "solvanti-cli: " in front. value()
        // gives an empty string if there is no message, so the comparison fails instead of
        // throwing.
        const std::string said = j["error"].value("message", "");
        EXPECT_TRUE(open_end ? said.starts_with(message) : said == message) << said;
    }
    // The overload with error_code does not throw, so a folder that cannot be removed does not
    // turn into a test failure.
    std::error_code ec;
    clitest::fs::remove_all(dir, ec);
}

// Makes a device that exists but may not be opened. How that is done depends on who runs the test,
// since permissions do not stop root.
TEST_F(CliOps, PermissionDeniedTellsTheRemedy) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    // Follows the link to the device itself. The tool is given this path, so the message is
    // expected to name it and not the link.
    const std::string device = clitest::fs::canonical(s->link).string();
    std::vector<std::string> args{clitest::cli_path(), "--port", device, "settings"};
    if (geteuid() == 0) {
        // Root opens anything: the tool runs as nobody instead, on the simulator's pty that
        // only root may open.
        if (!testproc::on_path("setpriv")) GTEST_SKIP() << "setpriv is not installed";
        chmod(device.c_str(), 0600);
        // setpriv gives up user, group and additional groups before it starts the tool; 65534 is
        // the usual number of the user nobody. "--" ends its own options, so --port goes to the
        // tool.
        args.insert(args.begin(),
                    {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
        // After the insertion args[0] is the bare word "setpriv", which is replaced by the full
        // path.
        args[0] = "/usr/bin/setpriv";
    } else {
        // Mode 0 takes the right to open the device from its owner too, which is enough for a user
        // who is not root.
        chmod(device.c_str(), 0);
    }
    const auto r = testproc::run(args, {}, clitest::kRunLimit_s);
    // 126 and 127 are the usual statuses for a program that cannot be started or found. The
    // capital P matters: system tools write "Permission denied", while the tool's own message has
    // a small p and so does not lead to a skip.
    if (r.exit_code == 126 || r.exit_code == 127 ||
        r.err.find("Permission denied") != std::string::npos) {
        GTEST_SKIP() << "the tool cannot be run as another user here: " << r.err;
    }
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "solvanti-cli: port " + device +
                         " could not be opened: permission denied (add yourself to the dialout "
                         "group)\n");
}

// Bad arguments are told by status 2, which separates a mistake in the call from a port or a
// sensor that failed.
TEST(CliUsage, BadArgumentsExitTwoAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        const char* reason;
    };
    // Many rows sit just past a limit: 93 characters where 92 fit, seven hex digits for an address
    // of six, Modbus address 248, slave 0. "3,COM3" shows that two spellings of a port count as
    // one. An empty entry is named by its place: in "3,," style lists such as "3,,4" it is entry
    // 2. Some reasons are only a part of the message.
    const std::vector<Case> cases = {
        {{"settings"}, "no --port given"},
        {{"--port", "3"}, "no command given"},
        {{"--port", "3", "measure", "--count", "0"}, "--count: Value 0 not in range"},
        {{"--port", "3", "calibrate"}, "unknown command: calibrate"},
        {{"--port", "3", "settings", "now"}, "unexpected argument: now"},
        {{"--port", "3", "settings", "--fast"}, "unknown option: --fast"},
        {{"--port", "3x", "settings"}, "bad port: 3x"},
        {{"--port", "0", "settings"}, "bad port number: 0"},
        {{"--port", "3,COM3", "settings"}, "port COM3 is given twice"},
        // A list names the entry that is wrong, and never takes the next word for a port.
        {{"--port", ",,,,", "--json", "settings"}, "bad --port \",,,,\": entry 1 is empty"},
        {{"--port", "3,,4", "settings"}, "bad --port \"3,,4\": entry 2 is empty"},
        {{"--port", "3,", "settings"}, "bad --port \"3,\": entry 2 is empty"},
        {{"--port", "", "settings"}, "bad --port \"\": entry 1 is empty"},
        {{"--port", "3,x!", "settings"}, "bad port: x!"},
        {{"--port", "3", "--port", "4,3", "settings"}, "port 3 is given twice"},
        {{"--port", "3", "--json", "--csv", "measure"}, "--json and --csv exclude each other"},
        {{"--port", "3", "--csv", "settings"}, "--csv is for measure and log"},
        {{"--port", "3", "set-idn", std::string(93, 'x')}, "IDN longer than 92 characters"},
        {{"--port", "3", "set-address", "1000000"}, "bad Zeta address: 1000000"},
        {{"--port", "3", "set-family", "12G"}, "bad family id: 12G"},
        {{"--port", "3", "modbus-address", "248"}, "bad Modbus address: 248"},
        {{"--port", "3", "modbus", "counts", "--slave", "0"},
         "bad --slave: bad slave list \"0\": slave addresses are 1 to 255"},
        {{"--port", "3", "log"}, "--every is required"},
        {{"--port", "3", "log", "--every", "-1"}, "bad --every: -1"},
        {{"--port", "3", "log", "--every", "0.1"},
         "bad --every: 0.1 (log reads three values a row, each after a pause of 0.1 s, and a row "
         "takes about 0.45 s: 0.5 or more)"},
        {{"--port", "3", "log", "--every", "1", "--for", "1x"}, "bad --for: 1x"},
        {{"--port", "3", "log", "--every", "1", "--count", "2", "--for", "5"}, "excludes"},
        {{"--port", "3,4", "log", "--every", "1", "--out", "f.csv"}, "log --out takes one --port"},
        {{"--port", "3,4", "zeta", "GetIDN!"}, "zeta takes one --port"},
        {{"--port", "3", "curve-set", "/nonexistent/curve.txt"},
         "calibration file /nonexistent/curve.txt could not be opened for reading"},
        {{"--port", "3,4", "profile-save", "p.json"}, "profile-save takes one --port"},
        {{"--port", "3", "profile-apply"}, "FILE is required"},
        {{"--port", "3", "settings", "--unguarded"}, "unknown option: --unguarded"},
        {{"--port", "3", "profile-apply", "/nonexistent/p.json"},
         "profile /nonexistent/p.json is not a usable sensor profile: it cannot be read; "
         "nothing was sent"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{clitest::cli_path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // COM3 and COM4 are given paths, so the ports have a meaning and the fault in the
        // arguments is what remains to be reported. Status 2 instead of 1 shows that the check
        // comes before the port is opened.
        const auto r = testproc::run(args, {"SOLVANTI_COM3=/nonexistent", "SOLVANTI_COM4=/x"},
                                     clitest::kRunLimit_s);
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(r.exit_code, 2) << r.err;
        // Standard output stays empty even in the row that has --json: a faulty call gives no
        // record.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("solvanti-cli: ", 0), 0U) << r.err;
        // Searched for anywhere in the text, because the reasons in the table need not be the full
        // message.
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
}

// The curve is guarded here, yet it is refused for its content and not for a missing backup. What
// the sensor holds at the end shows that it was left alone.
TEST_F(CliOps, CurveFilesTheChecksRefuseSendNothing) {
    Sim* s = add_sim({"--verbose"});
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* content;
        const char* reason;
    };
    // The first curve falls from 200 to 100. The other two have no point at all: one line has both
    // values empty, the other lacks the semicolon and so does not count as a point.
    const std::vector<Case> cases = {
        {"Line 1:200;5.0\r\nLine 2:100;4.0\r\n",
         "Counts in left table column must be sorted in ascending order!"},
        {"Line 1:;\r\n", "There are no valid points entered in the calibration curve table!"},
        {"Line 1:100\r\n", "There are no valid points entered in the calibration curve table!"},
    };
    const std::string file = (dir_ / "curve.txt").string();
    for (const Case& c : cases) {
        // trunc and a new stream for each row, so that nothing of a longer curve before it stays
        // in the file.
        std::ofstream(file, std::ios::trunc) << c.content;
        const auto r = on(*s, {"curve-set", file});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    }
    // The refused curves never reached the sensor: it still has its own.
    const auto r = on(*s, {"curve-get"});
    // The simulator starts with 15 points and the longest curve above has two, so the count is
    // enough to show that none was programmed.
    EXPECT_EQ(lines_of(r.out).size(), 15U);
}

// The help text, the man page and the bash completion are written apart from each other. One list
// of commands and one of options are held against them, so a new command or option has to be added
// to these lists to be covered.
TEST(CliHelp, HelpVersionManPageAndCompletionAgree) {
    auto r = testproc::run({clitest::cli_path(), "--help"}, {}, clitest::kRunLimit_s);
    EXPECT_EQ(r.exit_code, 0);
    const std::string help = r.out;
    const std::vector<std::string> commands = {"scan",          "settings",    "measure",
                                               "set-idn",       "set-address", "set-family",
                                               "curve-get",     "curve-set",   "log",
                                               "to-modbus",     "to-zeta",     "modbus-address",
                                               "zeta",          "modbus",      "profile-save",
                                               "profile-apply", "bus-scan",    "modbus-commission",
                                               "verify",        "restore"};
    const std::vector<std::string> options = {
        "--port",      "--json",         "--csv",     "--trace",        "--help",   "--version",
        "--count",     "--every",        "--for",     "--out",          "--slave",  "--no-reply",
        "--unguarded", "--no-rollback",  "--slaves",  "--timeout",      "--modbus", "--force",
        "--first",     "--keep-address", "--address", "--other-sensor", "--retry"};
    // The two spaces in front and one behind make the word stand alone: without them "zeta" would
    // be found in "to-zeta".
    for (const auto& word : commands)
        EXPECT_NE(help.find("  " + word + " "), std::string::npos) << word;
    for (const auto& word : options) EXPECT_NE(help.find(word), std::string::npos) << word;
    // The four exit statuses, each in a column of its own; the spaces keep a digit inside another
    // number from matching.
    for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  "}) {
        EXPECT_NE(help.find(status), std::string::npos) << status;
    }
    EXPECT_NE(help.find("Examples:\n  solvanti-cli "), std::string::npos);

    r = testproc::run({clitest::cli_path(), "--version"}, {}, clitest::kRunLimit_s);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("solvanti-cli [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << r.out;

    // Set by the build, so the man page and the completion are read from the source tree and need
    // not be installed.
    const char* source = SOLVANTI_SOURCE_DIR;
    const std::string man = read_file(std::string(source) + "/man/solvanti-cli.1");
    for (const auto& word : commands) {
        // .B is the man macro for bold, which is how the page sets each command.
        EXPECT_NE(man.find(".B " + word), std::string::npos) << "man page lacks " << word;
    }
    for (const auto& word : options) {
        std::string escaped = word;
        // The man page writes a hyphen as "\-". The insertion moves the hyphen one place on, so
        // the search goes on at at + 2, behind it; from at it would find the same one again
        // without end. "--no-reply" becomes "\-\-no\-reply".
        for (auto at = escaped.find('-'); at != std::string::npos; at = escaped.find('-', at + 2)) {
            escaped.insert(at, "\\");
        }
        EXPECT_NE(man.find(escaped), std::string::npos) << "man page lacks " << word;
    }

    // Completion offers the commands, then the options of the command.
    const std::string completion = std::string(source) + "/man/solvanti-cli.bash-completion";
    // Does what bash does at a press of Tab: it sets the words typed and the index of the current
    // one, calls the function and prints its suggestions one per line. `words` is shell text, so
    // '' stands for an empty word, and `cword` counts from 0: in "solvanti-cli --port 3 ''" the
    // empty word is 3.
    auto complete = [&](const std::string& words, int cword) {
        const std::string script = "source '" + completion + "'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=" + std::to_string(cword) +
                                   "; _solvanti_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";
        return testproc::run({"/bin/bash", "-c", script}, {}, clitest::kRunLimit_s).out;
    };
    const std::string all = complete("solvanti-cli --port 3 ''", 3);
    for (const auto& word : commands) {
        // The line feed pins the end of the suggestion, so "modbus" is not satisfied by
        // "modbus-address" alone.
        EXPECT_NE(all.find(word + "\n"), std::string::npos) << "completion lacks " << word;
    }
    // Compared exactly, so the order is fixed too and no other command may slip in. The checks
    // with find are for places where further options may be offered.
    EXPECT_EQ(complete("solvanti-cli --port 3 set-", 3), "set-idn\nset-address\nset-family\n");
    EXPECT_NE(complete("solvanti-cli --port 3 log --", 4).find("--every\n"), std::string::npos);
    EXPECT_EQ(complete("solvanti-cli --port 3 profile-", 3), "profile-save\nprofile-apply\n");
    EXPECT_EQ(complete("solvanti-cli --port 3 bus-scan --s", 4), "--slaves\n");
    EXPECT_NE(complete("solvanti-cli --port 3 set-idn x --", 5).find("--unguarded\n"),
              std::string::npos);
    EXPECT_NE(complete("solvanti-cli --port 3 profile-apply f --", 5).find("--no-rollback\n"),
              std::string::npos);
    EXPECT_NE(complete("solvanti-cli --port 3 curve-set c.txt --un", 5).find("--unguarded\n"),
              std::string::npos);
    EXPECT_EQ(complete("solvanti-cli --port 3 restore b.json --o", 5), "--other-sensor\n");
    EXPECT_EQ(complete("solvanti-cli --port 1-20 profile-apply p.json --k", 5), "--keep-address\n");
    EXPECT_NE(complete("solvanti-cli --port 3 verify p.json --", 5).find("--address\n"),
              std::string::npos);
    // --port offers the COM numbers the environment names, beside the device paths.
    const std::string ports =
        testproc::run(
            {"/bin/bash", "-c",
             "export SOLVANTI_COM7=/dev/null SOLVANTI_COM12=/dev/null; source '" + completion +
                 "'; COMP_WORDS=(solvanti-cli --port ''); COMP_CWORD=2; _solvanti_cli; "
                 "printf '%s\\n' \"${COMPREPLY[@]}\""},
            {}, clitest::kRunLimit_s)
            .out;
    // The numbers are offered without "COM", as --port takes them.
    EXPECT_NE(ports.find("7\n"), std::string::npos) << ports;
    EXPECT_NE(ports.find("12\n"), std::string::npos) << ports;
    // and the forms for many ports: all, and a range up to the highest number.
    EXPECT_NE(ports.find("all\n"), std::string::npos) << ports;
    // The range ends at the highest number named in the environment, 12, and not at the number of
    // ports, which is two.
    EXPECT_NE(ports.find("1-12\n"), std::string::npos) << ports;
    // Examples for the forms a user would not guess. Each has to stand word for word in the help
    // text and, in the man page's spelling, there as well.
    for (const char* form :
         {"--port 1-20", "--port 3,5-9", "--port '/dev/ttyUSB*'", "--port all", "--port COM05",
          "--port /dev/ttyUSB0@7 modbus measure", "--port COM3 modbus-commission --first 11",
          "profile-save lab/", "curve-get lab/", "--retry 2", "--out lab/"}) {
        EXPECT_NE(help.find(form), std::string::npos) << "--help lacks the example " << form;
        std::string escaped = form;
        for (auto at = escaped.find('-'); at != std::string::npos; at = escaped.find('-', at + 2)) {
            escaped.insert(at, "\\");
        }
        // In the man page a straight quote is written \(aq. The replacement holds no quote, so the
        // search can go on from the same place.
        for (auto at = escaped.find('\''); at != std::string::npos; at = escaped.find('\'', at)) {
            escaped.replace(at, 1, "\\(aq");
        }
        EXPECT_NE(man.find(escaped), std::string::npos) << "man page lacks the example " << form;
    }
    // A number has been begun, so device paths, which do not start with 1, must no longer be
    // offered.
    EXPECT_EQ(complete("solvanti-cli --port 1", 2).find("/dev/"), std::string::npos);
    // The word after modbus is completed from that command's own words and not from the list of
    // commands, where "m" would also give "modbus".
    EXPECT_EQ(complete("solvanti-cli --port 3 modbus m", 4), "measure\n");
    EXPECT_EQ(complete("solvanti-cli --port 3 modbus-commission --f", 4), "--first\n");
}

}  // namespace
