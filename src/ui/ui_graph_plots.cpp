// What the graph shows, plot by plot.
#include <QPointF>

#include "ui/ui_dispatch.h"
#include "ui/ui_registry.h"
#include "ui/ui_widgets.h"

using namespace solvanti::ui;

// The plots are copied into a local list inside the call to OnUi, and the caller's list is
// replaced only when that returned 0. On an unknown control or one that is no graph, `plots` keeps
// what it held before.
int GetGraphPlots(int panel, int control, std::vector<PlotInfo>& plots) {
    std::vector<PlotInfo> result;
    const int rc = OnUi([&]() -> int {
        int error = 0;
        Control* c = FindControl(panel, control, error);
        if (c == nullptr) return error;
        if (c->kind() != Kind::Graph) return kUiWrongType;
        for (const auto& [handle, plot] : static_cast<GraphView*>(c->widget.data())->plots()) {
            PlotInfo info;
            info.color = plot.color;
            for (const QPointF& p : plot.points) info.points.emplace_back(p.x(), p.y());
            result.push_back(std::move(info));
        }
        return 0;
    });
    if (rc == 0) plots = std::move(result);
    return rc;
}
