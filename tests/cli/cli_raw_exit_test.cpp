// The raw commands' exit statuses, held together with what --help and the man page say of
// them: one table of situations, each with the exit status the code gives and the words both
// documents use for it under that status.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/cli_run.h"
#include "link/memory_link_fixture.h"
#include "support/frame_codec.h"

namespace {

// Runs of blanks and line breaks as one blank and capitals as small letters, so that wrapped
// lines and sentences compare as prose.
std::string prose(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// "Exit status:" of the help text: "  N  words..." and the lines indented below it.
std::map<int, std::string> help_statuses() {
    std::map<int, std::string> statuses;
    std::istringstream in(cli_usage());
    std::string line;
    bool inside = false;
    int code = -1;
    while (std::getline(in, line)) {
        if (line == "Exit status:") {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.empty() || line[0] != ' ') break;
        if (line.size() > 3 && line[2] >= '0' && line[2] <= '9' && line[3] == ' ') {
            code = line[2] - '0';
            line = line.substr(3);
        }
        if (code >= 0) statuses[code] = prose(statuses[code] + " " + line);
    }
    return statuses;
}

// ".SH EXIT STATUS" of the man page: ".TP", ".B N", then the text up to the next request.
std::map<int, std::string> man_statuses() {
    std::ifstream file(std::string(SOLVANTI_SOURCE_DIR) + "/man/solvanti-cli.1");
    std::map<int, std::string> statuses;
    std::string line;
    bool inside = false;
    int code = -1;
    while (std::getline(file, line)) {
        if (line.rfind(".SH", 0) == 0) {
            if (inside) break;
            inside = line == ".SH EXIT STATUS";
            continue;
        }
        if (!inside || line == ".TP") continue;
        if (line.rfind(".B ", 0) == 0) {
            code = std::stoi(line.substr(3));
            continue;
        }
        if (code >= 0) statuses[code] = prose(statuses[code] + " " + line);
    }
    return statuses;
}

class CliRawExit : public MemoryLinkTest {
  protected:
    int run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        std::vector<const char*> argv{"solvanti-cli", "--port", "7"};
        for (const auto& a : args) argv.push_back(a.c_str());
        return run_cli(static_cast<int>(argv.size()), argv.data(), out_, err_);
    }
    std::ostringstream out_, err_;
};

struct RawCase {
    const char* situation;
    std::vector<std::string> args;
    Bytes reply;                // the peer's answer to the whole request; empty: silence
    int exit_status;            // what the code gives
    const char* documented_as;  // the words under that status in --help and the man page
    std::string out;            // standard output
};

TEST_F(CliRawExit, CodeHelpAndManPageAgree) {
    const Bytes exception = testframes::with_modbus_crc({0x01, 0x83, 0x02});
    const std::vector<RawCase> cases = {
        {"a framed reply",
         {"zeta", "GetCounts!"},
         testframes::zeta_frame("812"),
         0,
         "every command succeeded",
         "812\n"},
        {"no reply", {"zeta", "GetCounts!"}, {}, 1, "no reply", ""},
        {"a reply that is no answer",
         {"zeta", "GetCounts!"},
         testframes::zeta_frame("Probe North 3"),
         1,
         "a reply that is no answer to its command",
         ""},
        {"the sensor's refusal",
         {"zeta", "GetIDN!"},
         testframes::zeta_frame("ERROR"),
         3,
         "an \"ERROR\" reply",
         "ERROR\n"},
        {"a Set echoed as sent",
         {"zeta", "SetFamily!0C"},
         testframes::zeta_frame("0C"),
         0,
         "every command succeeded",
         "0C\n"},
        {"a Set echo that differs",
         {"zeta", "SetFamily!0C"},
         testframes::zeta_frame("0D"),
         3,
         "an echo that differs from what was sent",
         "0D\n"},
        {"a register read",
         {"modbus", "read", "1", "3"},
         testframes::with_modbus_crc({0x01, 0x03, 0x02, 0x03, 0x2C}),
         0,
         "every command succeeded",
         "812\n"},
        {"a wrong CRC",
         {"modbus", "read", "1", "3"},
         {0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9},
         1,
         "a damaged reply",
         ""},
        {"a wrong byte count",
         {"modbus", "read", "1", "3"},
         testframes::with_modbus_crc({0x01, 0x03, 0x04, 0x7A, 0x69}),
         1,
         "a damaged reply",
         ""},
        {"an exception to a read",
         {"modbus", "read", "1", "3"},
         exception,
         3,
         "a Modbus exception",
         ""},
        {"an exception to a write",
         {"modbus", "write", "1", "4", "5"},
         testframes::with_modbus_crc({0x01, 0x86, 0x03}),
         3,
         "a Modbus exception",
         ""},
        {"a write echoed as sent",
         {"modbus", "write", "253", "4", "5"},
         testframes::with_modbus_crc({0xFD, 0x06, 0x00, 0x04, 0x00, 0x05}),
         0,
         "every command succeeded",
         "4 5\n"},
        {"a write echo that differs",
         {"modbus", "write", "253", "4", "5"},
         testframes::with_modbus_crc({0xFD, 0x06, 0x00, 0x04, 0x00, 0x08}),
         3,
         "an echo that differs from what was sent",
         "4 8\n"},
        {"a write-multiple confirmation that differs",
         {"modbus", "write-multiple", "253", "5", "1", "2"},
         testframes::with_modbus_crc({0xFD, 0x10, 0x00, 0x05, 0x00, 0x03}),
         3,
         "an echo that differs from what was sent",
         "5 3\n"},
    };
    const std::map<int, std::string> help = help_statuses();
    const std::map<int, std::string> man = man_statuses();
    ASSERT_EQ(help.size(), 4U);
    ASSERT_EQ(man.size(), 4U);
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.situation);
        peer_.set_responder([reply = c.reply](const Bytes& got) -> Bytes {
            // A whole framed request, or a whole Modbus one (8 bytes; function 16 longer).
            const bool framed = !got.empty() && got[0] == 0x81;
            const bool whole = framed ? got.size() >= 13 && got.size() == 13U + got[10]
                                      : got.size() == 8 || (got.size() > 6 && got[1] == 0x10 &&
                                                            got.size() == 9U + got[6]);
            return whole ? reply : Bytes{};
        });
        EXPECT_EQ(run(c.args), c.exit_status) << err_.str();
        EXPECT_EQ(out_.str(), c.out);
        EXPECT_NE(help.at(c.exit_status).find(prose(c.documented_as)), std::string::npos)
            << "--help, status " << c.exit_status << ": " << help.at(c.exit_status);
        EXPECT_NE(man.at(c.exit_status).find(prose(c.documented_as)), std::string::npos)
            << "man page, status " << c.exit_status << ": " << man.at(c.exit_status);
    }
}

}  // namespace
