#pragma once
// The window's side of programming with backup and read-back (guard/guarded_programming.h): the
// check box that turns it on, the framed exchange it runs over, the time stamp of a backup, and
// the question asked when no backup could be taken.

#include <string>

#include "operations/exchange_report.h"
#include "sensor/guarded_programming.h"

namespace solvanti::operations {

// GuardedProgrammingToggle on ProgrammingPage (on unless the user turned it off; a window
// without it programs plainly).
bool guarded_programming_on();

// One framed exchange with its two tries on `port`, the link lock held for the exchange only;
// the reply is copied out of reply_buffer before the lock goes.
guard::Exchange framed_exchange(int port);
// The same, and `first` gets the outcome of the first exchange made through it (noted for
// StatusDetail): a backup whose first command found the line silent or the port missing tells
// the operation to send nothing more. `first` must outlive the exchange.
guard::Exchange framed_exchange(int port, LineOutcome& first);
// The backup lines as the window shows them: after a first command that found the line silent,
// "Backup: (no reply)" in place of the reply the sensor did not send.
std::string window_backup_log(const guard::BackupResult& backup, LineOutcome first);

// The PC's local date and time as a backup carries it: "YYYY-MM-DD hh:mm:ss".
std::string backup_time_now();
std::string backup_directory();

// Asked when no backup could be taken; the question says whether reading what the sensor holds
// or saving it failed (and why the saving did). True: program all the same.
bool program_without_backup(const std::string& what, const guard::BackupResult& backup);

// Appends the backup or verification lines after the operation's own texts, set off by an
// empty line so that the operation's dialogue reads as it always did.
void append_guard_log(const std::string& lines);

}  // namespace solvanti::operations
