/*
 * Runs a table of control lines through ParseControlCommand and ApplyControlCommand against one
 * simulator and compares each answer, then reads the changed values back with framed commands. The
 * rows share that simulator and run in order: the status row reports the mode and counts set by
 * rows above it, and the refused values in between must leave them alone.
 */
#include "sim/control_commands.h"

#include <gtest/gtest.h>

#include "sim_test_util.h"

namespace solvanti::sim::test {
namespace {

TEST(SimControlCommands, AnswersAndEffects) {
    SimDriver d;
    const std::pair<const char*, const char*> cases[] = {
        {"fault late_reply", "ok fault late_reply"},
        {"  fault   none ", "ok fault none"},
        {"fault nonsense", "error unknown fault 'nonsense'"},
        {"fault", "error unknown command 'fault'"},
        {"mode modbus", "ok mode modbus"},
        {"mode rtu", "error mode must be zeta or modbus"},
        {"counts 3000", "ok counts 3000"},
        {"counts 65536", "error counts must be 0 to 65535"},
        {"counts 12x", "error counts must be 0 to 65535"},
        {"steady maybe", "error unknown command 'steady maybe'"},
        {"identity serial 5356ff00", "ok identity serial 5356ff00"},
        {"identity idn 41FF", "ok identity idn 41FF"},
        {"identity idn 4", "error identity needs 1 to 400 bytes in hexadecimal"},
        {"identity idn 4G", "error identity needs 1 to 400 bytes in hexadecimal"},
        {"identity name 41", "error unknown command 'identity name 41'"},
        {"status", "status mode=modbus fault=none slave=1 counts=3000"},
        {"", ""},
        {"quit", "ok quit"},
    };
    for (const auto& [line, answer] : cases) {
        EXPECT_EQ(ApplyControlCommand(ParseControlCommand(line), line, d.sim), answer) << line;
    }
    EXPECT_EQ(ParseControlCommand("quit").kind, ControlCommand::Kind::kQuit);
    // The table leaves the simulator in Modbus mode, where framed commands get no reply.
    d.sim.SetMode(Mode::kZeta);
    EXPECT_EQ(d.Command("GetCounts!"), "3000");
    // The length is given because the serial number ends in a zero byte, which would otherwise cut
    // the string short.
    EXPECT_EQ(d.Command("GetSerialNumber!"), std::string("SV\xFF\0", 4));
    EXPECT_EQ(d.Command("GetIDN!"), "A\xFF");
}

}  // namespace
}  // namespace solvanti::sim::test
