// The port list from the kernel's own view, as a machine without a running udev daemon has
// it: a made-up sysfs and /dev with a USB adapter, a built-in UART, an empty 8250 slot, a
// virtual terminal, and a device that only a /dev/serial link shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port_list_linux.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using solvanti::serial::PortInfo;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

void link(const fs::path& at, const fs::path& target) {
    fs::create_directories(at.parent_path());
    fs::create_directory_symlink(target, at);
}

// A tty of the class folder: its device folder under devices/, the class entry a link to it,
// and its `device` link to the device it belongs to.
void tty(const fs::path& sys, const std::string& device_dir, const std::string& name,
         const std::string& type) {
    const fs::path dir = sys / "devices" / device_dir / "tty" / name;
    write(dir / "uevent", "MAJOR=4\nMINOR=64\nDEVNAME=" + name + "\n");
    if (!type.empty()) write(dir / "type", type + "\n");
    link(dir / "device", "../..");
    link(sys / "class" / "tty" / name, dir);
}

TEST(KernelPortListing, ListsTheTtysWithAUartOrAdapterBehindThemAndTheirUsbDetails) {
    testsupport::ScratchDir scratch("solvanti-kernel-ports");
    const fs::path sys = scratch.path() / "sys";
    const fs::path dev = scratch.path() / "dev";
    // An FTDI adapter: the USB device two folders above its serial port.
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-2";
    for (const auto& [file, text] :
         std::vector<std::pair<std::string, std::string>>{{"idVendor", "0403"},
                                                          {"idProduct", "6001"},
                                                          {"serial", "A10KQ3ZP"},
                                                          {"product", "FT232R USB UART"},
                                                          {"manufacturer", "FTDI"}})
        write(sys / "devices" / usb / file, text + "\n");
    tty(sys, usb + "/1-2:1.0/ttyUSB0", "ttyUSB0", "");
    link(sys / "devices" / usb / "1-2:1.0/ttyUSB0/driver", sys / "bus/usb-serial/drivers/ftdi_sio");
    // The built-in UART and an empty legacy slot of the 8250 driver.
    tty(sys, "pnp0/00:00", "ttyS0", "4");
    link(sys / "devices/pnp0/00:00/driver", sys / "bus/pnp/drivers/serial");
    tty(sys, "platform/serial8250", "ttyS1", "0");
    link(sys / "devices/platform/serial8250/driver", sys / "bus/platform/drivers/serial8250");
    // A virtual terminal: no device behind it.
    write(sys / "devices/virtual/tty/tty1/uevent", "DEVNAME=tty1\n");
    link(sys / "class/tty/tty1", sys / "devices/virtual/tty/tty1");
    for (const char* node : {"ttyUSB0", "ttyS0", "ttyS1", "tty1", "ttyACM3"}) write(dev / node, "");
    fs::create_directories(dev / "serial/by-path");
    fs::create_symlink("../../ttyUSB0", dev / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0");
    // A device the class folder does not show, only its by-id link.
    fs::create_directories(dev / "serial/by-id");
    fs::create_symlink("../../ttyACM3", dev / "serial/by-id/usb-Solvanti_Bridge-if00");

    std::vector<PortInfo> ports = solvanti::serial::kernel_port_listing(sys.string(), dev.string());
    std::sort(ports.begin(), ports.end(),
              [](const PortInfo& a, const PortInfo& b) { return a.name < b.name; });
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[0].name, "ttyACM3");
    EXPECT_EQ(ports[0].location, fs::canonical(dev / "ttyACM3").string());
    EXPECT_EQ(ports[1].name, "ttyS0");
    EXPECT_EQ(ports[1].location, (dev / "ttyS0").string());
    EXPECT_EQ(ports[1].vid_pid, "");
    EXPECT_EQ(ports[1].description, "");
    const PortInfo& ftdi = ports[2];
    EXPECT_EQ(ftdi.name, "ttyUSB0");
    EXPECT_EQ(ftdi.location, (dev / "ttyUSB0").string());
    EXPECT_EQ(ftdi.vid_pid, "0403:6001");
    EXPECT_EQ(ftdi.serial_number, "A10KQ3ZP");
    EXPECT_EQ(ftdi.description, "FT232R USB UART");
    EXPECT_EQ(ftdi.manufacturer, "FTDI");
    EXPECT_EQ(ftdi.by_path, (dev / "serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0").string());
}

TEST(KernelPortListing, NoSysfsAndNoLinksIsNoPortsAndNoError) {
    testsupport::ScratchDir scratch("solvanti-kernel-ports");
    EXPECT_TRUE(solvanti::serial::kernel_port_listing((scratch.path() / "sys").string(),
                                                      (scratch.path() / "dev").string())
                    .empty());
}

}  // namespace
