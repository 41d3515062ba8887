// COM numbers as the technician sees them: the identity an adapter keeps across a re-plug, how
// it is named in messages and in the picker, and environment ports among the listed ones.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/com_ports.h"
#include "platform/port_list.h"

namespace {

using solvanti::serial::ComPort;
using solvanti::serial::PortInfo;

TEST(AdapterIdentity, SerialNumberElseSocketElseDevice) {
    const struct {
        PortInfo info;
        std::string identity, name;
    } cases[] = {
        // Same model, two adapters: the USB serial number tells them apart wherever plugged.
        {{"/dev/ttyUSB3", "ttyUSB3", "FT232R USB UART", "FTDI", "0403:6001", "A10KQ3ZP",
          "/dev/serial/by-path/pci-0:2"},
         "usb:0403:6001:A10KQ3ZP",
         "FT232R USB UART (FTDI, serial A10KQ3ZP)"},
        // No serial number (most CH340s): the socket it is plugged into.
        {{"/dev/ttyUSB0", "ttyUSB0", "USB Serial", "QinHeng", "1a86:7523", "",
          "/dev/serial/by-path/pci-0:3"},
         "path:/dev/serial/by-path/pci-0:3",
         "USB Serial (QinHeng)"},
        // A built-in port: its device path.
        {{"/dev/ttyS0", "ttyS0", "", "", "", "", ""}, "device:/dev/ttyS0", "/dev/ttyS0"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(solvanti::serial::adapter_identity(c.info), c.identity) << c.info.location;
        EXPECT_EQ(solvanti::serial::adapter_name(c.info), c.name) << c.info.location;
    }
}

#ifndef _WIN32  // on Windows a port's number is its own COM number, not its place in the list
TEST(ComPortList, EnvironmentPortsTakeTheirNumberAndBeyond) {
    const std::vector<PortInfo> listed = {
        {"/dev/ttyUSB0", "ttyUSB0", "FT232R USB UART", "FTDI", "0403:6001", "A10KQ3ZP", ""},
        {"/dev/ttyS0", "ttyS0", "", "", "", "", ""}};
    solvanti::serial::set_port_lister([listed] { return listed; });
    setenv("SOLVANTI_COM2", "/tmp/solvanti-sensor", 1);
    setenv("SOLVANTI_COM12", "/dev/ttyUSB0", 1);  // leads to a listed adapter: described as it
    setenv("SOLVANTI_COMX", "/tmp/not-a-number", 1);
    const std::vector<ComPort> ports = solvanti::serial::list_com_ports(true);
    std::vector<std::string> entries;
    for (const ComPort& p : ports) entries.push_back(solvanti::serial::com_port_entry_text(p));
    EXPECT_EQ(entries, (std::vector<std::string>{
                           "COM 1: FT232R USB UART, FTDI, USB 0403:6001, A10KQ3ZP",
                           "COM 2: /tmp/solvanti-sensor",
                           "COM 12: FT232R USB UART, FTDI, USB 0403:6001, A10KQ3ZP",
                       }));
    EXPECT_EQ(solvanti::serial::com_port_of_identity(ports, "usb:0403:6001:A10KQ3ZP"), 1);
    EXPECT_EQ(solvanti::serial::com_port_of_identity(ports, "device:/dev/ttyS0"), 0)
        << "COM 2 is the environment's now: ttyS0 has no number";
    unsetenv("SOLVANTI_COM2");
    unsetenv("SOLVANTI_COM12");
    unsetenv("SOLVANTI_COMX");
    solvanti::serial::set_port_lister({});
}
#endif

}  // namespace
