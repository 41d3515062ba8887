// The port list: COM order, each port's identity, and the label text that names the device,
// with adapters presented through the lister seam.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port_list.h"
#include "platform/serial.h"

namespace {

namespace fs = std::filesystem;
using solvanti::serial::PortInfo;

// Every test gets a scratch folder for its device nodes and supplies the ports itself through the
// lister, so the expected COM numbers do not depend on the adapters of the machine.
class PortListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The random seed is the same for the whole run; it is the test's name that keeps the
        // folders of two tests apart.
        dir_ =
            fs::temp_directory_path() /
            ("solvanti-ports-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // A SOLVANTI_COM variable goes before the list, so one left over from the caller's shell
        // would change what these numbers mean.
        for (int n = 1; n <= 4; ++n) unsetenv_com(n);
    }
    void TearDown() override {
        // The empty function takes out the test's lister, which may hold a reference to a local of
        // the test body that has already returned.
        solvanti::serial::set_port_lister({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static void unsetenv_com(int n) {
        const std::string var = "SOLVANTI_COM" + std::to_string(n);
#ifdef _WIN32
        // On Windows an empty value removes the variable.
        _putenv_s(var.c_str(), "");
#else
        unsetenv(var.c_str());
#endif
    }
    // A stand-in device node: a file that exists where the adapter's node would be.
    std::string node(const std::string& name) {
        const fs::path p = dir_ / name;
        // The temporary stream closes at the end of the statement, so the node exists on disk
        // before its path is returned.
        std::ofstream(p).put('\n');
        return p.string();
    }
    void present(std::vector<PortInfo> ports) {
        // The lambda keeps its own copy, so callers may pass a temporary list.
        solvanti::serial::set_port_lister([ports] { return ports; });
    }
    fs::path dir_;
};

#ifndef _WIN32

TEST_F(PortListTest, UsbAdaptersComeFirstAndKeepTheirIdentity) {
    // The values stand in the order location, name, description, manufacturer, vid_pid,
    // serial_number, by_path.
    const PortInfo ftdi{node("ttyUSB1"),
                        "ttyUSB1",
                        "FT232R USB UART",
                        "FTDI",
                        "0403:6001",
                        "A10KQ3ZP",
                        "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"};
    const PortInfo cdc{node("ttyACM0"), "ttyACM0", "", "", "2341:0043", "", ""};
    const PortInfo builtin{node("ttyS0"), "ttyS0", "", "", "", "", ""};
    const PortInfo ch340{node("ttyUSB0"), "ttyUSB0", "USB Serial", "QinHeng", "1a86:7523", "", ""};
    // Presented out of order on purpose. By name alone ttyS0 would come before ttyUSB0; it is
    // expected last because it has no USB identity, and the other three follow by name.
    present({builtin, ftdi, cdc, ch340});

    const auto ports = solvanti::serial::list_ports(true);
    std::vector<std::string> names;
    for (const auto& p : ports) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyACM0", "ttyUSB0", "ttyUSB1", "ttyS0"}));
    // Stops the test before the indexing below can run past the end of a shorter list.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[2].manufacturer, "FTDI");
    EXPECT_EQ(ports[2].vid_pid, "0403:6001");
    EXPECT_EQ(ports[2].serial_number, "A10KQ3ZP");
    EXPECT_EQ(ports[2].by_path, ftdi.by_path);

    // The label and the exchanges name the same device for a number.
    const struct {
        int port;
        std::string device, label;
    } cases[] = {
        {1, cdc.location, cdc.location},  // nothing known to describe it with
        {2, ch340.location, ch340.location + " (USB Serial)"},
        {3, ftdi.location, ftdi.location + " (FT232R USB UART)"},
        {4, builtin.location, builtin.location},
        {5, "", "not present"},
    };
    // A COM number is the place in the sorted list, counted from 1: COM3 is ttyUSB1, the third
    // name above. COM5 lies past the four entries, so its device is empty.
    for (const auto& c : cases) {
        EXPECT_EQ(ComPortDevice(c.port), c.device) << "COM" << c.port;
        EXPECT_EQ(DescribeComPort(c.port), c.label) << "COM" << c.port;
    }
}

TEST_F(PortListTest, AnAdapterPluggedInIsFoundAtOnceAndOneUnpluggedIsNotPresent) {
    const PortInfo first{node("ttyUSB0"), "ttyUSB0", "first", "", "", "", ""};
    std::vector<PortInfo> plugged{first};
    // Captured by reference, so the push_back below changes what the next listing returns without
    // a new call to set_port_lister.
    solvanti::serial::set_port_lister([&plugged] { return plugged; });
    EXPECT_EQ(ComPortDevice(1), first.location);

    // The list made a moment ago is still fresh, but it does not reach COM2: listed again.
    const PortInfo second{node("ttyUSB1"), "ttyUSB1", "second", "", "", "", ""};
    plugged.push_back(second);
    EXPECT_EQ(DescribeComPort(2), second.location + " (second)");

    // Only the node goes; plugged still holds the port. The label must therefore notice the
    // missing file itself, and it still names the path.
    fs::remove(first.location);
    EXPECT_EQ(DescribeComPort(1), first.location + " (not present)");
}

TEST_F(PortListTest, TheEnvironmentOverridesTheListAndIsDescribedFromIt) {
    const PortInfo adapter{node("ttyUSB0"), "ttyUSB0", "FT232R USB UART", "", "", "", ""};
    present({adapter});
    // A link to a listed adapter is described as that adapter.
    const fs::path link = dir_ / "sensor";
    fs::create_symlink(adapter.location, link);
    setenv("SOLVANTI_COM4", link.c_str(), 1);
    // The device is the link as the variable gives it, not its target; only the description is
    // looked up through the link. COM4 is past the single listed port, so the variable alone can
    // supply it.
    EXPECT_EQ(ComPortDevice(4), link.string());
    EXPECT_EQ(DescribeComPort(4), link.string() + " (FT232R USB UART)");
    unsetenv_com(4);
}

#else

TEST_F(PortListTest, WindowsPortsInComNumberOrderAndDescribedByName) {
    // Sorting by text would put COM10 before COM3; the expected order compares the numbers.
    present({{"\\\\.\\COM10", "COM10", "Prolific USB-to-Serial", "Prolific", "067b:2303", "", ""},
             {"\\\\.\\COM3", "COM3", "USB Serial Port", "FTDI", "0403:6001", "A10KQ3ZP", ""},
             {"\\\\.\\COM1", "COM1", "Communications Port", "(Standard port types)", "", "", ""}});
    std::vector<std::string> names;
    for (const auto& p : solvanti::serial::list_ports(true)) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM3", "COM10"}));
    EXPECT_EQ(ComPortDevice(3), "\\\\.\\COM3");
    EXPECT_EQ(DescribeComPort(3), "\\\\.\\COM3 (USB Serial Port)");
    EXPECT_EQ(DescribeComPort(10), "\\\\.\\COM10 (Prolific USB-to-Serial)");
    // Here the number is part of the port's name, not a place in the list, so the unlisted COM7
    // still has a path, just no description. Zero names no port.
    EXPECT_EQ(DescribeComPort(7), "\\\\.\\COM7");
    EXPECT_EQ(DescribeComPort(0), "not present");
}

#endif

TEST(SystemPortListing, EveryListedPortIsNamedAsItIsOpened) {
    // This asks the real machine, without the fixture's lister, so the checks hold for whatever is
    // connected and the test passes with no ports at all.
    for (const PortInfo& p : solvanti::serial::system_port_listing()) {
#ifdef _WIN32
        EXPECT_TRUE(p.name.starts_with("COM")) << p.name;
        EXPECT_EQ(p.location, "\\\\.\\" + p.name);
#else
        EXPECT_TRUE(fs::exists(p.location)) << p.location;
        EXPECT_EQ(fs::path(p.location).filename().string(), p.name);
#endif
        if (!p.vid_pid.empty()) {
            // Four digits, a colon and four digits, as in 0403:6001.
            EXPECT_EQ(p.vid_pid.size(), 9u) << p.vid_pid;
        }
        std::printf("  %s: %s | %s | %s | %s | %s\n", p.name.c_str(), p.description.c_str(),
                    p.manufacturer.c_str(), p.vid_pid.c_str(), p.serial_number.c_str(),
                    p.by_path.c_str());
    }
}

}  // namespace
