// The bus on the Modbus page: Scan bus lists the sensors that answer with their readings,
// choosing a row sets the sensor address, the address change writes to 253 only when exactly one
// sensor answers there and checks the new address, and the commissioning dialog addresses
// sensor after sensor.
#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "operations/fake_bus.h"
#include "operations/ops_fixture.h"
#include "panel/commission_dialog.h"
#include "platform/wait_hook.h"
#include "ui/ui_qt.h"

namespace {

using bustest::FakeBus;
using bustest::FakeSensor;
using bustest::measurement_request;
using harness::hex;
using opstest::Bytes;
using opstest::OpsTest;

// Shared setup for the tests: each fills the simulated bus, clicks a control on the Modbus page,
// then compares the table, status, log and recorded requests with what those sensors should have
// caused.
class Bus : public OpsTest {
  protected:
    void SetUp() override {
        OpsTest::SetUp();
        // The lambda looks at the bus member at the moment of each request, so a later bus.set()
        // changes who answers from the next request on. A test that needs odd replies installs its
        // own responder over this one and usually still falls back to bus.answer().
        answer_modbus([this](const Bytes& request) { return bus.answer(request); });
        // The tests expect exact row counts and row numbers starting at 1, so a row left in the
        // table would shift them.
        DeleteTableRows(ModbusPage, BusScanTable, 1, -1);
    }
    void TearDown() override {
        // The commissioning tests install responders that capture their local variables by
        // reference. Those locals are gone once the test body returns, so the responder must be
        // dropped here.
        SetCommissionResponder({});
        solvanti::platform::set_blocked_wait_hook(nullptr);
        OpsTest::TearDown();
    }
    int rows() {
        int n = 0;
        GetNumTableRows(ModbusPage, BusScanTable, n);
        return n;
    }
    // Reads one row as slave, counts, water content and temperature. Rows and columns of this
    // table API count from 1.
    std::vector<std::string> row(int r) {
        std::vector<std::string> texts;
        for (int column = 1; column <= 4; ++column) {
            texts.push_back(cell(ModbusPage, BusScanTable, column, r));
        }
        return texts;
    }
    int address_input() {
        int value = 0;
        GetCtrlVal(ModbusPage, ModbusAddressInput, value);
        return value;
    }
    // Whether any request wrote to the service address.
    bool wrote_to_253() {
        // 0xFD is 253 and 0x06 is the Modbus function that writes a single register, so a read at
        // 253 (function 0x03) does not count. The size test comes first to keep the two byte
        // accesses within a short request.
        for (const Bytes& r : modbus_requests()) {
            if (r.size() >= 2 && r[0] == 0xFD && r[1] == 0x06) return true;
        }
        return false;
    }

