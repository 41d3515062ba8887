#pragma once
// The widget classes of this application's own that its panel file names.

// Registers them with the UI services (ui/ui_widget_classes.h): call once before the panel file
// is loaded. The logger's live chart is SolvantiLoggerChart.
void RegisterPanelWidgets();
