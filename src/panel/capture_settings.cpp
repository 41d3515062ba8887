/*
 * Puts up a modal form for two numbers and hands them back only when it is accepted. The popup
 * first checks whether pop-ups are being answered: if so, the stored responder decides and no
 * window is built; otherwise the dialog is built and run inside OnUi. Both paths work on copies of
 * the caller's values, which are written back only after a result of 1.
 */
#include "panel/capture_settings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <mutex>
#include <utility>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"

using solvanti::ui::OnUi;
using solvanti::ui::PopupScope;

namespace {

std::mutex g_responder_mutex;
CaptureSettingsResponder g_responder;

}  // namespace

void SetCaptureSettingsResponder(CaptureSettingsResponder responder) {
    std::lock_guard lock(g_responder_mutex);
    g_responder = std::move(responder);
}

int CaptureSettingsPopup(int& count, double& pause_s) {
    if (solvanti::ui::PopupsAnswered()) {
        CaptureSettingsResponder answer;
        {
            // Copied under the lock but called after it is released: a responder that calls
            // SetCaptureSettingsResponder would otherwise lock the same non-recursive mutex twice.
            std::lock_guard lock(g_responder_mutex);
            answer = g_responder;
        }
        if (!answer) return 0;
        int c = count;
        double p = pause_s;
        if (answer(c, p) != 1) return 0;
        count = c;
        pause_s = p;
        return 1;
    }
    int c = count;
    double p = pause_s;
    const int ok = OnUi([&] {
        PopupScope scope;
        QDialog dialog(solvanti::ui::OwnerWindow());
        dialog.setWindowTitle(QStringLiteral("Capture calibration point"));
        auto* layout = new QFormLayout(&dialog);
        auto* intro = new QLabel(
            QStringLiteral("The counts are read this many times and averaged; then you give the "
                           "reference water content of the sample."),
            &dialog);
        intro->setWordWrap(true);
        layout->addRow(intro);
        auto* readings = new QSpinBox(&dialog);
        // The range goes before the value, since a spin box clamps to its present range and starts
        // with a maximum of 99: 500 set first would become 99. A count of 0 passed in shows as 1.
        readings->setRange(1, 1000);
        readings->setValue(c);
        readings->setAccessibleDescription(QStringLiteral("CaptureReadingsInput"));
        layout->addRow(QStringLiteral("&Readings:"), readings);
        auto* pause = new QDoubleSpinBox(&dialog);
        pause->setRange(0.0, 60.0);
        // One decimal also rounds what is passed in: a pause of 0.52 shows, and comes back on
        // Start, as 0.5.
        pause->setDecimals(1);
        pause->setSingleStep(0.1);
        pause->setSuffix(QStringLiteral(" s"));
        pause->setValue(p);
        pause->setAccessibleDescription(QStringLiteral("CapturePauseInput"));
        layout->addRow(QStringLiteral("&Pause between readings:"), pause);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Start"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addRow(buttons);
        if (dialog.exec() != QDialog::Accepted) return 0;
        c = readings->value();
        p = pause->value();
        return 1;
    });
    if (ok != 1) return 0;
    count = c;
    pause_s = p;
    return 1;
}
