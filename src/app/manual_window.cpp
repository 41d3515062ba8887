// The manual window: a chooser of the documents and a reader that renders them. Not modal, so
// that the manual stays open beside the page the technician works on.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>

#include "app/manual.h"
#include "ui/ui.h"

#ifndef SOLVANTI_DATA_DIR
// Must be a plain string literal, as manual_dir hands it to QStringLiteral.
#define SOLVANTI_DATA_DIR ""
#endif

namespace {

// The manual beside the program (the build tree), else where the package installs it.
QString manual_dir() {
    const QStringList candidates{
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("manual")),
        QDir(QStringLiteral(SOLVANTI_DATA_DIR)).filePath(QStringLiteral("manual"))};
    for (const QString& dir : candidates) {
        if (QFileInfo::exists(QDir(dir).filePath(QStringLiteral("README.md")))) return dir;
    }
    // Neither folder has a README.md: the last one is returned all the same, so that show_manual
    // has a folder to search and to name in its message.
    return candidates.back();
}

// The main panel is found by its object name, else the active window is taken. The result can be
// null, which show_manual allows for.
QWidget* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("MainPanel")) return w;
    }
    return QApplication::activeWindow();
}

// Replaces what the reader shows. A file that cannot be opened is named in the reader itself, so
// no stale document stays under the new title.
void show_document(QTextBrowser* reader, const ManualDocument& doc) {
    QFile file(QString::fromStdString(doc.path));
    if (!file.open(QIODevice::ReadOnly)) {
        reader->setPlainText(QStringLiteral("The document %1 could not be read.")
                                 .arg(QString::fromStdString(doc.path)));
        return;
    }
    const QByteArray bytes = file.readAll();
    // Pictures and links of the README are relative to its folder.
    reader->setSearchPaths({QFileInfo(file).absolutePath()});
    // Only manual pages go through the converter; the other documents are Markdown already.
    const std::string markdown =
        doc.man_page ? man_page_to_markdown(std::string_view(bytes.data(), bytes.size()))
                     : std::string(bytes.data(), bytes.size());
    reader->setMarkdown(QString::fromStdString(markdown));
}

// Turns null by itself when the dialog is deleted, so it never points to a closed window. UI
// thread only.
QPointer<QDialog> g_window;

}  // namespace

int show_manual(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Still open: it is brought to the front with the document the user was reading, and the
    // folder is not searched again.
    if (g_window) {
        g_window->show();
        g_window->raise();
        g_window->activateWindow();
        return 0;
    }
    const QString dir = manual_dir();
    const std::vector<ManualDocument> docs = manual_documents(dir.toStdString());

    // Qt::Window makes it a window of its own despite the parent, which still owns it and deletes
    // it at the latest with itself.
    auto* window = new QDialog(main_window(), Qt::Window);
    window->setObjectName(QStringLiteral("ManualWindow"));
    // Closing deletes the dialog and thereby clears g_window; the next call builds a new one and
    // reads the folder afresh.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Solvanti Configuration Tool manual"));
    auto* layout = new QVBoxLayout(window);
    auto* chooser = new QComboBox(window);
    chooser->setObjectName(QStringLiteral("ManualDocumentSelector"));
    chooser->setAccessibleName(QStringLiteral("Document"));
    chooser->setAccessibleDescription(QStringLiteral("ManualDocumentSelector"));
    auto* reader = new QTextBrowser(window);
    reader->setObjectName(QStringLiteral("ManualText"));
    reader->setAccessibleName(QStringLiteral("Manual"));
    reader->setAccessibleDescription(QStringLiteral("ManualText"));
    reader->setOpenExternalLinks(true);
    layout->addWidget(chooser);
    layout->addWidget(reader, 1);
    // Entries are added in the order of docs, as the handler below uses the chooser's index for
    // both. Connecting only afterwards keeps the first addItem, which selects entry 0, from
    // rendering a document early.
    for (const ManualDocument& doc : docs) chooser->addItem(QString::fromStdString(doc.title));
    // The list is captured by value because it must outlive this function. With the reader as
    // context the connection ends when the reader goes.
    QObject::connect(chooser, &QComboBox::currentIndexChanged, reader, [reader, docs](int i) {
        if (i >= 0 && i < static_cast<int>(docs.size())) show_document(reader, docs[i]);
    });
    if (docs.empty()) {
        reader->setPlainText(
            QStringLiteral("No manual was found in %1. The manual pages: man solvanti-config, "
                           "man solvanti-cli, man solvanti-sim.")
                .arg(dir));
    } else {
        // The handler has not run yet, so the first document, already selected in the chooser, is
        // shown by hand.
        show_document(reader, docs.front());
    }
    // Wholly on the screen of the main window, also a small one (1024x600).
    QWidget* over = main_window();
    const QRect room =
        (over != nullptr ? over->screen() : QApplication::primaryScreen())->availableGeometry();
    // At most 820 by 640, and never over 90% of the free width or 85% of the height: with 1024x600
    // free, 921 and 510 are the limits, giving 820 by 510.
    const QSize size(std::min(820, room.width() * 9 / 10), std::min(640, room.height() * 85 / 100));
    window->resize(size);
    window->move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    g_window = window;
    window->show();
    return 0;
}
