#pragma once
// The parts of a sensor operation that the two curve transfers share: the status display and
// one framed exchange under the link lock.

#include <string>

namespace solvanti::calibration {

// StatusLed colour first, then StatusText.
void show_busy();
void show_result(bool ok);

// Reads the port number from ComPortSelector.
int selected_port();

// One framed exchange with its two tries on `port`, holding the link lock only for the
// exchange itself. True when a try got a correct reply frame; the reply text is then in
// `reply` (copied out of reply_buffer before the lock is let go). On failure `reply` is "".
bool exchange(int port, const std::string& command, std::string& reply);

}  // namespace solvanti::calibration
