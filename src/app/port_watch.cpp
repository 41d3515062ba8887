#include "app/port_watch.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_controls.h"
#include "app/com_port_label.h"
#include "link/link_lock.h"
#include "link/sensor_finder.h"
#include "operations/operation_steps.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/com_ports.h"
#include "platform/port_changes.h"
#include "ui/ui.h"

namespace {

using solvanti::serial::ComPort;

// The watch sleeps until the system says the ports may have changed (platform/port_changes.h),
// then lists them off the UI thread; wall-clock time, not the clock seam, as plugging happens
// in real time.
struct Watch {
    std::mutex mutex;  // guards thread and changes
    std::thread thread;
    std::unique_ptr<solvanti::serial::PortChangeWatch> changes;
};
Watch g_watch;
// UI thread only: what the picker shows now.
std::vector<std::string> g_shown;
// The number the remembered adapter was taken for. A number set from code (no event) differs
// from it, and is then taken as chosen at the next look.
int g_chosen_number = -1;

int selected_port() {
    return chosen_com_port();
}

const ComPort* port_numbered(const std::vector<ComPort>& ports, int number) {
    for (const ComPort& p : ports) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

void select_picker_entry(int number) {
    int count = 0;
    if (GetNumListItems(MainPanel, PortPicker, count) != 0) return;
    for (int i = 0; i < count; ++i) {
        int value = 0;
        if (GetValueFromIndex(MainPanel, PortPicker, i, value) == 0 && value == number) {
            SetCtrlIndex(MainPanel, PortPicker, i);
            return;
        }
    }
    SetCtrlIndex(MainPanel, PortPicker, -1);
}

void fill_picker(const std::vector<ComPort>& ports) {
    std::vector<std::string> texts;
    for (const ComPort& p : ports) texts.push_back(solvanti::serial::com_port_entry_text(p));
    if (texts == g_shown) return;
    ClearListCtrl(MainPanel, PortPicker);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        InsertListItem(MainPanel, PortPicker, -1, texts[i].c_str(), ports[i].number);
    }
    g_shown = std::move(texts);
    select_picker_entry(selected_port());
}

void show_connection() {
    select_picker_entry(selected_port());
    show_com_port_device();
    show_protocol_mode();
}

// The user chose COM `number`: from now on it stands for the adapter there now, and for no
// other device (none: nothing to hold it to).
void choose_port(int number, const std::vector<ComPort>& ports) {
    const ComPort* p = port_numbered(ports, number);
    const std::string identity = p != nullptr ? solvanti::serial::adapter_identity(p->info) : "";
    const std::string name = p != nullptr ? solvanti::serial::adapter_name(p->info) : "";
    solvanti::serial::pin_com_port(number, identity, name);
    g_chosen_number = number;
    SetCtrlVal(MainPanel, ComPortIdentity, identity.c_str());
    SetCtrlVal(MainPanel, ComPortAdapterName, name.c_str());
    show_connection();
}

// One round of the watch on the UI thread, between operations: an operation reads the number
// once at its start, so moving it under a running one would split it across two adapters.
bool apply(const std::vector<ComPort>& ports) {
    if (solvanti::link::link_locked_by_this_thread()) return false;  // an operation is running
    if (!solvanti::link::try_lock_link()) return false;              // a logger tick is
    fill_picker(ports);
    const solvanti::serial::ComPortPin pin = solvanti::serial::com_port_pin();
    if (selected_port() != g_chosen_number) {
        choose_port(selected_port(), ports);
    } else if (pin.port != 0) {
        const int now_at = solvanti::serial::com_port_of_identity(ports, pin.identity);
        if (now_at != 0 && now_at != pin.port) {
            // The adapter came back under another number (re-plugged, ports renumbered).
            SetCtrlVal(MainPanel, ComPortSelector, now_at);
            solvanti::serial::pin_com_port(now_at, pin.identity, pin.name);
            g_chosen_number = now_at;
        }
    }
    show_connection();
    solvanti::link::unlock_link();
    return true;
}

// What a round shows and pins by: a round whose ports say the same as the last one's has
// nothing to apply, and leaves the UI thread (and the window) alone.
std::string ports_signature(const std::vector<ComPort>& ports) {
    std::string s;
    for (const ComPort& p : ports) {
        s += std::to_string(p.number) + '\n' + p.device + '\n' +
             solvanti::serial::com_port_entry_text(p) + '\n' +
             solvanti::serial::adapter_identity(p.info) + '\n';
    }
    return s;
}

// The devices the environment names: their folders are watched for the links coming and going.
std::vector<std::string> named_devices(const std::vector<ComPort>& ports) {
    std::vector<std::string> out;
    for (const ComPort& p : ports) {
        if (p.from_environment) out.push_back(p.device);
    }
    return out;
}

// A look that an operation kept out is taken again after this long, the operation ended.
constexpr int kBusyRetry_ms = 1000;

enum RoundResult { kApplied = 1, kBusy = 2, kStale = 3 };

void watch_loop(solvanti::serial::PortChangeWatch* changes, std::string applied,
                std::vector<std::string> named) {
    int retry_ms = -1;
    while (changes->wait(named, retry_ms)) {
        retry_ms = -1;
        const std::uint64_t generation = solvanti::serial::port_lister_generation();
        const std::vector<ComPort> ports = solvanti::serial::list_com_ports(true);
        named = named_devices(ports);
        std::string now = ports_signature(ports);
        if (now == applied) continue;
        // Refused at once after shutdown has begun (CloseCrossThreadCalls).
        const int result = CallOnUiThread([&ports, generation] {
            // Other ports were presented since this listing: the next round lists them.
            if (generation != solvanti::serial::port_lister_generation()) return int{kStale};
            return apply(ports) ? int{kApplied} : int{kBusy};
        });
        if (result == kApplied) applied = std::move(now);
        if (result == kBusy) retry_ms = kBusyRetry_ms;
    }
}

std::string cell_mode(const FoundPort& f) {
    if (f.mode == ProtocolMode::kUnknown) return f.problem;
    std::string mode = protocol_mode_name(f.mode);
    if (f.slave > 0) mode += " slave " + std::to_string(f.slave);
    return mode;
}

}  // namespace

