/*
 * Maps class names to widget factories; registering a name again replaces its factory.
 */
#include "ui/ui_widget_classes.h"

#include <map>
#include <string>

namespace solvanti::ui {

namespace {

// Built at the first call, so registering during static initialisation finds a ready map.
std::map<std::string, WidgetFactory>& Classes() {
    static std::map<std::string, WidgetFactory> classes;
    return classes;
}

}  // namespace

void RegisterWidgetClass(const char* className, WidgetFactory create) {
    Classes()[className] = create;
}

WidgetFactory FindWidgetClass(const char* className) {
    const auto it = Classes().find(className);
    return it == Classes().end() ? nullptr : it->second;
}

}  // namespace solvanti::ui
