// What assistive technology reads from the controls that only show values. A value display (a
// label with a control number) says what it is as its name ("Counts") and gives what it shows
// through the text interface ("812"): the Linux accessibility bus carries a label's text only
// there, so a name alone would leave the number unheard. The status lamp is a picture whose
// name and text say its colour and what the colour means ("green: OK"). A chart says what it
// draws.
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include <algorithm>

#include "ui/ui_accessible.h"
#include "ui/ui_widgets.h"

namespace solvanti::ui {

namespace {

// A read-only text: no caret a user could move, no geometry per character (the label lays its
// text out itself), selection as the label holds it.
class ShownText : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    ShownText(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}
    virtual QString shown() const = 0;

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(int startOffset, int endOffset) const override {
        const QString all = shown();
        if (endOffset < 0 || endOffset > all.size()) endOffset = static_cast<int>(all.size());
        startOffset = std::clamp(startOffset, 0, endOffset);
        return all.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(shown().size()); }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = std::max(offset, characterCount());
        return {};
    }
    int selectionCount() const override { return 0; }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = 0;
    }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
};

class ValueDisplay : public ShownText {
  public:
    explicit ValueDisplay(QLabel* label) : ShownText(label, QAccessible::StaticText) {}
    QString shown() const override { return static_cast<QLabel*>(widget())->text(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? shown() : name;
        }
        return QAccessibleWidget::text(t);
    }
    using ShownText::text;

    // The label's own selection (the displays can be selected with the mouse to copy a value).
    int selectionCount() const override {
        return static_cast<QLabel*>(widget())->hasSelectedText() ? 1 : 0;
    }
    void selection(int index, int* startOffset, int* endOffset) const override {
        auto* label = static_cast<QLabel*>(widget());
        *startOffset = *endOffset = 0;
        if (index != 0 || !label->hasSelectedText()) return;
        *startOffset = label->selectionStart();
        *endOffset = *startOffset + static_cast<int>(label->selectedText().size());
    }
};

// What each colour the operations set stands for.
QString LampState(int rgb) {
    switch (rgb) {
        case 0x808080:
            return QStringLiteral("grey: idle");
        case 0xFFFF00:
            return QStringLiteral("yellow: busy");
        case 0x00FF00:
            return QStringLiteral("green: OK");
        case 0xFF0000:
            return QStringLiteral("red: error");
        default:
            return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper();
    }
}

class Lamp : public ShownText {
  public:
    // A picture rather than Qt's indicator role, which the Linux bus knows only as "unknown".
    explicit Lamp(Led* led) : ShownText(led, QAccessible::Graphic) {}
    QString shown() const override { return LampState(static_cast<Led*>(widget())->onColor()); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        if (t == QAccessible::Name) {
            const QString name = widget()->accessibleName();
            return name.isEmpty() ? shown() : name + QStringLiteral(", ") + shown();
        }
        return QAccessibleWidget::text(t);
    }
    using ShownText::text;
};

class Chart : public ShownText {
  public:
    Chart(QWidget* chart, const DrawsData* data)
        : ShownText(chart, QAccessible::Chart), data_(data) {}
    QString shown() const override { return data_->spokenSummary(); }

  private:
    const DrawsData* data_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* led = qobject_cast<Led*>(object)) return new Lamp(led);
    if (auto* data = dynamic_cast<DrawsData*>(object)) {
        return new Chart(static_cast<QWidget*>(object), data);
    }
    auto* label = qobject_cast<QLabel*>(object);
    if (label != nullptr && label->property("control").isValid()) return new ValueDisplay(label);
    return nullptr;
}

QAccessibleTextInterface* TextOf(QWidget* control) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    return a != nullptr ? a->textInterface() : nullptr;
}

}  // namespace

QString SpokenRange(double lo, double hi) {
    const auto number = [](double v) { return QString::number(v, 'g', 7); };
    return lo == hi ? number(lo) : number(lo) + QStringLiteral(" to ") + number(hi);
}

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
}

void ClaimAccessible(QWidget* control) {
    // A label that gets its text from the panel file before its control number already has
    // Qt's own form, made for the event of that text (Qt makes it whether or not assistive
    // technology listens), which carries no text on the bus: it makes way for the display's.
    if (qobject_cast<Led*>(control) == nullptr && qobject_cast<QLabel*>(control) == nullptr &&
        dynamic_cast<DrawsData*>(control) == nullptr)
        return;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(control);
    if (a == nullptr || dynamic_cast<ShownText*>(a) != nullptr) return;
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
}

QString SpokenText(QWidget* control) {
    if (!QAccessible::isActive()) return {};
    QAccessibleTextInterface* t = TextOf(control);
    return t != nullptr ? t->text(0, t->characterCount()) : QString();
}

void AnnounceChange(QWidget* control, const QString& before) {
    if (!QAccessible::isActive()) return;
    QAccessibleTextInterface* t = TextOf(control);
    if (t == nullptr) return;
    const QString now = t->text(0, t->characterCount());
    if (now == before) return;
    // As a removal and an insertion: the bridge passes these on as they are, whereas Qt's
    // releases differ in what they send for a single update event.
    if (!before.isEmpty()) {
        QAccessibleTextRemoveEvent removed(control, 0, before);
        QAccessible::updateAccessibility(&removed);
    }
    if (!now.isEmpty()) {
        QAccessibleTextInsertEvent inserted(control, 0, now);
        QAccessible::updateAccessibility(&inserted);
    }
    if (qobject_cast<Led*>(control) != nullptr) {
        QAccessibleEvent renamed(control, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

}  // namespace solvanti::ui