    FakeBus bus;
};

TEST_F(Bus, ScanListsExactlyTheSensorsThatAnswerWithTheirReadings) {
    // Each sensor is given as slave, raw temperature, raw water content and counts. The rows
    // expected below show the scaling: 12150 becomes (12150 - 10000) / 100 = 21.50, 9950 becomes
    // -0.50, and 2345 becomes 23.45. The counts 65535 check that the largest 16-bit value is shown
    // unsigned.
    bus.set({{3, 12150, 2345, 812}, {7, 9950, 5, 65535}, {11, 10000, 0, 0}});
    click(ModbusPage, BusScanButton);

    // One request of registers 0 to 3 per address, from 1 to 247 in order.
    const std::vector<Bytes> requests = modbus_requests();
    std::string asked;
    for (const Bytes& r : requests) asked += std::to_string(r[0]) + " ";
    // This has to be an ASSERT: the loop below indexes the list up to 246 and would run past the
    // end of a shorter one. The addresses collected in the string show on failure which slaves
    // were asked.
    ASSERT_EQ(requests.size(), 247u) << asked;
    for (int slave = 1; slave <= 247; ++slave) {
        ASSERT_EQ(hex(requests[slave - 1]), hex(measurement_request(slave))) << slave;
    }
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(row(1), (std::vector<std::string>{"3", "812", "23.45", "21.50"}));
    EXPECT_EQ(row(2), (std::vector<std::string>{"7", "65535", "0.05", "-0.50"}));
    EXPECT_EQ(row(3), (std::vector<std::string>{"11", "0", "0.00", "0.00"}));
    EXPECT_EQ(text(ModbusPage, BusScanStatus), "Scanned 1 to 247: found 3 sensors (3, 7, 11)");
    const std::string log = modbus_log();
    // rfind with position 0 can match only at the start, so a result of 0 means that the log
    // begins with this text.
    EXPECT_EQ(log.rfind("Scanning the bus on COM 1, slaves 1 to 247...\n\n", 0), 0u) << log;
    // The degree sign is written as its two UTF-8 bytes. The literal is split before the C because
    // C is a hex digit and would otherwise be taken as part of the \xB0 escape.
    EXPECT_NE(log.find("Slave 7: counts 65535, water content 0.05 %, temperature -0.50 \xC2\xB0"
                       "C\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_FALSE(dimmed(ModbusPage, BusScanButton));
    // The scan writes nothing, at 253 or anywhere.
    EXPECT_FALSE(wrote_to_253());
}

TEST_F(Bus, AnEmptyBusIsRedAndSaysSoAndANewScanForgetsTheOldRows) {
    // A row for slave 9, which does not answer in this test. If the scan merely appended to the
    // table, rows() would give 1 instead of 0.
    const std::string old_row[] = {"9", "1", "2", "3"};
    AppendTableRow(ModbusPage, BusScanTable, old_row, VAL_CENTER_CENTER_JUSTIFIED);
    click(ModbusPage, BusScanButton);
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(text(ModbusPage, BusScanStatus), "Scanned 1 to 247: no sensor answered");
    // A scan that runs to its end but finds nobody still ends as an error.
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), kColourError);
}

TEST_F(Bus, AGarbledOrForeignAnswerIsListedWithWhatCameButNotCountedAsASensor) {
    // Slave 5's answer has a bad CRC (as two sensors at one address give), slave 6 answers as
    // slave 9.
    answer_modbus([this](const Bytes& request) {
        Bytes reply = bus.answer(request);
        if (request[0] == 5) {
            // Takes a valid frame from slave 4 and changes its address byte without recomputing
            // the CRC. The address then matches the request and the checksum alone is wrong.
            reply = bus.answer(measurement_request(4));
            reply[0] = 5;  // now its CRC is wrong
        }
        // The opposite case: the frame from slave 9 is intact, CRC included, so the address
        // mismatch is the one thing to notice.
        if (request[0] == 6) reply = bus.answer(measurement_request(9));
        return reply;
    });
    // Sensors given by slave number alone take the default readings, which the first row shows as
    // 812, 23.45 and 21.50.
    bus.set({{4}, {9}});
    click(ModbusPage, BusScanButton);
    // Slaves 4, 5, 6 and 9 get a row each, in the order asked, while the status line below counts
    // just 4 and 9.
    ASSERT_EQ(rows(), 4);
    EXPECT_EQ(row(1), (std::vector<std::string>{"4", "812", "23.45", "21.50"}));
    EXPECT_EQ(row(2),
              (std::vector<std::string>{"5", "garbled: two sensors at this address?", "", ""}));
    EXPECT_EQ(row(3), (std::vector<std::string>{"6", "answered as another slave", "", ""}));
    EXPECT_EQ(cell(ModbusPage, BusScanTable, 1, 4), "9");
    EXPECT_EQ(text(ModbusPage, BusScanStatus), "Scanned 1 to 247: found 2 sensors (4, 9)");
}

TEST_F(Bus, CancelEndsTheScanAndKeepsWhatWasFound) {
    // One sensor lies before the point of cancelling and one well after it, so the table shows
    // both that found rows stay and that the scan stopped.
    bus.set({{2}, {200}});
    // Cancel as the scan asks slave 50, as the user would press it.
    answer_modbus([this](const Bytes& request) {
        if (request[0] == 50) solvanti::platform::cancel_operation();
        return bus.answer(request);
    });
    click(ModbusPage, BusScanButton);
    // Slaves are asked in order from 1, one request each, so request 50 is the one that cancels.
    // The limit leaves room for one more already under way.
    EXPECT_LE(modbus_requests().size(), 51u);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(cell(ModbusPage, BusScanTable, 1, 1), "2");
    // Only the start is compared, because the slave named last depends on when the scan notices
    // the cancel.
    EXPECT_EQ(text(ModbusPage, BusScanStatus).rfind("Scan cancelled after slave ", 0), 0u)
        << text(ModbusPage, BusScanStatus);
    EXPECT_EQ(status_text(), "Error!");
}

TEST_F(Bus, AClickEnterOrDoubleClickOnARowSetsTheSensorAddress) {
    auto* table =
        qobject_cast<QAbstractItemView*>(solvanti::ui::ControlWidget(ModbusPage, BusScanTable));
    ASSERT_NE(table, nullptr);
    for (const char* slave : {"3", "7", "11"}) {
        const std::string texts[] = {slave, "812", "23.45", "21.50"};
        AppendTableRow(ModbusPage, BusScanTable, texts, VAL_CENTER_CENTER_JUSTIFIED);
    }
    // The page has to be displayed, the window shown and its events processed before the table is
    // laid out; the mouse positions below are taken from that layout.
    ASSERT_EQ(DisplayPanel(ModbusPage), 0);
    QWidget* main = solvanti::ui::ControlWidget(MainPanel, MainTabs)->window();
    main->show();
    QApplication::processEvents();
    // Qt's model indexes count from 0, unlike the table calls, so at(1, 2) is the second row,
    // slave 7. The point is in viewport coordinates, which is why the mouse events go to the
    // viewport and not to the table.
    auto at = [table](int r, int column) {
        return table->visualRect(table->model()->index(r, column)).center();
    };
    // No row holds address 1, so the 7 expected next can come only from the click.
    set_value(ModbusPage, ModbusAddressInput, 1);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at(1, 2));
    EXPECT_EQ(address_input(), 7) << "click";

