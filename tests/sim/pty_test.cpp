// The real solvanti-sim on pseudo-terminals: what a tool opening the printed path sees.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sim/faults.h"
#include "sim_process.h"
#include "support/scratch_dir.h"

namespace solvanti::sim::test {
namespace {

namespace fs = std::filesystem;

// The length 00 0A covers the 10 characters of "GetCounts!", and 6E DA is the check value.
const Bytes kGetCounts =
    Hex("81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E DA");

// A folder of the test's own, removed with the object.
struct TempDir {
    // Must stay ahead of path: members are initialized in the order they are declared, and path is
    // read from scratch.
    testsupport::ScratchDir scratch{"solvanti-sim-test"};
    std::string path = scratch.string();
};

// Gives an empty string when the link is missing or is not a link, so a comparison fails without
// an exception. The target itself need not exist.
std::string LinkTarget(const std::string& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

// Runs a shell command, returning its standard output and exit code.
std::pair<std::string, int> RunShell(const std::string& command) {
    std::string out;
    // Only standard output is captured. Callers that want the error output add 2>&1 to the
    // command.
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {"", -1};
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // Waits for the shell to end. A shell killed by a signal has no exit code and gives -1, the
    // same as one that could not be started.
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(SimPty, FramedExchangeOnThePrintedPath) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--steady"}, false));
    TestPort port;
    ASSERT_TRUE(port.Open(sim.device())) << sim.device();
    ASSERT_TRUE(port.Write(kGetCounts));
    const Bytes reply = port.ReadZetaFrame();
    EXPECT_EQ(ZetaPayload(reply), "812");
    // Guards the indexing below, which needs at least two bytes. 13 is the size of a frame without
    // payload.
    ASSERT_GE(reply.size(), 13u);
    EXPECT_EQ(reply[reply.size() - 2] << 8 | reply.back(),
              ZetaCheckValue(Bytes(reply.begin(), reply.end() - 2)));
}

TEST(SimPty, LinkPointsAtTheDeviceAndGoesWhenStdinCloses) {
    TempDir dir;
    const std::string link = dir.path + "/sensor";
    // The target does not exist, so the link dangles. The simulator has to replace it instead of
    // stopping at the name in use.
    fs::create_symlink("/nonexistent/old-device", link);  // a stale link from an earlier run
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--link", link, "--steady"}, false));
    EXPECT_EQ(LinkTarget(link), sim.device());
    TestPort port;
    ASSERT_TRUE(port.Open(link));
    ASSERT_TRUE(port.Write(ZetaRequest("GetIDN!")));
    EXPECT_EQ(ZetaPayload(port.ReadZetaFrame()), "Solvanti SMS-1");
    port.Close();
    // The end of its standard input tells the simulator to finish in good order, with exit code 0
    // and the link removed.
    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
    // symlink_status looks at the link itself. Following it would report "not there" for a link
    // left behind, because its device is gone by now.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST(SimPty, LinkDoesNotReplaceAFile) {
    TempDir dir;
    const std::string file = dir.path + "/notes.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the simulator starts.
    std::ofstream(file) << "keep me\n";
    SimProcess sim;
    // No start and exit code 1: the name belongs to a regular file, which must keep its content.
    // Wrong options end with code 2 instead.
    EXPECT_FALSE(sim.start({"--link", file}, false));
    EXPECT_EQ(sim.wait_exit(), 1);
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me");
}

TEST(SimPty, DisconnectMidFrameRecreatesThePtyUnderTheLink) {
    TempDir dir;
    const std::string link = dir.path + "/sensor";
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--link", link, "--fault", "disconnect_mid_frame", "--steady"}, false));
    const std::string first = sim.device();
    TestPort port;
    ASSERT_TRUE(port.Open(link));
    ASSERT_TRUE(port.Write(ZetaRequest("GetIDN!")));
    // Asks for the whole reply, so that more than half of it would show up in the size.
    const Bytes half = port.Read(27, 3.0);
    EXPECT_EQ(half.size(), 13u);  // half of the 27-byte reply, then the line is gone
    // The simulator announces the new pseudo-terminal with another "device" line on its output.
    // Waiting for it makes sure that the link is looked at only after the change.
    const auto line = sim.read_line(5.0);
    ASSERT_TRUE(line.has_value());
    ASSERT_EQ(line->rfind("device /", 0), 0u) << *line;
    // Skips "device " with its blank, 7 characters, and keeps the path.
    const std::string second = line->substr(7);
    EXPECT_NE(second, first);
    EXPECT_EQ(LinkTarget(link), second);

    // The open port still belongs to the old pseudo-terminal. A tool has to open the link again to
    // reach the new one.
    port.Close();
    ASSERT_TRUE(port.Open(link));
    ASSERT_TRUE(port.Write(ZetaRequest("GetIDN!")));
    EXPECT_EQ(ZetaPayload(port.ReadZetaFrame()), "Solvanti SMS-1");  // one-shot: whole again
}

TEST(SimPty, RequestsWithWrongLineSettingsAreNotAnswered) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({}, false));
    struct Case {
        const char* what;
        speed_t speed;
        tcflag_t csize;
        bool echo;
    };
    // Each row differs from the settings that work in one point only, either the speed or the
    // echo.
    const Case cases[] = {
        {"19200 baud", B19200, CS8, false},
        {"4800 baud", B4800, CS8, false},
        {"echo on", B9600, CS8, true},
    };
    TestPort port;
    for (const Case& c : cases) {
        ASSERT_TRUE(port.Open(sim.device(), c.speed, c.csize, c.echo));
        ASSERT_TRUE(port.Write(kGetCounts));
        EXPECT_TRUE(port.Read(1, 0.5).empty()) << c.what;
    }
    // The same request with the default settings is answered, which shows that the silence above
    // came from the line settings. This simulator runs without --steady, so the test asks for some
    // payload and not for an exact value.
    ASSERT_TRUE(port.Open(sim.device()));
    ASSERT_TRUE(port.Write(kGetCounts));
    EXPECT_FALSE(ZetaPayload(port.ReadZetaFrame()).empty());
}

TEST(SimPty, ControlCommandsOnStdinTakeEffect) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--steady"}, false));
    TestPort port;
    ASSERT_TRUE(port.Open(sim.device()));

