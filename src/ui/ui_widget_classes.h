#pragma once
// Widget classes of the application's own that its panel file may name (as Qt Designer's custom
// widgets): the loader builds them with the factory given here. The UI services give such a
// control no value, label or panel state of its own (it is of kind Other); the application's
// code that owns the class reaches its widget through the control's handle.
//
// Register before the first panel file is loaded, on the UI thread (or before it runs).

class QWidget;

namespace solvanti::ui {

using WidgetFactory = QWidget* (*)(QWidget* parent);

// Registers or replaces the factory of `className` (the panel file's class attribute).
void RegisterWidgetClass(const char* className, WidgetFactory create);
// The factory of `className`; nullptr when none is registered.
WidgetFactory FindWidgetClass(const char* className);

}  // namespace solvanti::ui
