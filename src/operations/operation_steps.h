#pragma once
// The steps every sensor operation shares: the busy indication, the result ending, the log
// reset, reading the port, and a dimmed button that is made usable again on every way out. The
// framed exchange with its two tries is SendZetaMessage (link/zeta_exchange.h), called with the
// link lock held.

#include <string>
#include <vector>

#include "sensor/sensor_protocol.h"

// The Modbus slave address to which the address change and both mode switches are sent,
// whatever ModbusAddressInput holds.
constexpr int modbus_service_address = solvanti::sensor::kModbusServiceAddress;

constexpr const char* kBusyText = "Communication\nin progress!\n\nPlease Wait!";

// StatusLed yellow, then StatusText kBusyText; clears ModeHintText and starts watching for
// exchanges that fail in one protocol (link/protocol_mode.h). `operation` names it in
// StatusDetail ("Read settings"; operations/exchange_report.h).
void show_busy(const char* operation = nullptr);
// StatusLed green and StatusText "OK!" when ok, else red and "Error!"; colour first. Then
// ProtocolModeDisplay shows the mode last seen on the port, and after a failure ModeHintText
// says when the sensor was last seen in the other protocol's mode, and StatusDetail names the
// operation, its outcome and the time.
void show_result(bool ok);
// ProtocolModeDisplay: the mode last seen on the port ComPortSelector shows now.
void show_protocol_mode();
// Told around every pop-up that waits for the user (SetPopupWaitObserver, installed at start):
// while a question or a refusal waits, the status does not say that communication is in
// progress and StatusDetail says that the running operation waits for an answer; both come
// back afterwards as they were.
void status_waits_for_user(bool waiting);

// Replaces the whole text of a log text box with its title.
void reset_log(int panel, int log, const char* title);
// Appends to a log text box (a text box appends on SetCtrlVal).
void append_log(int panel, int log, const char* text);
// The dialogue lines of replies that came whole but could not be the answer to `command`
// (link/zeta_reply.h), each as it came: "Sensor --> PC:Probe North 3\n(no answer to GetCounts!:
// a whole number from 0 to 65535 expected)\n". Empty when there were none.
std::string misfit_lines(const std::vector<std::string>& misfits, const char* command);
// The operation's port, read once at its start (chosen_com_port), into current_com_port; returns
// it. Call with the link lock held.
int read_com_port();

// Dims a button for its lifetime: usable again however the operation ends.
class DimmedWhileRunning {
  public:
    DimmedWhileRunning(int panel, int control);
    ~DimmedWhileRunning();
    DimmedWhileRunning(const DimmedWhileRunning&) = delete;
    DimmedWhileRunning& operator=(const DimmedWhileRunning&) = delete;

  private:
    int panel_;
    int control_;
};

// Shows the link's Modbus dump lines (link/modbus_dump.h) in ModbusLog for its lifetime: the
// Modbus operations and the mode switches hold one while they run.
class ModbusDumpInLog {
  public:
    ModbusDumpInLog();
    ~ModbusDumpInLog();
    ModbusDumpInLog(const ModbusDumpInLog&) = delete;
    ModbusDumpInLog& operator=(const ModbusDumpInLog&) = delete;

  private:
    int observer_id_;
};
