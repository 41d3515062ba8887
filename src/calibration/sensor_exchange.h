#pragma once
// The part of a sensor operation that the two curve transfers share beyond the common steps of
// operations/operation_steps.h: one framed exchange under the link lock, taken for the exchange
// alone so that no pop-up of programming holds it.

#include <string>
#include <vector>

#include "operations/exchange_report.h"

namespace solvanti::calibration {

// The port chosen now (chosen_com_port), read once when a transfer starts.
int selected_port();

// One framed exchange with its two tries on `port`, holding the link lock only for the
// exchange itself, its outcome noted for StatusDetail (operations/exchange_report.h). kOk or
// kRefused when a try got a correct reply frame; the reply text is then in `reply` (copied out
// of reply_buffer before the lock is let go). Otherwise `reply` is "". With `misfits`, the
// replies that came whole but could not be the command's answer are appended there, as they
// came (link/zeta_reply.h).
LineOutcome exchange(int port, const std::string& command, std::string& reply,
                     std::vector<std::string>* misfits = nullptr);
// Whether an exchange with that outcome got its reply.
inline bool answered(LineOutcome outcome) {
    return outcome == LineOutcome::kOk || outcome == LineOutcome::kRefused;
}

}  // namespace solvanti::calibration