    // Waiting for the answer puts the fault in force before the request is written. Without that,
    // the two could overtake each other, as they arrive on different channels.
    EXPECT_EQ(sim.answer("fault silent"), "ok fault silent");
    ASSERT_TRUE(port.Write(kGetCounts));
    EXPECT_TRUE(port.Read(1, 0.5).empty());

    EXPECT_EQ(sim.answer("fault none"), "ok fault none");
    EXPECT_EQ(sim.answer("counts 4321"), "ok counts 4321");
    ASSERT_TRUE(port.Write(kGetCounts));
    EXPECT_EQ(ZetaPayload(port.ReadZetaFrame()), "4321");

    EXPECT_EQ(sim.answer("mode modbus"), "ok mode modbus");
    ASSERT_TRUE(port.Write(Hex("01 03 00 03 00 01 74 0A")));
    // 4321 is 10 E1 in hexadecimal. The value set while in framed mode carries over to the Modbus
    // register.
    EXPECT_EQ(ToHex(port.Read(7, 3.0)), ToHex(WithModbusCrc(Hex("01 03 02 10 E1"))));
    EXPECT_EQ(sim.answer("status"), "status mode=modbus fault=none slave=1 counts=4321");
    EXPECT_EQ(sim.answer("fault bogus"), "error unknown fault 'bogus'");
    EXPECT_EQ(sim.answer("quit"), "ok quit");
    EXPECT_EQ(sim.wait_exit(), 0);
}

