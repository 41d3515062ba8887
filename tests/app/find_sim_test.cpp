// Find through the real window against the simulator: three sensors on pseudo-terminals at
// once (framed, Modbus, silent) and a port that cannot be opened. Real line, real time.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/app_controls.h"
#include "app/port_watch.h"
#include "harness/app_harness.h"
#include "link/child_process.h"
#include "link/protocol_mode.h"
#include "panel/panel_contract.h"
#include "platform/com_ports.h"
#include "platform/port_list.h"
#include "support/sim_on_port.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

class FindSensor : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        use_real_line_and_clock();
        // Only the simulator's ports: none of this machine's own.
        solvanti::serial::set_port_lister([] { return std::vector<solvanti::serial::PortInfo>{}; });
        reset_protocol_modes();
        if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
        line_ = std::make_unique<testsupport::SimOnComPort>("solvanti-find");
        for (int n = 1; n <= 4; ++n) paths_.push_back(line_->name_port(n));
        ASSERT_TRUE(
            line_->sim().start({"--sensor", "serial=SV-FRAMED,link=" + paths_[0], "--sensor",
                                "serial=SV-MB,mode=modbus,slave=7,link=" + paths_[1], "--sensor",
                                "fault=silent,link=" + paths_[2]}));
        ASSERT_TRUE(testproc::wait_for_paths({paths_[0], paths_[1], paths_[2]}, 10.0));
        set_value(MainPanel, ComPortSelector, 3);
        refresh_port_watch();
    }
    void TearDown() override {
        line_.reset();
        solvanti::serial::set_port_lister({});
        solvanti::serial::unpin_com_ports();
        AppHarness::TearDown();
    }
    // Presses Find and returns how long it took, in seconds. Meanwhile another thread changes
    // a text in the window: that only completes while the UI thread is being serviced.
    double find(bool& serviced_while_searching) {
        std::atomic<bool> done{false};
        std::atomic<bool> searching{true};
        std::atomic<bool> serviced{false};
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            SetCtrlVal(MainPanel, ModeHintText, "");
            serviced = searching.load();
            done = true;
        });
        const auto start = std::chrono::steady_clock::now();
        click(MainPanel, FindSensorButton);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        searching = false;
        while (!done) WaitWhileServicingCalls([&] { return done.load(); });
        other.join();
        serviced_while_searching = serviced;
        return took;
    }
    int port() {
        int value = 0;
        GetCtrlVal(MainPanel, ComPortSelector, value);
        return value;
    }
    std::vector<std::string> row(int r) {
        return {cell(MainPanel, FindResultTable, 1, r), cell(MainPanel, FindResultTable, 2, r),
                cell(MainPanel, FindResultTable, 3, r), cell(MainPanel, FindResultTable, 4, r)};
    }

    std::unique_ptr<testsupport::SimOnComPort> line_;
    std::vector<std::string> paths_;
};

TEST_F(FindSensor, FindsBothModesAtOnceAndSelectsOnlyASingleSensor) {
    bool serviced = false;
    const double took = find(serviced);
    EXPECT_LT(took, 3.0);
    EXPECT_TRUE(serviced) << "the window was not serviced while Find waited";
    int rows = 0;
    GetNumTableRows(MainPanel, FindResultTable, rows);
    ASSERT_EQ(rows, 4);
    EXPECT_EQ(row(1), (std::vector<std::string>{"COM 1", "Zeta", "SV-FRAMED", paths_[0]}));
    EXPECT_EQ(row(2), (std::vector<std::string>{"COM 2", "Modbus slave 7", "", paths_[1]}));
    EXPECT_EQ(row(3), (std::vector<std::string>{"COM 3", "no answer", "", paths_[2]}));
    EXPECT_EQ(row(4), (std::vector<std::string>{"COM 4", "cannot be opened", "", paths_[3]}));
    EXPECT_EQ(port(), 3) << "two sensors answered: the choice stays the user's";
    EXPECT_EQ(text(MainPanel, ProtocolModeDisplay), "unknown");
    EXPECT_FALSE(dimmed(MainPanel, FindSensorButton));

    // The Modbus sensor falls silent: one sensor left, and Find selects it.
    ASSERT_TRUE(line_->sim().command("sensor 2 fault silent"));
    EXPECT_LT(find(serviced), 3.0);
    EXPECT_EQ(row(2), (std::vector<std::string>{"COM 2", "no answer", "", paths_[1]}));
    EXPECT_EQ(port(), 1);
    EXPECT_EQ(text(MainPanel, ProtocolModeDisplay), "Zeta");
    int index = -2, value = 0;
    GetCtrlIndex(MainPanel, PortPicker, index);
    GetValueFromIndex(MainPanel, PortPicker, index, value);
    EXPECT_EQ(value, 1);
    // And the mode Find saw on COM 2 before shows when the user turns to it.
    set_value(MainPanel, ComPortSelector, 2);
    refresh_port_watch();
    EXPECT_EQ(text(MainPanel, ProtocolModeDisplay), "Modbus");
}

}  // namespace
