// The connection controls through the real window: the port picker by name, the adapter
// remembered by identity across a re-plug, and what happens when it is gone. The adapters are
// presented through the port list's seam; one in-memory line stands behind every port.
#include <QComboBox>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app_controls.h"
#include "app/port_watch.h"
#include "harness/app_harness.h"
#include "link/protocol_mode.h"
#include "panel/panel_contract.h"
#include "platform/com_ports.h"
#include "platform/port_list.h"
#include "platform/serial.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

namespace fs = std::filesystem;
using solvanti::serial::PortInfo;

class Connection : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        dir_ = fs::temp_directory_path() /
               ("solvanti-connection-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        ftdi_ = {node("ttyUSB0"),
                 "ttyUSB0",
                 "FT232R USB UART",
                 "FTDI",
                 "0403:6001",
                 "A10KQ3ZP",
                 "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"};
        ch340_ = {node("ttyUSB1"),
                  "ttyUSB1",
                  "USB Serial",
                  "QinHeng",
                  "1a86:7523",
                  "",
                  "/dev/serial/by-path/pci-0000:00:14.0-usb-0:3:1.0-port0"};
        builtin_ = {node("ttyS0"), "ttyS0", "", "", "", "", ""};
        present({ftdi_, ch340_, builtin_});
        // "0C" fits every settings row: a text, a family id and a Zeta address alike.
        answer_zeta([](const std::string&) { return std::optional<std::string>("0C"); });
    }
    void TearDown() override {
        solvanti::serial::set_port_lister({});
        unsetenv("SOLVANTI_COM9");
        solvanti::serial::unpin_com_ports();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        AppHarness::TearDown();
    }
    std::string node(const std::string& name) {
        const fs::path p = dir_ / name;
        std::ofstream(p).put('\n');
        return p.string();
    }
    // Plugging: the next look of the watch sees this list.
    void present(std::vector<PortInfo> ports) {
        solvanti::serial::set_port_lister([ports] { return ports; });
        refresh_port_watch();
    }
    QComboBox* picker() {
        return qobject_cast<QComboBox*>(solvanti::ui::ControlWidget(MainPanel, PortPicker));
    }
    std::vector<std::string> picker_entries() {
        std::vector<std::string> out;
        for (int i = 0; i < picker()->count(); ++i)
            out.push_back(picker()->itemText(i).toStdString());
        return out;
    }
    int port() {
        int value = 0;
        GetCtrlVal(MainPanel, ComPortSelector, value);
        return value;
    }
    // The user picks the entry of COM `number` in the drop-down.
    void pick(int number) {
        const int index = picker()->findData(number);
        ASSERT_GE(index, 0) << "no entry for COM " << number;
        picker()->setCurrentIndex(index);
        emit picker()->activated(index);
    }
    // The user types a number into ComPortSelector.
    void type_port(int number) {
        auto* spin = solvanti::ui::ControlWidget(MainPanel, ComPortSelector);
        spin->setProperty("value", number);
    }

    fs::path dir_;
    PortInfo ftdi_, ch340_, builtin_;
};

TEST_F(Connection, ThePickerNamesEveryAdapterAndFollowsTheNumberBothWays) {
    setenv("SOLVANTI_COM9", (dir_ / "sensor").c_str(), 1);
    refresh_port_watch();
    EXPECT_EQ(picker_entries(), (std::vector<std::string>{
                                    "COM 1: FT232R USB UART, FTDI, USB 0403:6001, A10KQ3ZP",
                                    "COM 2: USB Serial, QinHeng, USB 1a86:7523",
                                    "COM 3: " + builtin_.location,
                                    "COM 9: " + (dir_ / "sensor").string(),
                                }));
    pick(2);
    EXPECT_EQ(port(), 2);
    EXPECT_EQ(text(MainPanel, ComPortDeviceLabel), ch340_.location + " (USB Serial)");
    type_port(3);
    EXPECT_EQ(picker()->currentText().toStdString(), "COM 3: " + builtin_.location);
    type_port(5);  // no device: no entry is selected, rather than a wrong one
    EXPECT_EQ(picker()->currentIndex(), -1);
}

TEST_F(Connection, AfterARePlugThatSwapsNumbersTheNumberFollowsTheAdapter) {
    pick(2);  // the CH340, known by its socket (it has no USB serial number)
    EXPECT_EQ(text(MainPanel, ComPortIdentity), "path:" + ch340_.by_path);
    // Both re-plugged: the CH340 now enumerates first.
    std::swap(ftdi_.location, ch340_.location);
    std::swap(ftdi_.name, ch340_.name);
    present({ftdi_, ch340_, builtin_});
    EXPECT_EQ(port(), 1);
    EXPECT_EQ(picker()->currentText().toStdString(), "COM 1: USB Serial, QinHeng, USB 1a86:7523");
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!");
}

TEST_F(Connection, TheRememberedAdapterGoneNothingIsSentToTheDeviceOnItsNumber) {
    pick(1);  // the FTDI
    // Unplugged; the CH340 takes COM 1.
    present({ch340_, builtin_});
    EXPECT_EQ(port(), 1);
    const std::string label = text(MainPanel, ComPortDeviceLabel);
    EXPECT_NE(label.find("FT232R USB UART (FTDI, serial A10KQ3ZP) is not connected"),
              std::string::npos)
        << label;
    line().clear_written();
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "Error!");
    EXPECT_TRUE(line().written().empty()) << harness::hex(line().written());
    EXPECT_TRUE(zeta_commands().empty());
    click(ModbusPage, ReadCountsButton);
    EXPECT_TRUE(line().written().empty()) << harness::hex(line().written());

    // Picking the port again means the CH340 now.
    pick(1);
    EXPECT_EQ(text(MainPanel, ComPortDeviceLabel), ch340_.location + " (USB Serial)");
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_FALSE(zeta_commands().empty());

    // Back again later: the number does not move to it, as the user chose the CH340.
    present({ftdi_, ch340_, builtin_});
    EXPECT_EQ(port(), 2);
}