TEST(SimPty, HelpAndBadOptions) {
    const auto [help, code] = RunShell(SimBinary() + " --help");
    EXPECT_EQ(code, 0);
    // Goes through the fault table itself, so a fault added there but missing from the help text
    // fails here.
    for (const FaultInfo& f : kFaults)
        EXPECT_NE(help.find(std::string(f.name)), std::string::npos) << f.name;
    for (const char* option : {"--link", "--device", "--pace", "--fault", "--steady", "--seed"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // Input comes from /dev/null, so a simulator that wrongly accepted the option would see the
    // end of its input and not keep the test waiting.
    EXPECT_EQ(RunShell(SimBinary() + " --fault nonsense 2>/dev/null </dev/null").second, 2);
    EXPECT_EQ(RunShell(SimBinary() + " --frobnicate 2>/dev/null </dev/null").second, 2);
}

// mbpoll (libmodbus) is a Modbus master nobody here wrote.
class SimMbpoll : public ::testing::Test {
  protected:
    // Skips the test where mbpoll is not installed. Otherwise it brings a simulator into Modbus
    // mode and waits for the confirmation, as mbpoll would get no answer in framed mode.
    void SetUp() override {
        if (RunShell("command -v mbpoll >/dev/null 2>&1").second != 0)
            GTEST_SKIP() << "mbpoll not installed";
        ASSERT_TRUE(sim.start({"--steady"}, false));
        ASSERT_EQ(sim.answer("mode modbus"), "ok mode modbus");
    }
    // mbpoll counts registers from 1.
    std::pair<std::string, int> Mbpoll(int slave, int reg0, const std::string& write = "") {
        // For register 3 this asks for -r 4. A read adds -c 1, while a write puts its value after
        // the device instead. The time limit of 20 s keeps a hanging mbpoll from blocking the run,
        // and error output is merged in because the tests search it for messages.
        return RunShell("timeout 20 mbpoll -m rtu -a " + std::to_string(slave) +
                        " -b 9600 -P even -t 4 -r " + std::to_string(reg0 + 1) +
                        (write.empty() ? " -c 1" : "") + " -1 -o 2 " + sim.device() + " " + write +
                        " 2>&1");
    }
    // Reads one register and picks its value out of mbpoll's text, for example 812 from the line
    // starting with "[4]:" for register 3.
    std::optional<long> Value(int slave, int reg0) {
        const auto [out, code] = Mbpoll(slave, reg0);
        // mbpoll prints "[ref]: \tvalue".
        const std::string tag = "[" + std::to_string(reg0 + 1) + "]:";
        const std::size_t at = out.find(tag);
        char* end = nullptr;
        const long value =
            at == std::string::npos ? 0 : std::strtol(out.c_str() + at + tag.size(), &end, 10);
        // When the tag is missing, strtol was never called and end is still null, so that case is
        // tested before the pointers. An end equal to the start means that no digits followed the
        // tag.
        if (code != 0 || at == std::string::npos || end == out.c_str() + at + tag.size()) {
            ADD_FAILURE() << "mbpoll said: " << out;
            // The failure above does not stop the test. The empty result then differs from
            // whatever number the caller expects.
            return std::nullopt;
        }
        return value;
    }
    // Belongs to the fixture, so each test has its own process and starts with slave address 1.
    SimProcess sim;
};

TEST_F(SimMbpoll, ReadsTemperatureWaterContentAndCounts) {
    EXPECT_EQ(Value(1, 0), 12150);  // (21.50 + 100) x 100
    EXPECT_EQ(Value(1, 1), 666);    // 6.66 %
    EXPECT_EQ(Value(1, 3), 812);
    EXPECT_EQ(Value(1, 2), 0);  // unused, read as 0
    // Register 4 can be written at the service address but not read. The exception code 02 appears
    // in mbpoll's output as this message.
    const auto [out, code] = Mbpoll(1, 4);
    EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;
}

// libmodbus refuses slave addresses above 247, so mbpoll cannot reach the service address 253;
// at the sensor's own address the slave address is not writable.
TEST_F(SimMbpoll, CannotChangeTheSlaveAddressAtItsOwnAddress) {
    const auto [out, code] = Mbpoll(1, 4, "7");
    EXPECT_NE(out.find("Illegal data address"), std::string::npos) << out;
    // Asks the simulator itself, because a refusal on the line does not prove that the address was
    // left alone.
    EXPECT_EQ(sim.answer("status"), "status mode=modbus fault=none slave=1 counts=812");
}

}  // namespace
}  // namespace solvanti::sim::test

