// The harness itself: its sensor side speaks the frames the link sends, and its user side
// reaches the real window. Later layers' tests stand on it.
#include "harness/app_harness.h"

#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

using harness::AppHarness;

TEST_F(AppHarness, FramedSensorAnswersTheLinkAndRecordsCommands) {
    answer_zeta([](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") return "812";
        return std::nullopt;
    });
    EXPECT_EQ(SendZetaMessage(1, "GetCounts!", reply_buffer, kReplyBufferSize), 0);
    EXPECT_STREQ(reply_buffer, "812");
    // Silence costs two tries of virtual time, not real time.
    EXPECT_NE(SendZetaMessage(1, "GetIDN!", reply_buffer, kReplyBufferSize), 0);
    EXPECT_EQ(zeta_commands(), (std::vector<std::string>{"GetCounts!", "GetIDN!", "GetIDN!"}));
}

TEST_F(AppHarness, ClicksReachTheRealWindow) {
    click(MainPanel, CommWindowToggle);
    int visible = 0;
    ASSERT_EQ(GetPanelVisible(CommPanel, visible), 0);
    EXPECT_EQ(visible, 1);
    click(MainPanel, CommWindowToggle);
    ASSERT_EQ(GetPanelVisible(CommPanel, visible), 0);
    EXPECT_EQ(visible, 0);
}

TEST(HarnessCodecs, KnownAnswers) {
    const std::string digits = "123456789";
    EXPECT_EQ(
        harness::zeta_check(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()),
        0xCB39);
    EXPECT_EQ(harness::hex(harness::modbus_read_response(1, 812)), "01 03 02 03 2C B9 69");
    EXPECT_EQ(harness::hex(harness::zeta_frame("")), "81 00 00 00 00 FE FE FE FE 00 00 B8 C3");
}

}  // namespace
