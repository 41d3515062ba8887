#include "link/port_hold.h"

#include "link/link_state.h"
#include "platform/serial.h"

namespace {

int g_held_port = 0;  // under the link lock, as current_com_port

}  // namespace

void use_com_port(int port) {
    current_com_port = port;
    if (port == g_held_port) return;
    if (g_held_port > 0) ReleaseComPort(g_held_port);
    g_held_port = port;
    // A refusal is not final here: the exchange's own open tries again and reports it.
    if (port > 0) (void)HoldComPort(port);
}

void release_com_port() {
    if (g_held_port > 0) ReleaseComPort(g_held_port);
    g_held_port = 0;
}

std::string port_in_use_text(int port) {
    const std::string holder = ComPortHolder(port);
    if (holder.empty()) return {};
    return "COM " + std::to_string(port) + " is in use by " + holder;
}
