#pragma once
// One program per serial device, by the locks that programs on this kind of system honour
// whatever their rights: root ignores the terminal's exclusive mode, so it alone would let two
// programs read each other's replies.
//
// A lock is two things, both taken without waiting:
// - flock() on a descriptor of the device that the lock keeps open while it lives (the lock of
//   programs that lock the device itself);
// - the UUCP lock file LCK..NAME in /run/lock, else /var/lock, where this program may write:
//   the pid as ten characters, right aligned, and a newline (the convention of cu and minicom).
//   A lock file whose process is gone is taken over. Where neither folder may be written, the
//   flock alone holds.
// POSIX only; on Windows a port is opened for one program by the system.

#include <memory>
#include <string>

#include "platform/serial_backend.h"

namespace solvanti::serial {

// Locks `device` for this program. nullptr on failure with `error` set: kComInUse with `holder`
// naming who has it ("solvanti-cli (pid 1234)", "another program" when no pid can be found),
// or the code opening the device would give (kComNoDevice, kComOpenFailed).
std::unique_ptr<DeviceLock> lock_serial_device(const std::string& device, int& error,
                                               std::string& holder);

// The lock file's name for a device path, symbolic links already followed: what follows /dev/
// with every further '/' made '_' ("/dev/ttyUSB0" -> "LCK..ttyUSB0", "/dev/pts/3" ->
// "LCK..pts_3"); for a device elsewhere its last component.
std::string uucp_lock_name(const std::string& real_device);

// The folder the lock files go to: /run/lock or /var/lock, the first that is a folder this
// program may write into; "" when neither is.
std::string uucp_lock_dir();

// A process in words for a message: the program's name and its pid ("solvanti-cli (pid 1234)"),
// or "another program (pid 1234)" when the name cannot be read.
std::string describe_process(long pid);

}  // namespace solvanti::serial
