/*
 * Runs one framed exchange for a curve transfer and gives the caller its own copy of the reply.
 */
#include "calibration/sensor_exchange.h"

#include <cassert>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/port_hold.h"
#include "link/zeta_exchange.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace solvanti::calibration {

int selected_port() {
    assert(IsUiThread() && "a curve transfer runs on the UI thread");
    return chosen_com_port();
}

LineOutcome exchange(int port, const std::string& command, std::string& reply,
                     std::vector<std::string>* misfits) {
    reply.clear();
    // Taken before use_com_port, so that choosing the port, the run and copying reply_buffer stay
    // together.
    link::LinkGuard guard;
    use_com_port(port);
    const FramedRun run = run_framed(port, command.c_str());
    const LinkResult& r = run.result;
    // Appended after a failed run too; earlier entries stay.
    if (misfits != nullptr) misfits->insert(misfits->end(), r.misfits.begin(), r.misfits.end());
    if (r.ok()) reply = reply_buffer;
    return run.outcome;
}

}  // namespace solvanti::calibration
