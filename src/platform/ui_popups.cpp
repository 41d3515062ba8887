// Pop-ups: the message box and the file chooser, and the seam that answers them in tests.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <atomic>

#include "platform/ui_internal.h"

using namespace solvanti::ui;

namespace {

std::atomic<const PopupResponder*> g_responder{nullptr};

// "*.csv;*.txt" or "*.csv" as name filters of the dialog.
QStringList NameFilters(const QString& filterList) {
    QStringList filters;
    const QStringList patterns = filterList.split(';', Qt::SkipEmptyParts);
    if (!patterns.isEmpty()) filters << patterns.join(' ');
    filters << QStringLiteral("*");
    return filters;
}

}  // namespace

void SetPopupResponder(const PopupResponder* responder) {
    g_responder.store(responder);
}

int MessagePopup(const char* title, const char* message) {
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    // A responder answers on the caller's thread, with or without a user interface.
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        if (r->message) r->message(t, m);
        return 0;
    }
    return OnUi([&] {
        PopupScope scope;
        QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(t), QString::fromStdString(m),
                        QMessageBox::Ok);
        box.exec();
        return 0;
    });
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
    if (buttonKind != VAL_OK_BUTTON && buttonKind != VAL_SAVE_BUTTON &&
        buttonKind != VAL_LOAD_BUTTON)
        return kUiBadCell;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        if (!r->fileSelect) return VAL_NO_FILE_SELECTED;
        std::string answer;
        const int result = r->fileSelect(request, answer);
        if (result > 0) path = answer;
        return result;
    }
    std::string chosen;
    const int rc = OnUi([&]() -> int {
        PopupScope scope;
        const QString dir = request.directory.empty() ? QDir::currentPath()
                                                      : QString::fromStdString(request.directory);
        QFileDialog dialog(nullptr, QString::fromStdString(request.title), dir);
        dialog.setNameFilters(NameFilters(QString::fromStdString(request.filterList)));
        const QString fileSpec = QString::fromStdString(request.defaultFileSpec);
        if (!fileSpec.contains('*') && !fileSpec.isEmpty()) dialog.selectFile(fileSpec);
        if (restrictExtension && fileSpec.startsWith(QStringLiteral("*.")))
            dialog.setDefaultSuffix(fileSpec.mid(2));
        if (buttonKind == VAL_LOAD_BUTTON) {
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
        } else {
            dialog.setAcceptMode(buttonKind == VAL_SAVE_BUTTON ? QFileDialog::AcceptSave
                                                               : QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::AnyFile);
        }
        dialog.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return VAL_NO_FILE_SELECTED;
        const QString file = QDir::toNativeSeparators(dialog.selectedFiles().first());
        chosen = file.toStdString();
        return QFileInfo::exists(file) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    });
    if (rc > 0) path = chosen;
    return rc;
}
