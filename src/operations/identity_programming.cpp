// program_idn, program_Zeta_address, program_Zeta_family: one "Set" command each, counted as
// done only when the sensor echoes exactly the value that was sent.
#include "operations/identity_programming.h"

#include <optional>
#include <string>
#include <string_view>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/guarded_steps.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

using solvanti::guard::BackupKind;

struct IdentityMember {
    const char* title;
    const char* good_reply_text;
    const char* failed_exchange_text;
    const char* wrong_reply_text;
    BackupKind backup_kind;  // what a backup before programming keeps
    const char* what;        // for the question when no backup could be taken
    const char* name;        // the operation in StatusDetail and in the question
    int settings_row;        // its row in SettingsTable
};

constexpr IdentityMember kIdn{"Program IDN:\n\n",
                              "\n\nIDN successfully programmed!",
                              "Error!\n\nProgramming IDN failed!",
                              "\n\nProgramming IDN failed!",
                              BackupKind::kIdn,
                              "IDN",
                              "IDN",
                              3};
constexpr IdentityMember kAddress{"Program Zeta Address:\n\n",
                                  "\n\nZeta Address successfully programmed!",
                                  "Error!\n\nProgramming Zeta Address failed!",
                                  "\n\nProgramming Zeta Address failed!",
                                  BackupKind::kZetaAddress,
                                  "Zeta address",
                                  "Zeta address",
                                  5};
constexpr IdentityMember kFamily{"Program Family-ID:\n\n",
                                 "\n\nFamily-ID successfully programmed!",
                                 "Error!\n\nProgramming Family-ID failed!",
                                 "\n\nProgramming Family-ID failed!",
                                 BackupKind::kFamilyId,
                                 "family id",
                                 "Family id",
                                 4};

// With GuardedProgrammingToggle on: the value the sensor holds is read and saved before it is
// overwritten. The link lock is let go meanwhile (the backup takes it for each exchange, and a
// question may have to wait for the user) and held again for the programming. False when the
// user chose not to program without a backup: the log and the status then say so.
bool back_up_first(const IdentityMember& member, int port,
                   std::optional<solvanti::link::LinkGuard>& link, std::string& guard_log) {
    using namespace solvanti::operations;
    if (!guarded_programming_on()) return true;
    link.reset();
    const solvanti::guard::BackupResult backup = solvanti::guard::back_up(
        member.backup_kind, framed_exchange(port), backup_time_now(), backup_directory());
    guard_log = backup.log;
    if (!backup.saved && !program_without_backup(member.what, backup)) {
        append_guard_log(guard_log + "Backup: programming cancelled; nothing was sent.\n");
        show_result(false);
        return false;
    }
    link.emplace();
    return true;
}

using solvanti::sensor::SetCommand;

// Asked before anything happens: old -> new, as the sensor would store it. No: nothing is
// sent and the status stays as it was.
bool confirmed(const IdentityMember& member, const std::string& new_value) {
    const std::string question = std::string(member.name) + " " +
                                 known_setting(member.settings_row) + " -> " + new_value +
                                 ": program?";
    if (confirm_write(question)) return true;
    report_declined((std::string("Program ") + member.name).c_str());
    return false;
}

// What every member shares once its command is built: the sent line, the exchange and the
// judgement of the reply.
void program_and_check(const IdentityMember& member, int port, const SetCommand& set) {
    // Each line in one append: the box lays out and scrolls once per line, not per piece.
    append_log(CommPanel, CommLog, ("PC --> Sensor: " + set.command + "\n").c_str());
    const FramedRun run = run_framed(port, set.command.c_str());
    const std::size_t length = run.result.length;
    const std::string received = "Sensor --> PC: ";
    if (!run.result.ok()) {
        append_log(CommPanel, CommLog, (received + member.failed_exchange_text).c_str());
        show_result(false);
        return;
    }
    if (!solvanti::sensor::echo_confirms(std::string_view(reply_buffer, length), set.echo)) {
        append_log(CommPanel, CommLog, (received + member.wrong_reply_text).c_str());
        show_result(false);
        return;
    }
    append_log(CommPanel, CommLog,
               (received + reply_buffer + "\n\n" + member.good_reply_text).c_str());
    note_setting(member.settings_row, set.echo);
    show_result(true);
}

void program_number(const IdentityMember& member, int input, SetCommand (*build)(int)) {
    int value = 0;
    GetCtrlVal(ProgrammingPage, input, value);
    if (!confirmed(member, build(value).echo)) return;
    std::optional<solvanti::link::LinkGuard> link;
    link.emplace();
    show_busy((std::string("Program ") + member.name).c_str());
    reset_log(CommPanel, CommLog, member.title);
    const int port = read_com_port();
    std::string guard_log;
    if (!back_up_first(member, port, link, guard_log)) return;
    program_and_check(member, port, build(value));
    solvanti::operations::append_guard_log(guard_log);
}

}  // namespace

int program_idn(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string idn;
    GetCtrlVal(ProgrammingPage, IdnInput, idn);
    if (!confirmed(kIdn, idn.empty() ? "\"\"" : idn)) return 0;
    std::optional<solvanti::link::LinkGuard> link;
    link.emplace();
    show_busy("Program IDN");
    reset_log(CommPanel, CommLog, kIdn.title);
    const int port = read_com_port();
    const auto set = solvanti::sensor::idn_command(idn);
    if (!set) {
        append_log(CommPanel, CommLog, kIdnTooLongText);
        show_result(false);
        return 0;
    }
    std::string guard_log;
    if (!back_up_first(kIdn, port, link, guard_log)) return 0;
    program_and_check(kIdn, port, *set);
    solvanti::operations::append_guard_log(guard_log);
    return 0;
}

int program_Zeta_address(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    program_number(kAddress, AddressInput, solvanti::sensor::zeta_address_command);
    return 0;
}

int program_Zeta_family(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    program_number(kFamily, FamilyInput, solvanti::sensor::family_command);
    return 0;
}