    table->setFocus();
    table->setCurrentIndex(table->model()->index(2, 0));
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_EQ(address_input(), 11) << "Enter";

    // A double-click as the window system delivers it: a click, then the second press as a
    // double-click.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, at(0, 1));
    QMouseEvent second(QEvent::MouseButtonDblClick, at(0, 1),
                       table->viewport()->mapToGlobal(at(0, 1)), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    // sendEvent delivers the event before it returns and does not take ownership, so an event on
    // the stack is fine here.
    QApplication::sendEvent(table->viewport(), &second);
    EXPECT_EQ(address_input(), 3) << "double-click";
}

// ---- the address change ----------------------------------------------------------------------

TEST_F(Bus, TheAddressChangeChecksOneSensorAtTheServiceAddressThenItsNewAddress) {
    bus.set({{17}});
    set_value(ModbusPage, NewModbusAddressInput, 5);
    click(ModbusPage, ChangeModbusAddressButton);

    // Reads one register, number 3 (the counts), from slave 253.
    const Bytes check = harness::with_modbus_crc({0xFD, 0x03, 0x00, 0x03, 0x00, 0x01});
    const Bytes at_new = bus.answer(measurement_request(5));  // the sensor is at 5 now
    // The order on the wire matters: the check at 253, then the write of 5 to register 4, then a
    // full reading at address 5. A write ahead of the check could readdress several sensors at
    // once.
    EXPECT_EQ(wire(), hex(check) + " FD 06 00 04 00 05 1C 34 " + hex(measurement_request(5)));
    EXPECT_EQ(modbus_log(),
              "Programming new MODBUS address...\n\n"
              "Checking that exactly one sensor answers at 253...\n"
              "PC     --> Sensor: " +
                  hex(check) +
                  "\nSensor --> PC    : " + hex(harness::modbus_read_response(0xFD, 812)) +
                  "\nOne sensor answers at 253.\n\n"
                  "PC     --> Sensor: FD 06 00 04 00 05 1C 34\n"
                  "Sensor --> PC    : FD 06 00 04 00 05 1C 34\n"
                  "\nSuccessfully programmed new address!\n\n"
                  "\nChecking the sensor at its new address 5...\n"
                  "PC     --> Sensor: " +
                  hex(measurement_request(5)) + "\nSensor --> PC    : " + hex(at_new) +
                  "\nThe sensor answers at 5.\n");
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_TRUE(popups.empty());
}

TEST_F(Bus, TheAddressChangeRefusesABusOfSeveralOrNoSensorAndWritesNothing) {
    // Several sensors get the refusal box; none ends red as a silent sensor does.
    struct Case {
        const char* name;
        std::vector<FakeSensor> sensors;
        const char* log_end;
        const char* refusal;  // nullptr: no box
    };
    const Case cases[] = {
        {"three sensors",
         {{3}, {7}, {11}},
         "\nMore than one sensor answers at 253: nothing was sent.\n",
         "More than one sensor answers at the service address"},
        {"no sensor", {}, "\nNo sensor answers at 253: nothing was sent.\n", nullptr},
    };
    for (const Case& c : cases) {
        bus.set(c.sensors);
        popups.clear();
        // Both cases run in one fixture, so popups and recorded requests are cleared; otherwise
        // the counts of 1 below would include those of the case before.
        clear_commands();
        click(ModbusPage, ChangeModbusAddressButton);
        EXPECT_FALSE(wrote_to_253()) << c.name;
        // The single request is the check at 253; the change stops there.
        EXPECT_EQ(modbus_requests().size(), 1u) << c.name;
        const std::string log = modbus_log();
        EXPECT_EQ(log.substr(log.size() - std::string(c.log_end).size()), c.log_end) << log;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(popups.empty()) << c.name;
        } else {
            ASSERT_EQ(popups.size(), 1u) << c.name;
            EXPECT_EQ(popups[0].title, "Error");
            EXPECT_EQ(popups[0].message.rfind(c.refusal, 0), 0u) << popups[0].message;
            EXPECT_NE(popups[0].message.find("Connect one sensor at a time"), std::string::npos);
        }
        EXPECT_EQ(status_text(), "Error!") << c.name;
        for (const FakeSensor& s : bus.sensors()) {
            EXPECT_NE(s.slave, 5) << c.name << ": a sensor took the address";
        }
    }
}