TEST_F(Connection, TheAdapterIsRememberedAcrossARun) {
    pick(2);
    // As the saved state brings them back: the number and the adapter it stood for.
    const std::string identity = text(MainPanel, ComPortIdentity);
    set_value(MainPanel, ComPortSelector, 2);
    std::swap(ftdi_.location, ch340_.location);
    solvanti::serial::set_port_lister([this] { return std::vector<PortInfo>{ftdi_, ch340_}; });
    solvanti::serial::unpin_com_ports();
    start_port_watch();
    EXPECT_EQ(port(), 1);
    EXPECT_EQ(text(MainPanel, ComPortIdentity), identity);
}

TEST_F(Connection, ThePickerFollowsPluggingByItself) {
    PortInfo plugged{node("ttyACM0"), "ttyACM0", "Sensor cable", "Solvanti", "2e8a:000a", "S1", ""};
    solvanti::serial::set_port_lister([plugged, b = builtin_] {
        return std::vector<PortInfo>{plugged, b};
    });
    // No look from the test: the watch's own round must bring it (hang guard, not a timing).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    WaitWhileServicingCalls(
        [&] { return picker()->count() == 2 || std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(picker_entries(),
              (std::vector<std::string>{"COM 1: Sensor cable, Solvanti, USB 2e8a:000a, S1",
                                        "COM 2: " + builtin_.location}));
}

TEST_F(Connection, ThePickerFollowsALinkTheEnvironmentNamesByItself) {
    const fs::path link = dir_ / "sensor";
    fs::create_symlink(ftdi_.location, link);
    setenv("SOLVANTI_COM9", link.c_str(), 1);
    present({ftdi_, ch340_, builtin_});
    ASSERT_EQ(picker_entries().back(), "COM 9: FT232R USB UART, FTDI, USB 0403:6001, A10KQ3ZP");
    // The link goes (the sensor cable's simulator ended, say); no look from the test.
    fs::remove(link);
    const std::string gone = "COM 9: " + link.string();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    WaitWhileServicingCalls([&] {
        return picker_entries().back() == gone || std::chrono::steady_clock::now() > until;
    });
    EXPECT_EQ(picker_entries().back(), gone);
}

TEST_F(Connection, FindIsDimmedWhileLoggingRuns) {
    click(MeasurementPage, StartStopLoggingButton);
    EXPECT_TRUE(dimmed(MainPanel, FindSensorButton));
    click(MeasurementPage, StartStopLoggingButton);
    EXPECT_FALSE(dimmed(MainPanel, FindSensorButton));
}

// A sensor that speaks one protocol at a time and switches as the real one does.
class ModeShown : public Connection {
  protected:
    void SetUp() override {
        Connection::SetUp();
        reset_protocol_modes();
        pick(1);
        answer_zeta([this](const std::string& command) -> std::optional<std::string> {
            if (modbus_) return std::nullopt;
            if (command == "SwitchToModbus!") {
                modbus_ = true;
                return std::nullopt;
            }
            return command == "GetCounts!" ? "812" : "V1.03";
        });
        answer_modbus([this](const harness::Bytes& request) -> harness::Bytes {
            if (!modbus_) return {};
            if (request.size() == 13) {  // "ZETA" into registers 5 and 6
                modbus_ = false;
                return {};
            }
            return harness::modbus_read_response(request[0], 812);
        });
    }
    std::string mode() { return text(MainPanel, ProtocolModeDisplay); }
    std::string hint() { return text(MainPanel, ModeHintText); }
    bool modbus_ = false;
};

TEST_F(ModeShown, AfterEachSwitchAndAfterAFramedReadOfASensorInModbusMode) {
    EXPECT_EQ(mode(), "unknown");
    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(mode(), "Modbus");
    EXPECT_EQ(hint(), "");

    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(mode(), "Modbus");
    EXPECT_EQ(hint(), "The sensor was last seen in Modbus mode");
    // The Modbus operations are fine in this mode, and the hint goes with the next start.
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(hint(), "");

    click(ModbusPage, SwitchToZetaButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(mode(), "Zeta");
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(hint(), "The sensor was last seen in Zeta mode");
    // An answer in Modbus proves the mode again.
    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(mode(), "Modbus");
}

TEST_F(ModeShown, ASwitchWhoseTestGotNoAnswerLeavesTheModeUnknown) {
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(mode(), "Zeta");
    answer_modbus([](const harness::Bytes&) { return harness::Bytes{}; });
    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(mode(), "unknown");
    EXPECT_EQ(hint(), "");
}

TEST_F(ModeShown, ModesAreKeptPerAdapter) {
    click(ModbusPage, SwitchToModbusButton);
    EXPECT_EQ(mode(), "Modbus");
    pick(2);
    EXPECT_EQ(mode(), "unknown");
    pick(1);
    EXPECT_EQ(mode(), "Modbus");
}

}  // namespace