void start_port_watch() {
    const std::vector<ComPort> ports = solvanti::serial::list_com_ports(true);
    // The picker lists the ports from the first paint on; the watch's rounds only show changes.
    fill_picker(ports);
    std::string identity, name;
    GetCtrlVal(MainPanel, ComPortIdentity, identity);
    GetCtrlVal(MainPanel, ComPortAdapterName, name);
    if (identity.empty()) {
        choose_port(selected_port(), ports);
    } else {
        solvanti::serial::pin_com_port(selected_port(), identity, name.empty() ? identity : name);
        g_chosen_number = selected_port();
        apply(ports);
    }
    std::lock_guard lock(g_watch.mutex);
    if (!g_watch.thread.joinable()) {
        g_watch.changes = std::make_unique<solvanti::serial::PortChangeWatch>();
        g_watch.thread = std::thread(watch_loop, g_watch.changes.get(), ports_signature(ports),
                                     named_devices(ports));
    }
}

void stop_port_watch() {
    std::lock_guard lock(g_watch.mutex);
    if (g_watch.changes) g_watch.changes->stop();
    if (g_watch.thread.joinable()) g_watch.thread.join();
    g_watch.changes.reset();
}

void sync_port_choice() {
    if (selected_port() != g_chosen_number) {
        choose_port(selected_port(), solvanti::serial::list_com_ports(false));
    }
}

void refresh_port_watch() {
    apply(solvanti::serial::list_com_ports(true));
}

int com_port_selector_changed(int, int, int event, void*, int, int) {
    // Both events: the arrows and the wheel change the value without a commit on some styles,
    // and the label must never name another device than the number shown.
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) {
        choose_port(selected_port(), solvanti::serial::list_com_ports(false));
    }
    return 0;
}

int port_picker_chosen(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int index = -1, number = 0;
    if (GetCtrlIndex(MainPanel, PortPicker, index) != 0 || index < 0) return 0;
    if (GetValueFromIndex(MainPanel, PortPicker, index, number) != 0) return 0;
    SetCtrlVal(MainPanel, ComPortSelector, number);
    choose_port(number, solvanti::serial::list_com_ports(false));
    return 0;
}

int find_result_chosen(int, int, int event, void*, int row, int) {
    if (event != EVENT_ACTIVATED) return 0;
    std::string port;
    if (GetTableCellVal(MainPanel, FindResultTable, MakePoint(1, row), port) != 0) return 0;
    // "COM 3"; the row that says there is no port at all has none to choose.
    const std::string prefix = "COM ";
    if (port.rfind(prefix, 0) != 0) return 0;
    int number = 0;
    for (std::size_t i = prefix.size(); i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9') return 0;
        number = number * 10 + (port[i] - '0');
    }
    if (number <= 0) return 0;
    SetCtrlVal(MainPanel, ComPortSelector, number);
    const std::vector<ComPort> ports = solvanti::serial::list_com_ports(false);
    choose_port(number, ports);
    fill_picker(ports);
    return 0;
}

int find_sensor_on_ports(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    SetCtrlAttribute(MainPanel, FindSensorButton, ATTR_DIMMED, 1);
    DeleteTableRows(MainPanel, FindResultTable, 1, -1);
    ProcessDrawEvents();
    const std::vector<ComPort> ports = solvanti::serial::list_com_ports(true);
    const std::vector<FoundPort> found = find_sensors(ports);
    for (const FoundPort& f : found) {
        const std::string texts[] = {"COM " + std::to_string(f.number), cell_mode(f),
                                     f.serial_number, f.adapter};
        AppendTableRow(MainPanel, FindResultTable, texts, VAL_CENTER_LEFT_JUSTIFIED);
    }
    if (found.empty()) {
        const std::string texts[] = {"", "", "", "No serial port on this computer"};
        AppendTableRow(MainPanel, FindResultTable, texts, VAL_CENTER_LEFT_JUSTIFIED);
    }
    if (sensors_found(found) == 1) {
        for (const FoundPort& f : found) {
            if (f.mode == ProtocolMode::kUnknown) continue;
            SetCtrlVal(MainPanel, ComPortSelector, f.number);
            choose_port(f.number, ports);
        }
    }
    fill_picker(ports);
    show_connection();
    SetCtrlAttribute(MainPanel, FindSensorButton, ATTR_DIMMED, 0);
    return 0;
}
