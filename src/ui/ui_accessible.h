#pragma once
// What assistive technology reads from the controls that only show values.

#include <QString>

class QWidget;

namespace solvanti::ui {

// A widget that draws data (a chart) says in words what it draws: assistive technology reads
// that as its text, with the role of a chart. Words, not points: the points are in the table
// beside each chart.
class DrawsData {
  public:
    virtual ~DrawsData() = default;
    virtual QString spokenSummary() const = 0;
};
// A span of values as a chart's summary says it: "0 to 70", or "812" when both ends are one.
QString SpokenRange(double lo, double hi);

// Once, at start: the accessible forms of value displays, the status lamp and charts.
void InstallAccessibility();
// Once a control is registered (its control number known): its accessible form is the one
// for its kind.
void ClaimAccessible(QWidget* control);
// What assistive technology reads as the control's text now (empty while none listens).
QString SpokenText(QWidget* control);
// Tells assistive technology that the control's text, which was `before` (from SpokenText),
// has changed.
void AnnounceChange(QWidget* control, const QString& before);

}  // namespace solvanti::ui
