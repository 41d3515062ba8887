// Programming IDN, Zeta address and family id: the command sent, the echo rule (exactly the
// value sent), the CommLog texts and the status.
#include <optional>
#include <string>
#include <vector>

#include "operations/ops_fixture.h"

namespace {

using opstest::OpsTest;

// The values index kTitle and kWhat, so the order here and in both arrays must agree.
enum class Member { kIdn, kAddress, kFamily };

// One press of a programming button. The member decides which input is filled; the field for the
// other kind of input is left at 0 or "" and not used.
struct EchoCase {
    const char* name;
    Member member;
    int number;       // AddressInput / FamilyInput
    const char* idn;  // IdnInput
    const char* command;
    std::optional<std::string> reply;  // nullopt: the sensor stays silent
    // Stated by hand for each case and not worked out from the reply, so the test does not repeat
    // the rule it checks.
    bool ok;
};

const char* kTitle[] = {"Program IDN:\n\n", "Program Zeta Address:\n\n", "Program Family-ID:\n\n"};
const char* kWhat[] = {"IDN", "Zeta Address", "Family-ID"};

// The programming buttons are addressed by no operation; these are their numbers in the panel
// file, for pressing them.
constexpr int kProgramIdnButton = 2;
constexpr int kProgramAddressButton = 3;
constexpr int kProgramFamilyButton = 4;

class IdentityEcho : public OpsTest, public ::testing::WithParamInterface<EchoCase> {
  protected:
    // The input is filled before the button is pressed, because the command is made from what the
    // input holds at that moment.
    void press(const EchoCase& c) {
        switch (c.member) {
            case Member::kIdn:
                set_value(ProgrammingPage, IdnInput, c.idn);
                click(ProgrammingPage, kProgramIdnButton);
                break;
            case Member::kAddress:
                set_value(ProgrammingPage, AddressInput, c.number);
                click(ProgrammingPage, kProgramAddressButton);
                break;
            case Member::kFamily:
                set_value(ProgrammingPage, FamilyInput, c.number);
                click(ProgrammingPage, kProgramFamilyButton);
                break;
        }
    }
};

TEST_P(IdentityEcho, OnlyTheExactValueSentCountsAsProgrammed) {
    const EchoCase& c = GetParam();
    // The same reply is given to every command, so a second try would not change the outcome.
    answer_zeta([&](const std::string&) { return c.reply; });
    press(c);

    // Has to be an ASSERT: front() on an empty vector is undefined. Only the first command is
    // compared, and the number of tries is left open.
    ASSERT_FALSE(zeta_commands().empty());
    EXPECT_EQ(zeta_commands().front(), c.command);
    const int m = static_cast<int>(c.member);
    // Three endings are possible. Silence adds "Error!", a wrong echo leaves the place after
    // "Sensor --> PC: " empty without showing what came, and the exact echo is shown in full. For
    // Family7OneDigit the text is therefore "Sensor --> PC: " followed directly by the empty line
    // and "Programming Family-ID failed!".
    std::string log =
        std::string(kTitle[m]) + "PC --> Sensor: " + c.command + "\n" + "Sensor --> PC: ";
    if (!c.reply) {
        log += std::string("Error!\n\nProgramming ") + kWhat[m] + " failed!";
    } else if (!c.ok) {
        log += std::string("\n\nProgramming ") + kWhat[m] + " failed!";
    } else {
        log += *c.reply + "\n\n\n\n" + kWhat[m] + " successfully programmed!";
    }
    EXPECT_EQ(comm_log(), log);
    EXPECT_EQ(led_colour(), c.ok ? kColourOk : kColourError);
    EXPECT_EQ(status_text(), c.ok ? "OK!" : "Error!");
}

// Numbers are sent as upper-case hex padded with zeros, six digits for an address and two for a
// family: 43981 is ABCD and goes out as 00ABCD, 7 as 07. An echo with the same numeric value but
// other letters or fewer digits still fails. IdnEmpty and IdnSilent mark the difference between an
// empty reply, which can be right, and none.
INSTANTIATE_TEST_SUITE_P(
    Cases, IdentityEcho,
    ::testing::Values(
        EchoCase{"Address43981", Member::kAddress, 43981, "", "SetAddress!00ABCD", "00ABCD", true},
        EchoCase{"AddressLowerCase", Member::kAddress, 43981, "", "SetAddress!00ABCD", "00abcd",
                 false},
        EchoCase{"AddressNoZeros", Member::kAddress, 43981, "", "SetAddress!00ABCD", "ABCD", false},
        EchoCase{"AddressLineEnd", Member::kAddress, 43981, "", "SetAddress!00ABCD", "00ABCD\n",
                 false},
        EchoCase{"AddressTop", Member::kAddress, 16777215, "", "SetAddress!FFFFFF", "FFFFFF", true},
        EchoCase{"AddressSilent", Member::kAddress, 43981, "", "SetAddress!00ABCD", std::nullopt,
                 false},
        EchoCase{"Family7", Member::kFamily, 7, "", "SetFamily!07", "07", true},
        EchoCase{"Family7OneDigit", Member::kFamily, 7, "", "SetFamily!07", "7", false},
        EchoCase{"Family255", Member::kFamily, 255, "", "SetFamily!FF", "FF", true},
        EchoCase{"Family255LowerCase", Member::kFamily, 255, "", "SetFamily!FF", "ff", false},
        EchoCase{"FamilySilent", Member::kFamily, 7, "", "SetFamily!07", std::nullopt, false},
        EchoCase{"IdnEmpty", Member::kIdn, 0, "", "SetIDN!", "", true},
        EchoCase{"IdnEmptyAnsweredText", Member::kIdn, 0, "", "SetIDN!", "X", false},
        EchoCase{"IdnTrailingBlanks", Member::kIdn, 0, "Field 7  ", "SetIDN!Field 7  ", "Field 7  ",
                 true},
        EchoCase{"IdnBlanksTrimmed", Member::kIdn, 0, "Field 7  ", "SetIDN!Field 7  ", "Field 7",
                 false},
        EchoCase{"IdnCase", Member::kIdn, 0, "Field", "SetIDN!Field", "FIELD", false},
        EchoCase{"IdnSilent", Member::kIdn, 0, "Field", "SetIDN!Field", std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpsTest, AddressCommandGoesOnTheWireAsOneFrame) {
    set_value(ProgrammingPage, AddressInput, 43981);
    answer_zeta([](const std::string&) { return std::optional<std::string>("00ABCD"); });
    click(ProgrammingPage, kProgramAddressButton);
    const std::string frame = opstest::frame_hex("SetAddress!00ABCD");
    // The first 28 bytes written out: 28 pairs of digits and 27 blanks make 83 characters. The
    // last 17 of those bytes are the command's ASCII text. This pins the helper to fixed bytes
    // before the wire is compared with it.
    EXPECT_EQ(
        frame.substr(0, 83),
        "81 00 00 00 00 FE FE FE FE 00 11 53 65 74 41 64 64 72 65 73 73 21 30 30 41 42 43 44");
    EXPECT_EQ(wire(), frame);
}

TEST_F(OpsTest, AReplyWithANulInsideIsNotTheValueSent) {
    // The payload "07\0" has the text "07" but is one byte longer than what was sent.
    set_value(ProgrammingPage, FamilyInput, 7);
    // The length 3 is needed to keep the NUL; built from the literal alone, the string would end
    // before it and be a correct echo.
    answer_zeta(
        [](const std::string&) { return std::optional<std::string>(std::string("07\0", 3)); });
    click(ProgrammingPage, kProgramFamilyButton);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(comm_log(),
              "Program Family-ID:\n\nPC --> Sensor: SetFamily!07\nSensor --> PC: "
              "\n\nProgramming Family-ID failed!");
}

TEST_F(OpsTest, AnIdnTooLongForTheCommandIsRefusedUnsent) {
    // The panel file limits the input to 92 characters; a layout without that limit (or a
    // restored state that bypasses it) must still not get a longer IDN onto the wire.
    ASSERT_EQ(SetCtrlAttribute(ProgrammingPage, IdnInput, ATTR_MAX_ENTRY_LENGTH, -1), 0);
    const std::string longest(92, 'L');
    const std::string too_long(93, 'L');
    // Echoes what follows "SetIDN!", which is 7 characters long, so any IDN that is sent counts as
    // programmed.
    answer_zeta(
        [](const std::string& command) { return std::optional<std::string>(command.substr(7)); });

    // 92 characters is the longest IDN that is accepted; the next press, with 93, is the first
    // that is refused.
    set_value(ProgrammingPage, IdnInput, longest.c_str());
    click(ProgrammingPage, kProgramIdnButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"SetIDN!" + longest});

    // Empties the written bytes so that wire() below can only show the second press. The recorded
    // commands stay, which is why their count is still 1 at the end.
    line().clear_written();
    set_value(ProgrammingPage, IdnInput, too_long.c_str());
    click(ProgrammingPage, kProgramIdnButton);
    // Puts the limit back before the checks, since the attribute was changed on the control
    // itself.
    SetCtrlAttribute(ProgrammingPage, IdnInput, ATTR_MAX_ENTRY_LENGTH, 92);
    EXPECT_EQ(comm_log(),
              "Program IDN:\n\nError: IDN longer than 92 characters! Nothing was sent.\n");
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(wire(), "");
    EXPECT_EQ(zeta_commands().size(), 1u);
}

}  // namespace
