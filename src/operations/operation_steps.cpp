#include "operations/operation_steps.h"

#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "platform/panel_contract.h"
#include "platform/serial.h"
#include "platform/ui.h"

void show_busy() {
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
    SetCtrlVal(MainPanel, StatusText, kBusyText);
}

void show_result(bool ok) {
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, ok ? kColourOk : kColourError);
    SetCtrlVal(MainPanel, StatusText, ok ? "OK!" : "Error!");
}

void reset_log(int panel, int log, const char* title) {
    ResetTextBox(panel, log, title);
}

void append_log(int panel, int log, const char* text) {
    SetCtrlVal(panel, log, text);
}

int read_com_port() {
    int port = 0;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    current_com_port = port;
    return port;
}

// The two tries of SendZetaMessage, run here so that the caller also learns the reply's length:
// the identity checks compare the whole payload, not only the text up to a NUL inside it.
int framed_exchange(int port, const char* command, char* buffer, std::size_t capacity,
                    std::size_t* reply_length) {
    int result = kPortNotOpened;
    for (int attempt = 0; attempt < 2; ++attempt) {
        Delay(kZetaRetryPause_s);
        result = send_zeta_message(port, kZetaBaud, 0, 0, command);
        if (result != 0) continue;
        result = receive_zeta_message(port, buffer, capacity);
        if (result >= 0) {
            if (reply_length != nullptr) *reply_length = static_cast<std::size_t>(result);
            return 0;
        }
    }
    return result;
}

DimmedWhileRunning::DimmedWhileRunning(int panel, int control) : panel_(panel), control_(control) {
    SetCtrlAttribute(panel_, control_, ATTR_DIMMED, 1);
}

DimmedWhileRunning::~DimmedWhileRunning() {
    SetCtrlAttribute(panel_, control_, ATTR_DIMMED, 0);
}
