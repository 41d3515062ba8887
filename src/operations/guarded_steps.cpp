/*
 * Connects programming with backup to the window: it reads the check box, supplies the exchange
 * functions a backup runs over, asks the user when no backup was saved, and shows the log lines.
 * Each exchange function takes the link lock and selects the port anew on every call, so other
 * users of the link can get in between two commands.
 */
#include "operations/guarded_steps.h"

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/port_hold.h"
#include "link/zeta_exchange.h"
#include "operations/exchange_report.h"
#include "operations/operation_steps.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace solvanti::operations {

bool guarded_programming_on() {
    int on = 1;
    // A failed read of the control means off; the initial 1 does not act as a default then.
    if (GetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, on) != 0) return false;
    return on != 0;
}

guard::Exchange framed_exchange(int port) {
    return [port](const std::string& command) -> std::optional<std::string> {
        link::LinkGuard guard;
        use_com_port(port);
        std::size_t length = 0;
        if (SendZetaMessage(port, command.c_str(), reply_buffer, kReplyBufferSize, &length) != 0)
            return std::nullopt;
        return std::string(reply_buffer, length);
    };
}

guard::Exchange framed_exchange(int port, LineOutcome& first) {
    first = LineOutcome::kOk;
    // asked is stored in the function object itself, hence mutable. A copy made before the first
    // call has its own asked and would set first again.
    return [port, &first,
            asked = false](const std::string& command) mutable -> std::optional<std::string> {
        link::LinkGuard guard;
        use_com_port(port);
        const FramedRun run = run_framed(port, command.c_str());
        if (!asked) first = run.outcome;
        asked = true;
        if (!run.result.ok()) return std::nullopt;
        return std::string(reply_buffer, run.result.length);
    };
}

std::string window_backup_log(const guard::BackupResult& backup, LineOutcome first) {
    std::string log = backup.log;
    if (first != LineOutcome::kSilent) return log;
    const std::string silent = "Backup: Sensor --> PC: Error!\n";
    // The text must match the backup's log line exactly, newline included; otherwise the log is
    // returned unchanged.
    if (const std::size_t at = log.find(silent); at != std::string::npos) {
        log.replace(at, silent.size(), "Backup: (no reply)\n");
    }
    return log;
}

std::string backup_time_now() {
    return guard::record_time_now();
}

std::string backup_directory() {
    return guard::default_backup_directory();
}

bool program_without_backup(const std::string& what, const guard::BackupResult& backup) {
    // An empty failed_command means that the reading went through and only the saving failed, so
    // save_error is quoted in that case alone.
    const std::string message =
        backup.failed_command.empty()
            ? "The " + what +
                  " the sensor holds now was read, but the backup of it could not be "
                  "saved (" +
                  backup.save_error + "). Program it all the same?"
            : "The " + what +
                  " the sensor holds now could not be read, so no backup of it was saved. "
                  "Program it all the same?";
    return ConfirmPopup("Warning", message.c_str()) == 1;
}

void append_guard_log(const std::string& lines) {
    if (lines.empty()) return;
    append_log(CommPanel, CommLog, ("\n\n" + lines).c_str());
}

}  // namespace solvanti::operations
