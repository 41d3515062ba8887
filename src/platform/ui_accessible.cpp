// What assistive technology reads from the controls that only show values: a value display
// (a label with a control number) says what it is as its name ("Counts") and what it shows as
// its value, and the status lamp names its colour. Without this a label's name is its text,
// so a screen reader would hear "8123" with nothing to say what the number is.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include "platform/ui_accessible.h"
#include "platform/ui_widgets.h"

namespace solvanti::ui {

namespace {

class ValueDisplay : public QAccessibleWidget {
  public:
    explicit ValueDisplay(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    QString text(QAccessible::Text t) const override {
        const QString shown = static_cast<QLabel*>(widget())->text();
        if (t == QAccessible::Value) return shown;
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? shown : name;
        }
        return QAccessibleWidget::text(t);
    }
};

QString ColourName(int rgb) {
    switch (rgb) {
        case 0x808080:
            return QStringLiteral("grey");
        case 0xFFFF00:
            return QStringLiteral("yellow");
        case 0x00FF00:
            return QStringLiteral("green");
        case 0xFF0000:
            return QStringLiteral("red");
        default:
            return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
    }
}

class Lamp : public QAccessibleWidget {
  public:
    explicit Lamp(Led* led) : QAccessibleWidget(led, QAccessible::Indicator) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return ColourName(static_cast<Led*>(widget())->onColor());
        return QAccessibleWidget::text(t);
    }
};

// Asked as soon as a widget's accessible name is set, so the panel file gives a display its
// control number before its accessible name.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* led = qobject_cast<Led*>(object)) return new Lamp(led);
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property("control").isValid()) return new ValueDisplay(label);
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void AnnounceValue(QWidget* display, const QString& value) {
    if (!QAccessible::isActive()) return;
    QAccessibleValueChangeEvent event(display, value);
    QAccessible::updateAccessibility(&event);
}

}  // namespace solvanti::ui
