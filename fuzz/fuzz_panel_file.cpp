// Fuzzes the panel file reader (BuildPanelFile, BuildPanelPage) on file bytes, as the program
// loads its panel file at start: the file is read with the pages not shown first kept as text,
// then each kept page is built as when it is first shown, and everything built is deleted.
// Any input must end either in a widget tree or in one failure message that names a line; it
// must never crash, hang, leak or leave a widget behind.
#include <QApplication>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/ui_panel_file.h"
#include "ui/ui_widget_classes.h"

namespace {

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// A failure is the one line the start-up prints beside the file: "line N: ...".
bool NamesALine(const QString& error) {
    if (!error.startsWith(QLatin1String("line "))) return false;
    const qsizetype colon = error.indexOf(u':');
    bool ok = false;
    return colon > 5 && error.mid(5, colon - 5).toLongLong(&ok) >= 0 && ok;
}

void Quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int WidgetsAlive() {
    return static_cast<int>(QApplication::allWidgets().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's warnings (a layout cell taken twice, ...) are not the reader's failures; printing
    // them would only slow the run.
    qInstallMessageHandler(Quiet);
    static QApplication app(*argc, *argv);
    // The application registers a class of its own before it loads its panel file; a plain
    // widget stands in for it here.
    solvanti::ui::RegisterWidgetClass("SolvantiLoggerChart",
                                      [](QWidget* parent) { return new QWidget(parent); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int before = WidgetsAlive();
    std::vector<solvanti::ui::LaterPage> later;
    QString error;
    QWidget* root = solvanti::ui::BuildPanelFile(text, true, later, error);
    if (root == nullptr) {
        if (std::getenv("FUZZ_PANEL_SAY")) std::fprintf(stderr, "said: %s\n", qPrintable(error));
        Check(NamesALine(error), "a failed load names its line");
        Check(later.empty(), "a failed load keeps no page");
    } else {
        for (const solvanti::ui::LaterPage& page : later) {
            Check(page.page != nullptr && root->isAncestorOf(page.page),
                  "a kept page lies inside the file's widget");
            QString pageError;
            if (!solvanti::ui::BuildPanelPage(page.page, page.content, pageError))
                Check(NamesALine(pageError), "a page that fails names its line");
        }
        delete root;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (WidgetsAlive() != before) {
        for (QWidget* w : QApplication::allWidgets())
            std::fprintf(stderr, "alive: %s %s\n", w->metaObject()->className(),
                         qPrintable(w->objectName()));
    }
    Check(WidgetsAlive() == before, "every widget built is deleted with the file's widget");
    return 0;
}
