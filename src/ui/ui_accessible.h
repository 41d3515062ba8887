#pragma once
// What assistive technology reads from the controls that only show values.

#include <QString>

class QWidget;

namespace solvanti::ui {

// Once, at start: the accessible forms of value displays and the status lamp.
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
