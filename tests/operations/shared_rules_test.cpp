// What every operation shares: non-commit events change nothing, each operation uses the port
// ComPortSelector shows at its own start, and an operation waits at the link lock for an
// exchange of another thread while the window keeps serving that thread's UI calls.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "operations/operations.h"
#include "operations/ops_fixture.h"
#include "ui/ui_qt.h"

namespace {

using opstest::Bytes;
using opstest::OpsTest;

using Callback = int (*)(int, int, int, void*, int, int);

struct Named {
    const char* name;
    Callback callback;
};

const std::vector<Named> kOperations = {
    {"ReadAllSettingsFromSensor", ReadAllSettingsFromSensor},
    {"perform_single_measurement", perform_single_measurement},
    {"program_idn", program_idn},
    {"program_Zeta_address", program_Zeta_address},
    {"program_Zeta_family", program_Zeta_family},
    {"switch_to_ZETA", switch_to_ZETA},
    {"switch_to_MODBUS", switch_to_MODBUS},
    {"change_modbus_address", change_modbus_address},
    {"read_counts_via_modbus", read_counts_via_modbus},
    {"read_water_content_via_modbus", read_water_content_via_modbus},
    {"read_temperature_via_modbus", read_temperature_via_modbus},
    {"scan_bus", scan_bus},
};

TEST_F(OpsTest, EventsOtherThanCommitChangeNothing) {
    ResetTextBox(CommPanel, CommLog, "comm before");
    ResetTextBox(ModbusPage, ModbusLog, "modbus before");
    SetCtrlVal(MeasurementPage, CountsDisplay, "counts before");
    SetCtrlVal(ModbusPage, ModbusCountsDisplay, "modbus counts before");
    SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 1), "cell before");
    mark_status();
    for (const Named& op : kOperations) {
        for (int event : {EVENT_VAL_CHANGED, EVENT_CLOSE, 0, 7}) {
            EXPECT_EQ(op.callback(MainPanel, 0, event, nullptr, 0, 0), 0) << op.name;
        }
    }
    EXPECT_EQ(comm_log(), "comm before");
    EXPECT_EQ(modbus_log(), "modbus before");
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "counts before");
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "modbus counts before");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 1), "cell before");
    EXPECT_EQ(led_colour(), 0x123456);
    EXPECT_EQ(status_text(), "untouched");
    EXPECT_TRUE(opens().empty());
    EXPECT_EQ(wire(), "");
}

TEST_F(OpsTest, EachOperationUsesThePortShownAtItsStart) {
    // A sensor that echoes what it is set to, gives a curve of one point and answers "812" to
    // everything else (which fits counts, a number, a text and an address alike).
    answer_zeta([](const std::string& command) {
        if (command.rfind("Set", 0) == 0) {
            return std::optional<std::string>(command.substr(command.find('!') + 1));
        }
        if (command == "GetCPs!") return std::optional<std::string>("812,20.5");
        if (command == "GetFamily!") return std::optional<std::string>("0C");
        return std::optional<std::string>("812");
    });
    answer_modbus([](const Bytes& request) {
        if (request[1] == 0x06) return request;
        // Registers 0 to 3 (the bus reads, the check before an address change).
        if (request[5] == 0x04) {
            return harness::with_modbus_crc(
                {request[0], 0x03, 0x08, 0x2F, 0x76, 0x09, 0x29, 0, 0, 0x03, 0x2C});
        }
        return harness::modbus_read_response(request[0], 812);
    });
    // Every port number leads to the in-memory line; only the number tells them apart.
    std::vector<std::string> names;
    for (int port = 2; port < 2 + static_cast<int>(kOperations.size()); ++port) {
        names.push_back("SOLVANTI_COM" + std::to_string(port));
        setenv(names.back().c_str(), ("memory-" + names.back()).c_str(), 1);
    }
    int port = 2;
    for (const Named& op : kOperations) {
        set_value(MainPanel, ComPortSelector, port);
        const std::size_t before = opens().size();
        EXPECT_EQ(op.callback(MainPanel, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
        const std::vector<opstest::PortOpen> now = opens();
        EXPECT_GT(now.size(), before) << op.name;
        for (std::size_t i = before; i < now.size(); ++i) EXPECT_EQ(now[i].port, port) << op.name;
        EXPECT_EQ(current_com_port, port) << op.name;
        EXPECT_EQ(status_text(), "OK!") << op.name;
        ++port;
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}

// A stand-in for the logger's tick that breaks the rule on purpose: it holds the link lock
// across a UI call. The UI thread, waiting for the lock inside an operation, must carry out
// that call, or both would wait for ever. A watchdog turns a deadlock into a failed test: it
// closes cross-thread calls, which releases the waiting UI call with an error.
TEST_F(OpsTest, AnOperationWaitsForTheLockWhileServingTheOtherThreadsUiCalls) {
    answer_zeta([](const std::string&) { return std::optional<std::string>("812"); });
    std::atomic<bool> holding{false};
    std::atomic<int> ui_call_result{1};
    std::atomic<std::size_t> commands_while_held{99};
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;

    std::thread tick([&] {
        solvanti::link::LinkGuard guard;
        holding = true;
        std::string value;
        // Carried out on the UI thread; it can only finish while the UI thread serves calls.
        ui_call_result = GetCtrlVal(MainPanel, StatusText, value);
        commands_while_held = zeta_commands().size();
    });
    while (!holding) std::this_thread::yield();
    std::thread watchdog([&] {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished; })) {
            CloseCrossThreadCalls();
        }
    });

    click(MeasurementPage, SingleMeasurementButton);
    {
        std::lock_guard lock(m);
        finished = true;
    }
    cv.notify_all();
    tick.join();
    watchdog.join();
    solvanti::ui::ReopenCrossThreadCalls();

    EXPECT_EQ(ui_call_result, 0) << "the UI thread did not serve the call while it waited";
    EXPECT_EQ(commands_while_held, 0u) << "the operation sent while the other thread held the lock";
    EXPECT_EQ(zeta_commands().size(), 4u);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_FALSE(solvanti::link::link_locked_by_this_thread());
}

}  // namespace
