#pragma once
// What assistive technology reads from the controls that only show values.

#include <QString>

class QWidget;

namespace solvanti::ui {

// Once, at start: the accessible forms of value displays and the status lamp.
void InstallAccessibility();
// Tells assistive technology that a value display now shows value.
void AnnounceValue(QWidget* display, const QString& value);

}  // namespace solvanti::ui
