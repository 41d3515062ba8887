// Pop-ups: the message box and the file chooser, and the seam that answers them in tests.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <atomic>

#include "platform/ui_internal.h"

using namespace solvanti::ui;

namespace {

// Shows the message boxes and the file chooser, or hands the same request to an installed
// responder. Each pop-up first turns null strings into empty ones, then looks at g_responder; when
// one is set, its answer is used and no dialog is built. Otherwise a modal dialog runs through
// OnUi, with a panel window as its parent. The file chooser also reads its starting folder from
// the preferences file and writes the folder of an accepted file back. The responder is held by
// bare pointer, so it must outlive its installation.
std::atomic<const PopupResponder*> g_responder{nullptr};

// "Calibration curve (*.txt)" or "*.csv;*.txt" as name filters of the dialog.
QStringList NameFilters(const QString& filterList) {
    QStringList filters;
    if (filterList.contains('(')) {
        filters = filterList.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    } else {
        // Bare patterns become one filter: "*.csv;*.txt" turns into "*.csv *.txt". An empty list
        // adds nothing here, which leaves "All files (*)" as the only choice.
        const QStringList patterns = filterList.split(';', Qt::SkipEmptyParts);
        if (!patterns.isEmpty()) filters << patterns.join(' ');
    }
    filters << QStringLiteral("All files (*)");
    return filters;
}

// The window a pop-up belongs to: the panel the user works in, else the first one shown.
// Parented to it, the pop-up opens over it (not in the middle of the screen) and stays with it.
QWidget* OwnerWindow() {
    QWidget* active = QApplication::activeWindow();
    // The active window can itself be a pop-up, so it counts only when it is a registered panel.
    if (active != nullptr && IsPanelWindow(active)) return active;
    for (auto& [handle, record] : Panels()) {
        // Tab pages have records too, but their owner is another handle, so this picks top-level
        // panels only. The map is ordered by handle, so the earliest registered visible panel
        // wins.
        if (record->owner == handle && record->widget && record->widget->isVisible())
            return record->widget;
    }
    // With no panel on screen the dialog simply gets no parent.
    return nullptr;
}

// The icon follows from how the title begins, in any letter case: "error in file" gets the
// critical icon, while "Read error" gets the information icon. Rewording a title can therefore
// change its icon.
QMessageBox::Icon IconOf(const QString& title) {
    if (title.startsWith(QStringLiteral("Error"), Qt::CaseInsensitive)) return QMessageBox::Critical;
    if (title.startsWith(QStringLiteral("Warning"), Qt::CaseInsensitive)) return QMessageBox::Warning;
    return QMessageBox::Information;
}

QString PreferencesFile() {
    return QString::fromStdString(PreferencesPath());
}

// The last folder is kept per kind of file ("*.txt" curves, "*.csv" logs): they live apart.
QString LastFolderKey(const std::string& fileSpec) {
    QString kind = QString::fromStdString(fileSpec);
    // "*.txt" gives the key "dialogs/lastFolder_txt". Both "*.*" and an empty spec are left with
    // nothing and share "dialogs/lastFolder_any".
    kind.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    return QStringLiteral("dialogs/lastFolder_%1").arg(kind.isEmpty() ? QStringLiteral("any") : kind);
}

// Tries the folders in order: the caller's own, the remembered one, Documents, then home. The
// caller's folder is passed on without a check, but a remembered one may have been deleted or
// unplugged since, so it must still exist.
QString StartFolder(const FileSelectRequest& request) {
    if (!request.directory.empty()) return QString::fromStdString(request.directory);
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    const QString last = settings.value(LastFolderKey(request.defaultFileSpec)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void RememberFolder(const FileSelectRequest& request, const QString& file) {
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    // The key must be built exactly as in StartFolder, or the folder would never be found again.
    // Only the folder is stored, not the file name.
    settings.setValue(LastFolderKey(request.defaultFileSpec), QFileInfo(file).absolutePath());
}

int ShowMessage(const std::string& t, const std::string& m, const std::string& detail) {
    return OnUi([&] {
        PopupScope scope;
        const QString title = QString::fromStdString(t);
        QMessageBox box(IconOf(title), title, QString::fromStdString(m), QMessageBox::Ok,
                        OwnerWindow());
        // An empty detail leaves the box without its second text, which is how MessagePopup gets a
        // plain box from the same path.
        if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
        box.exec();
        return 0;
    });
}

}  // namespace

// Passing nullptr brings the real dialogs back. The pointer is atomic because pop-ups may be asked
// for on any thread.
void SetPopupResponder(const PopupResponder* responder) {
    g_responder.store(responder);
}

int MessagePopup(const char* title, const char* message) {
    return MessagePopupWithDetail(title, message, "");
}

int MessagePopupWithDetail(const char* title, const char* message, const char* detail) {
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    const std::string d = detail == nullptr ? "" : detail;
    // A responder answers on the caller's thread, with or without a user interface.
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        // The fuller handler is preferred. A responder with only the plain one still gets title
        // and message but loses the detail, and one with neither just acknowledges the message
        // with 0.
        if (r->messageWithDetail) {
            r->messageWithDetail(t, m, d);
        } else if (r->message) {
            r->message(t, m);
        }
        return 0;
    }
    return ShowMessage(t, m, d);
}

int FileSelectPopup(const char* directory, const char* defaultFileSpec, const char* filterList,
                    const char* title, int buttonKind, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, std::string& path) {
    FileSelectRequest request;
    request.directory = directory == nullptr ? "" : directory;
    request.defaultFileSpec = defaultFileSpec == nullptr ? "" : defaultFileSpec;
    request.filterList = filterList == nullptr ? "" : filterList;
    request.title = title == nullptr ? "" : title;
    request.buttonKind = buttonKind;
    request.restrictDirectory = restrictDirectory;
    request.restrictExtension = restrictExtension;
    request.allowCancel = allowCancel;
    request.allowMakeDirectory = allowMakeDirectory;
    // An unknown button kind is refused before the responder is asked, so a test gets the same
    // error as a real call.
    if (buttonKind != VAL_OK_BUTTON && buttonKind != VAL_SAVE_BUTTON &&
        buttonKind != VAL_LOAD_BUTTON && buttonKind != VAL_WRITE_INTO_BUTTON)
        return kUiBadCell;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        // A responder that cannot choose files behaves like a user who cancelled.
        if (!r->fileSelect) return VAL_NO_FILE_SELECTED;
        std::string answer;
        const int result = r->fileSelect(request, answer);
        // The caller's path changes only on a positive result; the real dialog keeps the same rule
        // below.
        if (result > 0) path = answer;
        return result;
    }
    std::string chosen;
    const int rc = OnUi([&]() -> int {
        PopupScope scope;
        QFileDialog dialog(OwnerWindow(), QString::fromStdString(request.title),
                           StartFolder(request));
        dialog.setNameFilters(NameFilters(QString::fromStdString(request.filterList)));
        const QString fileSpec = QString::fromStdString(request.defaultFileSpec);
        // A spec without a wildcard is a file name to preselect, such as "curve1.txt". "*.txt"
        // instead supplies the suffix "txt", while "*.*" and a bare "*." supply none.
        if (!fileSpec.contains('*') && !fileSpec.isEmpty()) dialog.selectFile(fileSpec);
        // A name typed without an extension gets the one the file kind has ("curve1" is saved
        // as curve1.txt); a name with an extension of its own keeps it.
        if (fileSpec.startsWith(QStringLiteral("*.")) && fileSpec.size() > 2 &&
            !fileSpec.mid(2).contains('*'))
            dialog.setDefaultSuffix(fileSpec.mid(2));
        switch (buttonKind) {
            case VAL_LOAD_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::ExistingFile);
                break;
            case VAL_SAVE_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                break;
            case VAL_WRITE_INTO_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                // The chosen file is to be written into, not replaced, so the question about
                // overwriting is left out.
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
                break;
            // This is VAL_OK_BUTTON: an open dialog that also accepts a name that does not exist
            // yet.
            default:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::AnyFile);
                break;
        }
        // Qt's read-only option takes away the making of folders, and with it renaming and
        // deleting inside the dialog.
        dialog.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return VAL_NO_FILE_SELECTED;
        const QString file = dialog.selectedFiles().first();
        // Reached only after an accepted choice, so cancelling leaves the remembered folder alone.
        RememberFolder(request, file);
        chosen = QDir::toNativeSeparators(file).toStdString();
        // Existence is looked up at the moment of choice; the file may appear or vanish before the
        // caller opens it.
        return QFileInfo::exists(file) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    });
    if (rc > 0) path = chosen;
    return rc;
}

int AboutPopup(const char* title, const char* text) {
    const std::string t = title == nullptr ? "" : title;
    const std::string m = text == nullptr ? "" : text;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        if (r->message) r->message(t, m);
        return 0;
    }
    return OnUi([&] {
        PopupScope scope;
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(t), QString::fromStdString(m),
                        QMessageBox::Ok, OwnerWindow());
        // Plain text keeps Qt from reading characters such as "<" in the text as markup.
        box.setTextFormat(Qt::PlainText);
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box.exec();
        return 0;
    });
}

std::string ToolkitVersion() {
    // qVersion() reports the Qt library loaded at run time, which can differ from the headers the
    // program was built with.
    return std::string("Qt ") + qVersion();
}
