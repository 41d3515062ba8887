/*
 * Decides whether a write needs the user's consent, and keeps the last known sensor settings that
 * such a question quotes as the old value.
 */
#include "operations/confirm_write.h"

#include "panel/panel_contract.h"
#include "ui/ui.h"

bool ask_before_programming() {
    int on = 1;
    GetPreference(kAskBeforeProgrammingKey, on);
    return on != 0;
}

bool confirm_write(const std::string& question, const char* title) {
    if (!ask_before_programming()) return true;
    return ConfirmPopup(title, question.c_str()) == 1;
}

namespace {
// Indexed by the row of SettingsTable; empty: unknown.
std::string g_known[6];
}  // namespace

std::string known_setting(int row) {
    if (row < 1 || row > 5 || g_known[row].empty()) return "unknown";
    return g_known[row];
}

void note_setting(int row, const std::string& value) {
    // An empty value is stored as two quote characters, because an empty slot already means
    // unknown.
    if (row >= 1 && row <= 5) g_known[row] = value.empty() ? std::string("\"\"") : value;
}

void forget_setting(int row) {
    if (row >= 1 && row <= 5) g_known[row].clear();
}
