#include "panel/panel_widgets.h"

#include "panel/logger_chart.h"
#include "ui/ui_widget_classes.h"

void RegisterPanelWidgets() {
    solvanti::ui::RegisterWidgetClass("SolvantiLoggerChart", [](QWidget* parent) -> QWidget* {
        return new solvanti::panel::LoggerChart(parent);
    });
}
