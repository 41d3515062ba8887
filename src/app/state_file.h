#pragma once
// Where the values of the main window survive between runs.

// Name of the panel-state file in the per-user configuration directory, and its state index.
constexpr const char* kPanelStateFileName = "Solvanti_V1_settings.set";
constexpr int kPanelStateIndex = 1;
