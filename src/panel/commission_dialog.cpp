/*
 * Shows one step of a repeated dialogue: the state passed in fills the window, and the return
 * value says whether to go on with another sensor. Nothing of the window outlives a call, so the
 * table, the address and the last step's text are rebuilt from CommissionState each time, and the
 * caller must update that state between calls. While pop-ups are answered, a stored responder gets
 * the state itself and no window appears.
 */
#include "panel/commission_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"

using solvanti::ui::OnUi;
using solvanti::ui::PopupScope;

namespace {

// Guards g_responder, which may be set on one thread while CommissionPopup reads it on another.
std::mutex g_responder_mutex;
CommissionResponder g_responder;

// The unicast slave addresses of Modbus; 0 is broadcast, which leaves 0 free to mean "no address
// left" in next_address.
constexpr int kFirstSlave = 1;
constexpr int kLastSlave = 247;

// Builds a read-only table with one row per entry of state.sensors, in the vector's order. The
// parent owns the table and the table owns its items, so nothing here is deleted by hand.
QTableWidget* sensor_table(const CommissionState& state, QWidget* parent) {
    auto* table = new QTableWidget(static_cast<int>(state.sensors.size()), 3, parent);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Serial number"), QStringLiteral("Address"), QStringLiteral("Result")});
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table for the next control instead of walking through its cells, which
    // keeps the buttons within reach of the keyboard.
    table->setTabKeyNavigation(false);
    table->setAccessibleName(QStringLiteral("Sensors addressed"));
    table->setAccessibleDescription(QStringLiteral("CommissionTable"));
    for (int row = 0; row < static_cast<int>(state.sensors.size()); ++row) {
        const CommissionedSensor& s = state.sensors[static_cast<std::size_t>(row)];
        const QString serial = s.serial_number.empty() ? QStringLiteral("(not known)")
                                                       : QString::fromStdString(s.serial_number);
        table->setItem(row, 0, new QTableWidgetItem(serial));
        table->setItem(row, 1, new QTableWidgetItem(QString::number(s.address)));
        auto* result = new QTableWidgetItem(QString::fromStdString(s.result));
        result->setToolTip(result->text());  // a refusal's reason is longer than the column
        table->setItem(row, 2, result);
    }
    table->setMinimumSize(420, 140);
    // The newest entry is the last row, so a list longer than the table's height opens with the
    // latest result in view.
    if (!state.sensors.empty()) table->scrollToBottom();
    return table;
}

}  // namespace

void SetCommissionResponder(CommissionResponder responder) {
    std::lock_guard lock(g_responder_mutex);
    g_responder = std::move(responder);
}

int CommissionPopup(CommissionState& state) {
    if (solvanti::ui::PopupsAnswered()) {
        CommissionResponder answer;
        {
            std::lock_guard lock(g_responder_mutex);
            // The copy lets the responder run without the lock held, so it may itself call
            // SetCommissionResponder without a deadlock.
            answer = g_responder;
        }
        if (!answer) return 0;
        // Any answer other than 1 counts as finished, so callers see only 0 or 1. Changes the
        // responder made to the state stay in either case.
        return answer(state) == 1 ? 1 : 0;
    }
    // The dialog edits this copy, so finishing leaves state.next_address as it was. The lambda
    // holds it by reference, and OnUi returns the lambda's result, so it is up to date when read
    // below.
    int next = state.next_address;
    const int go = OnUi([&] {
        PopupScope scope;
        QDialog dialog(solvanti::ui::OwnerWindow());
        dialog.setWindowTitle(QStringLiteral("Address sensors one by one"));
        auto* layout = new QVBoxLayout(&dialog);
        auto* intro = new QLabel(
            QStringLiteral(
                "Connect one sensor alone to COM %1: every sensor on the line takes an address "
                "written to the service address 253. It gets the address below, in Zeta or "
                "Modbus mode (a sensor in Zeta mode is switched to Modbus), and is checked at "
                "its new address. Then disconnect it and connect the next.")
                .arg(state.port),
            &dialog);
        intro->setWordWrap(true);
        layout->addWidget(intro);
        auto* form = new QFormLayout;
        auto* address = new QSpinBox(&dialog);
        address->setRange(kFirstSlave, kLastSlave);
        // With next at 0 the range would clamp the field to 1, which would look like an address on
        // offer; it shows 247 instead, while the accepting button is disabled further down.
        address->setValue(next == 0 ? kLastSlave : next);
        // Only the first address can be chosen. Once first_fixed is set the field merely displays
        // the value, and reading it on acceptance gives back the same number: 12 goes in and 12
        // comes out.
        address->setEnabled(!state.first_fixed);
        address->setAccessibleName(QStringLiteral("Address for this sensor"));
        address->setAccessibleDescription(QStringLiteral("CommissionAddressInput"));
        form->addRow(
            state.first_fixed ? QStringLiteral("Next address:") : QStringLiteral("&First address:"),
            address);
        layout->addLayout(form);
        layout->addWidget(sensor_table(state, &dialog));
        if (!state.last_step.empty()) {
            auto* last = new QLabel(QString::fromStdString(state.last_step), &dialog);
            last->setWordWrap(true);
            last->setAccessibleName(QStringLiteral("Last sensor"));
            last->setAccessibleDescription(QStringLiteral("CommissionLastStep"));
            layout->addWidget(last);
        }
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Close, &dialog);
        QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
        ok->setText(QStringLiteral("&Address this sensor"));
        ok->setAccessibleDescription(QStringLiteral("CommissionNextButton"));
        QPushButton* close = buttons->button(QDialogButtonBox::Close);
        close->setText(QStringLiteral("F&inish"));
        close->setAccessibleDescription(QStringLiteral("CommissionFinishButton"));
        // Renaming the buttons leaves their roles alone: Ok still emits accepted, and Close has
        // the reject role, so it ends the dialog through rejected, just as Escape does.
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        ok->setDefault(true);
        ok->setFocus();
        // Every address is given: nothing is left for another sensor.
        ok->setEnabled(next != 0);
        // Must come after the focus given to the other button above: a disabled button takes no
        // keyboard input, so with no address left the focus moves to the one that still works.
        if (next == 0) close->setFocus();
        if (dialog.exec() != QDialog::Accepted) return 0;
        next = address->value();
        return 1;
    });
    if (go != 1) return 0;
    if (next != 0) state.next_address = next;
    return 1;
}
