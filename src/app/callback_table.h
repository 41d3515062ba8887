#pragma once
// The names under which the panel file binds the program's functions to controls.

#include <span>

#include "ui/ui.h"

// Every function of the program that exists to be bound, by its name; passed to
// RegisterCallbacks before the panels are loaded. Static storage: outlives every panel.
std::span<const CallbackEntry> callback_table();
