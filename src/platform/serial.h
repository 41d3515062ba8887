#pragma once
// Serial-port services: numbered COM ports, opened with explicit line settings, read and
// written one byte at a time with a time-out.
//
// Port numbers: COM n is the device named by the environment variable SOLVANTI_COM<n> when
// it is set; otherwise, on Windows, \\.\COMn; elsewhere the n-th port of the system's list
// (USB adapters ttyUSB*/ttyACM* first, then the rest, each group sorted by name).
//
// Results that must be looked at are [[nodiscard]]: an open, a read, the queue length. A
// time-out setting, a byte write or the wait for the output queue may be left unchecked where
// the read that follows reports the failure anyway (the framed send does so).
//
// Every function may be called from any thread; calls on one port are serialised inside,
// but an exchange (several calls) must be kept apart by the caller.
// A blocking wait on the UI thread keeps the windows painted (ServiceUiWhileBlocked).

#include <string>

constexpr int kComTimeout = -99;     // ComRdByte: no byte arrived within the time-out
constexpr int kComNoDevice = -2;     // no device for that port number, or it vanished
constexpr int kComOpenFailed = -3;   // the device exists but cannot be opened or set up
constexpr int kComNotOpen = -4;      // the port is not open
constexpr int kComIoError = -5;      // a read or write failed (device gone mid-use)
constexpr int kComBadArgument = -6;  // a setting out of range
constexpr int kComCancelled = -7;    // the user cancelled the running operation; the port is
                                     // closed (platform/wait_hook.h)
constexpr int kComInUse = -8;        // another program has the device (ComPortHolder says who)

constexpr int kParityNone = 0;
constexpr int kParityOdd = 1;
constexpr int kParityEven = 2;

// Opens COM `port` (or applies the new settings when it is open already) with the given
// baud rate, parity (0 none, 1 odd, 2 even), data bits, stop bits and queue sizes in bytes.
// deviceName "" derives the device from the port number. 0, or a negative code.
[[nodiscard]] int OpenComConfig(int port, const char* deviceName, long baudRate, int parity,
                                int dataBits, int stopBits, int inputQueueSize,
                                int outputQueueSize);
// Every later read or write on the port waits at most timeout_s seconds. 0 or negative.
int SetComTime(int port, double timeout_s);
int FlushInQ(int port);
int FlushOutQ(int port);
// Queues one byte for sending: 1, or a negative code.
int ComWrtByte(int port, int byte);
// Queues `count` bytes for sending at once, so that no pause of the calling thread can open a gap
// between them on the line (a Modbus slave takes a pause of 1.5 characters as the end of the
// request). Returns how many were queued before a write failed (count when none failed), or a
// negative code when the port is not open.
int ComWrt(int port, const unsigned char* bytes, int count);
// Bytes not yet on the line; 0 once drained (negative when the port is not open).
[[nodiscard]] int GetOutQLen(int port);
// Waits until the output queue has drained or timeout_s has passed, without spinning.
// 0 when drained, kComTimeout, or another negative code.
int WaitOutQEmpty(int port, double timeout_s);
// The next received byte 0..255; kComTimeout when none arrived within the time-out;
// another negative code on any other error (a vanished device reports at once).
[[nodiscard]] int ComRdByte(int port);
// Closes the port; harmless on a port that is not open. 0. The device's lock goes with it
// unless the port is held (below).
int CloseCom(int port);

// One program per device: the first open of a port locks its device for this program (flock
// on the device and the UUCP lock file, platform/port_lock.h), so that another program - this
// tool's window or command line, or any tool that keeps the convention - is refused with
// kComInUse instead of sharing the line, root or not. A port opens and closes for every
// exchange; holding it keeps the lock from one exchange to the next, so that nobody slips in
// between them. The lock follows the device: when the port's name comes to lead elsewhere, the
// old device is let go and the new one locked.
//
// Holds COM `port` until ReleaseComPort, and locks its device now when it is not locked yet:
// 0, kComInUse, or the code an open would give (the hold stays even then, and the next open
// tries again).
int HoldComPort(int port);
// Ends the hold; the lock goes now, or at the CloseCom of a port that is open.
void ReleaseComPort(int port);
// Who had the device when the last open or hold of COM `port` was refused with kComInUse:
// "solvanti-cli (pid 1234)", or "another program" when no pid could be found; "" once an open
// or hold has locked it since, or when none was refused so.
std::string ComPortHolder(int port);
// Blocks the calling thread for `seconds` (through the clock seam); ends at once when the
// running operation is cancelled.
void Delay(double seconds);

// The device path COM `port` stands for now, or "" when there is none.
std::string ComPortDevice(int port);
// One line for the user: the device and, where known, what it is ("/dev/ttyUSB0 (FT232R USB
// UART)", "not present").
std::string DescribeComPort(int port);
// Lists the system's serial ports now, for the lookups above to use for the next second (they
// list by themselves when they need to). Start-up calls it on a thread of its own, so the
// listing (tens of milliseconds) overlaps the loading of the panels. Any thread.
void RefreshComPortList();
