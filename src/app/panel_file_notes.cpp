/*
 * Gathers messages in one string under a mutex, so that they can be added on one thread and taken
 * on another.
 */
#include "app/panel_file_notes.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_notes;

}  // namespace

void note_panel_file_message(const char* text) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_notes.empty()) {
        g_notes += "; ";
    }
    g_notes += text;
}

std::string take_panel_file_notes() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::string notes;
    // Taking and emptying happen under one lock, so no message is lost between them.
    notes.swap(g_notes);
    return notes;
}
