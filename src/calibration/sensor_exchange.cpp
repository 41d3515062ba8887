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

bool exchange(int port, const std::string& command, std::string& reply,
              std::vector<std::string>* misfits) {
    reply.clear();
    link::LinkGuard guard;
    use_com_port(port);
    const LinkResult r = zeta_exchange(port, command.c_str(), reply_buffer, kReplyBufferSize);
    if (misfits != nullptr) misfits->insert(misfits->end(), r.misfits.begin(), r.misfits.end());
    if (!r.ok()) return false;
    reply = reply_buffer;
    return true;
}

}  // namespace solvanti::calibration