namespace solvanti::sim::test {
namespace {

// Several sensors from one simulator: each on its own device, with its own identity, Modbus
// address and mode, and each steered by "sensor N".
TEST(SimPty, SeveralSensorsEachOnItsOwnDevice) {
    SimProcess sim;
    ASSERT_TRUE(sim.start({"--steady", "--sensor", "serial=SV-A", "--sensor",
                           "serial=SV-B,mode=modbus,slave=9", "--sensor", "fault=silent"},
                          false));
    // Stops here if a device is missing, since the lines below index the list.
    ASSERT_EQ(sim.devices().size(), 3U);
    const std::optional<std::string> second = sim.devices()[1];
    const std::optional<std::string> third = sim.devices()[2];
    EXPECT_NE(sim.device(), *second);
    EXPECT_NE(*second, *third);

    TestPort a;
    ASSERT_TRUE(a.Open(sim.device()));
    ASSERT_TRUE(a.Write(ZetaRequest("GetSerialNumber!")));
    EXPECT_EQ(ZetaPayload(a.ReadZetaFrame()), "SV-A");

    TestPort b;
    ASSERT_TRUE(b.Open(*second));
    ASSERT_TRUE(b.Write(ZetaRequest("GetSerialNumber!")));
    EXPECT_TRUE(b.Read(1, 0.5).empty()) << "a sensor in Modbus mode ignores frames";
    // The frame before it was noise to this sensor. The half second spent reading gave the line
    // the silence that ends a telegram, so this request is received on its own.
    ASSERT_TRUE(b.Write(ModbusRequest(9, 3, 3, 1)));
    EXPECT_EQ(ToHex(b.Read(7, 3.0)), ToHex(WithModbusCrc(Hex("09 03 02 03 2C"))));

    TestPort c;
    ASSERT_TRUE(c.Open(*third));
    ASSERT_TRUE(c.Write(ZetaRequest("GetSerialNumber!")));
    EXPECT_TRUE(c.Read(1, 0.5).empty());

    // Control commands count sensors from 1, while devices() is indexed from 0. A command without
    // the prefix goes to the first sensor, as the plain status below shows.
    EXPECT_EQ(sim.answer("sensor 2 status"), "status mode=modbus fault=none slave=9 counts=812");
    EXPECT_EQ(sim.answer("sensor 3 mode modbus"), "ok mode modbus");
    EXPECT_EQ(sim.answer("sensor 3 status"), "status mode=modbus fault=silent slave=1 counts=812");
    EXPECT_EQ(sim.answer("status"), "status mode=zeta fault=none slave=1 counts=812");
    EXPECT_EQ(sim.answer("sensor 4 status"), "error no sensor of that number (1 to 3)");
    sim.close_stdin();
    EXPECT_EQ(sim.wait_exit(), 0);
}

// Computes the CRC again over all but the last two bytes and compares the whole telegram. The size
// is tested first, so an empty or very short read gives false and the iterators stay in range.
bool CrcRight(const Bytes& t) {
    return t.size() >= 3 && WithModbusCrc(Bytes(t.begin(), t.end() - 2)) == t;
}

// A shared bus: three sensors on one device, each answering its own address; 253 and 0 reach
// all of them, and at 253 every one answers at once.
TEST(SimPty, ABusOfSensorsSharesOneDevice) {
    SimProcess sim;
    // The list creates one sensor for each address in that order, so sensor 1 is at 3, sensor 2 at
    // 7 and sensor 3 at 11. They answer Modbus without a mode command.
    ASSERT_TRUE(sim.start({"--bus", "slaves=3,7,11"}));
    ASSERT_EQ(sim.devices().size(), 1U);
    TestPort port;
    ASSERT_TRUE(port.Open(sim.device()));

    // Four registers make 13 bytes: three of header, eight of data and the CRC. Register 3, the
    // counts, starts at byte 3 + 3 x 2 = 9.
    ASSERT_TRUE(port.Write(ModbusRequest(7, 3, 0, 4)));
    const Bytes seven = port.Read(13, 3.0);
    ASSERT_EQ(seven.size(), 13U) << ToHex(seven);
    EXPECT_EQ(ToHex(Bytes(seven.begin(), seven.begin() + 3)), "07 03 08");
    EXPECT_EQ(ToHex(Bytes(seven.begin() + 9, seven.begin() + 11)), "03 2C") << "counts 812";
    EXPECT_TRUE(CrcRight(seven)) << ToHex(seven);

    ASSERT_TRUE(port.Write(ModbusRequest(5, 3, 3, 1)));
    EXPECT_TRUE(port.Read(1, 0.3).empty()) << "nobody is at 5";

    // The three answer the read at 253 at once: what arrives is not a reply.
    const Bytes clean = WithModbusCrc(Hex("FD 03 02 03 2C"));
    ASSERT_TRUE(port.Write(ModbusRequest(253, 3, 3, 1)));
    // The length of the collided bytes is not fixed, so this reads for half a second with room for
    // more than three replies of 7 bytes.
    const Bytes garbled = port.Read(64, 0.5);
    EXPECT_FALSE(garbled.empty());
    EXPECT_NE(garbled, clean);
    EXPECT_FALSE(CrcRight(garbled)) << ToHex(garbled);

    // An address change at 253 reaches every sensor: all three take 20, and their echoes
    // collide too.
    ASSERT_TRUE(port.Write(ModbusRequest(253, 6, 4, 20)));
    const Bytes echo = port.Read(64, 0.5);
    EXPECT_FALSE(echo.empty());
    EXPECT_FALSE(CrcRight(echo)) << ToHex(echo);
    // The garbled echoes confirm nothing, so each sensor's new address is read over the control
    // channel.
    for (const char* n : {"1", "2", "3"}) {
        EXPECT_EQ(sim.answer(std::string("sensor ") + n + " status"),
                  "status mode=modbus fault=none slave=20 counts=812");
    }
    ASSERT_TRUE(port.Write(ModbusRequest(3, 3, 3, 1)));
    EXPECT_TRUE(port.Read(1, 0.3).empty()) << "3 is gone";

    // A broadcast is carried out by all and answered by none.
    ASSERT_TRUE(port.Write(ModbusRequest(0, 6, 4, 30)));
    EXPECT_TRUE(port.Read(1, 0.3).empty());
    EXPECT_EQ(sim.answer("sensor 3 status"), "status mode=modbus fault=none slave=30 counts=812");
    EXPECT_EQ(sim.answer("sensor 4 status"), "error no sensor of that number (1 to 3)");

    // With two of them silent, the third answers at 253 alone: a clean reply.
    EXPECT_TRUE(sim.command("sensor 1 fault silent"));
    EXPECT_TRUE(sim.command("sensor 2 fault silent"));
    ASSERT_TRUE(port.Write(ModbusRequest(253, 3, 3, 1)));
    // The reply carries the address that was asked, FD, and not the sensor's own 30, so it equals
    // the clean telegram byte for byte.
    EXPECT_EQ(ToHex(port.Read(7, 3.0)), ToHex(clean));
}

TEST(SimPty, SensorDescriptionsRefuseGlobalLinkAndFault) {
    // Besides the global options, this covers an address above 247 and a bus with a single sensor.
    // Each list must be refused as a wrong option, with exit code 2 and no device started.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--sensor", "serial=X", "--link", "/tmp/solvanti-never"},
             {"--sensor", "serial=X", "--fault", "silent"},
             {"--sensor", "slave=300"},
             {"--bus", "slaves=3"},
             {"--bus", "slaves=3,7", "--link", "/tmp/solvanti-never"}}) {
        // A new process for each list, since the one before it has already ended.
        SimProcess sim;
        EXPECT_FALSE(sim.start(args, false));
        EXPECT_EQ(sim.wait_exit(), 2);
    }
}

}  // namespace
}  // namespace solvanti::sim::test