TEST_F(Bus, AnEchoedAddressThatTheSensorDoesNotAnswerAtIsAnError) {
    // A sensor that echoes the write but keeps its address.
    answer_modbus([this](const Bytes& request) {
        // The normal reply to a single-register write is the request itself. Returning it without
        // passing it to the bus looks like success while the sensor stays at 17.
        if (request[0] == 0xFD && request[1] == 0x06) return request;
        return bus.answer(request);
    });
    bus.set({{17}});
    set_value(ModbusPage, NewModbusAddressInput, 5);
    click(ModbusPage, ChangeModbusAddressButton);
    EXPECT_EQ(status_text(), "Error!");
    const std::string log = modbus_log();
    // Both texts must appear: the echo is accepted first, and the reading at address 5 then fails
    // and decides the final status.
    EXPECT_NE(log.find("Successfully programmed new address!"), std::string::npos);
    EXPECT_NE(log.find("No answer at 5: the address may not have been taken."), std::string::npos)
        << log;
}

// ---- the commissioning dialog ----------------------------------------------------------------

TEST_F(Bus, CommissioningAddressesSensorAfterSensorAndKeepsTheTable) {
    set_value(ModbusPage, NewModbusAddressInput, 11);
    // The technician's hands: the sensor connected for each showing of the dialog, then Finish.
    // The third is still in Zeta mode: its serial number is read before it is switched.
    bool third_in_zeta = false;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        // Returning nullopt means silence, so the first two sensors and the retry show no serial
        // number and are listed as "(not known)".
        if (!third_in_zeta) return std::nullopt;
        if (command == "GetSerialNumber!") return "SV23-000457";
        if (command == "SwitchToModbus!") {
            // The switch moves the sensor from one protocol to the other: it stops answering Zeta
            // commands and appears on the bus at address 1.
            third_in_zeta = false;
            bus.set({{1}});
        }
        return std::nullopt;
    });
    std::vector<CommissionState> shown;
    SetCommissionResponder([&](CommissionState& state) {
        // Keeps a copy of the state at each showing, for the checks after the dialog has closed.
        // As the copy is added first, the size in the switch is 1 at the first showing.
        shown.push_back(state);
        switch (shown.size()) {
            case 1:
                bus.set({{1}});
                return 1;
            case 2:
                bus.set({{1}, {11}});  // the first one is still connected: refused
                return 1;
            case 3:
                bus.set({{1}});
                return 1;
            case 4:
                bus.set({});
                third_in_zeta = true;
                return 1;
            default:
                return 0;
        }
    });
    click(ModbusPage, CommissionButton);

    // Four steps and the showing that finishes. The fifth state is the one that holds the results
    // of all four steps.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0].next_address, 11);
    EXPECT_FALSE(shown[0].first_fixed);
    const std::vector<CommissionedSensor>& table = shown[4].sensors;
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].address, 11);
    EXPECT_EQ(table[0].result, "OK");
    EXPECT_EQ(table[1].address, 12);
    EXPECT_EQ(table[1].result.rfind("more than one sensor answers at 253", 0), 0u)
        << table[1].result;
    EXPECT_EQ(table[2].address, 12) << "a refused step does not use up its address";
    EXPECT_EQ(table[2].result, "OK");
    EXPECT_EQ(table[3].address, 13);
    EXPECT_EQ(table[3].serial_number, "SV23-000457");
    EXPECT_EQ(table[3].result, "OK");
    EXPECT_EQ(shown[4].next_address, 14);
    EXPECT_EQ(shown[4].last_step, "SV23-000457 -> 13: OK");
    // The refused step wrote nothing: three writes to 253, one per sensor addressed.
    int writes = 0;
    for (const Bytes& r : modbus_requests()) writes += r[0] == 0xFD && r[1] == 0x06 ? 1 : 0;
    EXPECT_EQ(writes, 3);
    EXPECT_EQ(bus.sensors().front().slave, 13);
    // The result of the refused step is taken from the table, since the check above fixes only how
    // it begins.
    EXPECT_EQ(modbus_log(),
              "Sensors addressed on COM 1:\nSerial number;Address;Result\n"
              "(not known);11;OK\n(not known);12;" +
                  table[1].result + "\n(not known);12;OK\nSV23-000457;13;OK\n");
}

TEST_F(Bus, CommissioningOffersNoAddressOnce247IsGiven) {
    set_value(ModbusPage, NewModbusAddressInput, 247);
    std::vector<CommissionState> shown;
    SetCommissionResponder([&](CommissionState& state) {
        shown.push_back(state);
        bus.set({{1}});  // another sensor each time; the technician presses on regardless
        // Returns 1 for the first two showings and would return 0 at a third.
        return shown.size() < 3 ? 1 : 0;
    });
    click(ModbusPage, CommissionButton);
    // The second showing also asks to go on, yet no third follows: with no address left the dialog
    // ends.
    ASSERT_EQ(shown.size(), 2u);
    // Zero stands for no address left, as 247 is the highest one a slave can be given.
    EXPECT_EQ(shown[1].next_address, 0);
    EXPECT_EQ(shown[1].last_step, "The sensor -> 247: OK (247 is the last address)");
    int writes = 0;
    for (const Bytes& r : modbus_requests()) writes += r[0] == 0xFD && r[1] == 0x06 ? 1 : 0;
    EXPECT_EQ(writes, 1) << "the second sensor must not get 247 too";
}

}  // namespace
