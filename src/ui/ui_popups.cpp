// Pop-ups: the message box and the file chooser, and the seam that answers them in tests.
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <atomic>
#include <map>

#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_registry.h"

using namespace solvanti::ui;

namespace {

// Shows modal pop-ups for messages, questions, lists, text prompts, file choice and progress, and
// hands the user's answer back as plain values. An entry point first turns null texts into empty
// ones. Then an installed responder answers on the caller's thread, or else a Qt dialog is built
// and run inside OnUi and its result comes back through captured locals. Progress is the one
// pop-up that lives across calls: its state stays in a map under a handle from open to close. The
// responder is held as a bare pointer, so the object must outlive its installation.
std::atomic<const PopupResponder*> g_responder{nullptr};
std::atomic<void (*)(bool)> g_waitObserver{nullptr};

// The observer is told around each pop-up that waits for the user, on the UI thread only: a
// pop-up from another thread is shown through the UI thread, outside the operation it reports.
class UserWait {
  public:
    // The observer is loaded once and kept, so the calls with true and false reach the same
    // function even when SetPopupWaitObserver changes it in between. Off the UI thread the pointer
    // stays null and neither call is made.
    UserWait() : observer_(IsUiThread() ? g_waitObserver.load() : nullptr) {
        if (observer_ != nullptr) observer_(true);
    }
    ~UserWait() {
        if (observer_ != nullptr) observer_(false);
    }
    // A copy would report the end of one wait twice.
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

  private:
    void (*observer_)(bool);
};

// "Calibration curve (*.txt)" or "*.csv;*.txt" as name filters of the dialog.
QStringList NameFilters(const QString& filterList) {
    QStringList filters;
    // A parenthesis marks text that is already in the dialog's own form, with filters separated by
    // ";;". Bare patterns are joined with spaces into a single filter instead: "*.csv;*.txt"
    // becomes "*.csv *.txt", which shows both kinds at once.
    if (filterList.contains('(')) {
        filters = filterList.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    } else {
        const QStringList patterns = filterList.split(';', Qt::SkipEmptyParts);
        if (!patterns.isEmpty()) filters << patterns.join(' ');
    }
    // Added in both cases, so an empty filter list still leaves the dialog with one filter.
    filters << QStringLiteral("All files (*)");
    return filters;
}

}  // namespace

// The active window is preferred, so a dialog opens over the panel the user is working in. When a
// dialog or a foreign window is active, the first visible panel in handle order is taken. With
// nullptr the dialog simply has no parent.
QWidget* solvanti::ui::OwnerWindow() {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && IsPanelWindow(active)) return active;
    for (auto& [handle, record] : Panels()) {
        // A record that owns itself is a panel; a tab page carries its panel's handle as owner and
        // is passed over.
        if (record->owner == handle && record->widget && record->widget->isVisible())
            return record->widget;
    }
    return nullptr;
}

namespace {

// Only the start of the title counts, in any letter case: "ERROR in file" gets the critical icon,
// "Read error" the information one.
QMessageBox::Icon IconOf(const QString& title) {
    if (title.startsWith(QStringLiteral("Error"), Qt::CaseInsensitive))
        return QMessageBox::Critical;
    if (title.startsWith(QStringLiteral("Warning"), Qt::CaseInsensitive))
        return QMessageBox::Warning;
    return QMessageBox::Information;
}

QString PreferencesFile() {
    return QString::fromStdString(PreferencesPath());
}

// The last folder is kept per kind of file ("*.txt" curves, "*.csv" logs): they live apart.
QString LastFolderKey(const std::string& filePattern) {
    // Stars and dots are dropped wherever they stand: "*.txt" gives "dialogs/lastFolder_txt",
    // while "*" or an empty pattern gives "dialogs/lastFolder_any".
    QString kind = QString::fromStdString(filePattern);
    kind.remove(QLatin1Char('*')).remove(QLatin1Char('.'));
    return QStringLiteral("dialogs/lastFolder_%1")
        .arg(kind.isEmpty() ? QStringLiteral("any") : kind);
}

// The caller's directory wins without a check. Next comes the remembered folder, if it still
// exists (it may have been deleted or sat on a removed drive), then the documents folder, then the
// home folder.
QString StartFolder(const FileSelectRequest& request) {
    if (!request.directory.empty()) return QString::fromStdString(request.directory);
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    const QString last = settings.value(LastFolderKey(request.defaultFilePattern)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Called only after a file was accepted, so a cancelled dialog leaves the remembered folder as it
// was.
void RememberFolder(const FileSelectRequest& request, const QString& file) {
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    settings.setValue(LastFolderKey(request.defaultFilePattern), QFileInfo(file).absolutePath());
}

int ShowMessage(const std::string& t, const std::string& m, const std::string& detail) {
    // Capturing by reference is sound because the lambda's result is returned through OnUi, so the
    // box has closed before the parameters go away.
    return OnUi([&] {
        PopupScope scope;
        const QString title = QString::fromStdString(t);
        QMessageBox box(IconOf(title), title, QString::fromStdString(m), QMessageBox::Ok,
                        OwnerWindow());
        if (!detail.empty()) box.setInformativeText(QString::fromStdString(detail));
        box.exec();
        return 0;
    });
}

}  // namespace

// A nullptr switches the reports off. A pop-up already waiting still reports its end to the
// observer it started with.
void SetPopupWaitObserver(void (*observer)(bool waiting)) {
    g_waitObserver.store(observer);
}

// A nullptr brings the real dialogs back for the calls that follow.
void SetPopupResponder(const PopupResponder* responder) {
    g_responder.store(responder);
}

int MessagePopup(const char* title, const char* message) {
    return MessagePopupWithDetail(title, message, "");
}

int MessagePopupWithDetail(const char* title, const char* message, const char* detail) {
    // Declared before the responder is asked, so on the UI thread the observer hears of the wait
    // in tests as well.
    const UserWait waiting;
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    const std::string d = detail == nullptr ? "" : detail;
    // A responder answers on the caller's thread, with or without a user interface.
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        // With only `message` set the detail text is dropped; with neither function set the
        // message is swallowed and the call still returns 0.
        if (r->messageWithDetail) {
            r->messageWithDetail(t, m, d);
        } else if (r->message) {
            r->message(t, m);
        }
        return 0;
    }
    return ShowMessage(t, m, d);
}

int FileSelectPopup(const char* directory, const char* defaultFilePattern, const char* filterList,
                    const char* title, int buttonKind, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, std::string& path) {
    const UserWait waiting;
    FileSelectRequest request;
    request.directory = directory == nullptr ? "" : directory;
    request.defaultFilePattern = defaultFilePattern == nullptr ? "" : defaultFilePattern;
    request.filterList = filterList == nullptr ? "" : filterList;
    request.title = title == nullptr ? "" : title;
    request.buttonKind = buttonKind;
    request.restrictDirectory = restrictDirectory;
    request.restrictExtension = restrictExtension;
    request.allowCancel = allowCancel;
    request.allowMakeDirectory = allowMakeDirectory;
    // The button kind is judged before the responder is asked, so an unknown kind is refused alike
    // with and without a user interface.
    if (buttonKind != VAL_OK_BUTTON && buttonKind != VAL_SAVE_BUTTON &&
        buttonKind != VAL_LOAD_BUTTON && buttonKind != VAL_WRITE_INTO_BUTTON)
        return kUiBadCell;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        // A responder that cannot choose files counts as a user who cancelled.
        if (!r->fileSelect) return VAL_NO_FILE_SELECTED;
        std::string answer;
        const int result = r->fileSelect(request, answer);
        // The caller's path is written only for a result above zero; otherwise it keeps its text.
        // The dialog's result below follows the same rule.
        if (result > 0) path = answer;
        return result;
    }
    std::string chosen;
    const int rc = OnUi([&]() -> int {
        PopupScope scope;
        QFileDialog dialog(OwnerWindow(), QString::fromStdString(request.title),
                           StartFolder(request));
        dialog.setNameFilters(NameFilters(QString::fromStdString(request.filterList)));
        const QString filePattern = QString::fromStdString(request.defaultFilePattern);
        // A pattern without a star is a suggested name: "curve1.txt" is filled in, "*.txt" is not.
        if (!filePattern.contains('*') && !filePattern.isEmpty()) dialog.selectFile(filePattern);
        // A name typed without an extension gets the one the file kind has ("curve1" is saved
        // as curve1.txt); a name with an extension of its own keeps it.
        if (filePattern.startsWith(QStringLiteral("*.")) && filePattern.size() > 2 &&
            !filePattern.mid(2).contains('*'))
            dialog.setDefaultSuffix(filePattern.mid(2));
        switch (buttonKind) {
            case VAL_LOAD_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::ExistingFile);
                break;
            case VAL_SAVE_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                break;
            // Takes a new or an existing file like saving does, but the dialog does not ask before
            // an existing one is chosen.
            case VAL_WRITE_INTO_BUTTON:
                dialog.setAcceptMode(QFileDialog::AcceptSave);
                dialog.setFileMode(QFileDialog::AnyFile);
                dialog.setOption(QFileDialog::DontConfirmOverwrite);
                break;
            // Only VAL_OK_BUTTON gets here, as the other kinds were refused above. AnyFile lets
            // the user type the name of a file that does not exist yet.
            default:
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                dialog.setFileMode(QFileDialog::AnyFile);
                break;
        }
        // Qt's ReadOnly option takes away the creation of folders in the dialog, so it is set
        // exactly when allowMakeDirectory is 0.
        dialog.setOption(QFileDialog::ReadOnly, allowMakeDirectory == 0);
        // The empty list is ruled out here because first() below needs at least one element.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return VAL_NO_FILE_SELECTED;
        const QString file = dialog.selectedFiles().first();
        RememberFolder(request, file);
        // Qt works with forward slashes; the caller gets the separators of the platform.
        chosen = QDir::toNativeSeparators(file).toStdString();
        return QFileInfo::exists(file) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
    });
    if (rc > 0) path = chosen;
    return rc;
}

int ConfirmPopup(const char* title, const char* message) {
    const UserWait waiting;
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        // Exactly 1 means yes. A responder without `confirm`, or one with some other answer,
        // counts as no.
        return r->confirm && r->confirm(t, m) == 1 ? 1 : 0;
    }
    return OnUi([&] {
        PopupScope scope;
        QMessageBox box(QMessageBox::Question, QString::fromStdString(t), QString::fromStdString(m),
                        QMessageBox::Yes | QMessageBox::No, OwnerWindow());
        // Enter pressed without thought takes No. Closing the box gives 0 too, as only the Yes
        // button yields 1.
        box.setDefaultButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? 1 : 0;
    });
}

namespace {

// The list dialog of ListSelectPopup (no `buttons`: OK) and ListActionPopup (its own buttons,
// the first the default); the chosen row, or -1 when cancelled, and the button pressed.
int ShowList(const std::string& t, const std::string& m, const std::vector<std::string>& items,
             const std::vector<std::string>& buttons, int& pressed) {
    return OnUi([&] {
        PopupScope scope;
        QDialog dialog(OwnerWindow());
        dialog.setWindowTitle(QString::fromStdString(t));
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QString::fromStdString(m), &dialog);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* list = new QListWidget(&dialog);
        list->setAccessibleDescription(QStringLiteral("ListSelectPopupList"));
        for (const std::string& item : items) list->addItem(QString::fromStdString(item));
        // A row is chosen from the start, so pressing OK at once returns 0 rather than -1.
        list->setCurrentRow(0);
        list->setMinimumWidth(520);
        layout->addWidget(list);
        // The caller's own buttons replace OK, but Cancel is there in both forms, so there is a
        // way out without a choice.
        auto* box = new QDialogButtonBox(
            buttons.empty() ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel
                            : QDialogButtonBox::StandardButtons(QDialogButtonBox::Cancel),
            &dialog);
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            QPushButton* b =
                box->addButton(QString::fromStdString(buttons[i]), QDialogButtonBox::AcceptRole);
            // The first button is the plain choice: Enter and a double click take it.
            b->setDefault(i == 0);
            // The index is captured by value because each button needs its own and the loop
            // variable is gone by the time of a click. The references stay valid, since the dialog
            // runs within this lambda.
            QObject::connect(b, &QPushButton::clicked, &dialog, [&pressed, &dialog, i] {
                pressed = static_cast<int>(i);
                dialog.accept();
            });
        }
        // Own buttons close the dialog in their handlers above, after noting which one it was, so
        // this connection serves OK alone.
        if (buttons.empty()) {
            QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        }
        QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // A double click accepts without touching `pressed`, which both callers start at 0: that
        // is how it comes to mean the first button.
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        layout->addWidget(box);
        if (dialog.exec() != QDialog::Accepted) return -1;
        // Qt gives -1 when no row is current, which the caller reads as a cancel.
        return list->currentRow();
    });
}

}  // namespace

int ListSelectPopup(const char* title, const char* message, const std::vector<std::string>& items) {
    const UserWait waiting;
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    // Nothing to choose from counts as cancelled, and neither the responder nor a dialog is
    // involved.
    if (items.empty()) return -1;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        if (!r->listSelect) return -1;
        const int chosen = r->listSelect(t, items);
        // The responder's row is checked against the list: with three items 0 to 2 pass, and 3
        // becomes -1. Callers may therefore index `items` with a result that is not negative.
        return chosen >= 0 && chosen < static_cast<int>(items.size()) ? chosen : -1;
    }
    // Needed by ShowList only; without own buttons its value carries nothing.
    int pressed = 0;
    return ShowList(t, m, items, {}, pressed);
}

int ListActionPopup(const char* title, const char* message, const std::vector<std::string>& items,
                    const std::vector<std::string>& buttons, int& button) {
    const UserWait waiting;
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    // Set before the first return, so the caller's variable never keeps an old value, and a double
    // click or a responder with only `listSelect` means the first button.
    button = 0;
    if (items.empty() || buttons.empty()) return -1;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        int chosen = -1;
        if (r->listAction) {
            chosen = r->listAction(t, items, buttons, button);
        } else if (r->listSelect) {
            chosen = r->listSelect(t, items);
        }
        // A button out of range voids the whole answer, even when the row is good: with two
        // buttons, a 2 gives -1.
        if (button < 0 || button >= static_cast<int>(buttons.size())) return -1;
        return chosen >= 0 && chosen < static_cast<int>(items.size()) ? chosen : -1;
    }
    return ShowList(t, m, items, buttons, button);
}

int PromptPopup(const char* title, const char* message, std::string& text) {
    // The empty check accepts any text, including an empty one.
    return PromptPopup(title, message, text, PromptCheck());
}

// `text` is both the starting value and the result, and it changes only when the user accepts.
// Returns 1 for an accepted text and 0 for a cancel.
int PromptPopup(const char* title, const char* message, std::string& text,
                const PromptCheck& check) {
    const UserWait waiting;
    const std::string t = title == nullptr ? "" : title;
    const std::string m = message == nullptr ? "" : message;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        if (!r->prompt) return 0;
        std::string shown = m;
        // The limit ends the loop for a responder that keeps giving the same refused answer; after
        // 20 refusals the prompt counts as cancelled.
        for (int tries = 0; tries < 20; ++tries) {
            // Each try starts from the caller's text, not from the answer just refused.
            std::string answer = text;
            if (r->prompt(t, shown, answer) != 1) return 0;
            const std::string problem = check ? check(answer) : std::string();
            if (problem.empty()) {
                text = answer;
                return 1;
            }
            // Built from the original message each time, so the reasons of earlier tries do not
            // pile up.
            shown = m + "\n\n" + problem;
        }
        return 0;
    }
    std::string answer;
    const int ok = OnUi([&] {
        PopupScope scope;
        QDialog dialog(OwnerWindow());
        dialog.setWindowTitle(QString::fromStdString(t));
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(QString::fromStdString(m), &dialog);
        // Plain text keeps Qt from reading a message with angle brackets as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
        auto* edit = new QLineEdit(QString::fromStdString(text), &dialog);
        edit->setAccessibleDescription(QStringLiteral("PromptPopupInput"));
        layout->addWidget(edit);
        auto* problem = new QLabel(&dialog);
        problem->setTextFormat(Qt::PlainText);
        problem->setWordWrap(true);
        problem->setAccessibleName(QStringLiteral("What is wrong with the text"));
        problem->setAccessibleDescription(QStringLiteral("PromptPopupProblem"));
        layout->addWidget(problem);
        auto* buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        // Runs at each change of the text. OK is disabled as long as the check gives a reason, so
        // a text that is accepted has passed the check and needs no second look after exec().
        auto judge = [&check, edit, problem, buttons] {
            const QString why =
                check ? QString::fromStdString(check(edit->text().toStdString())) : QString();
            problem->setText(why);
            problem->setVisible(!why.isEmpty());
            buttons->button(QDialogButtonBox::Ok)->setEnabled(why.isEmpty());
        };
        QObject::connect(edit, &QLineEdit::textChanged, &dialog, judge);
        // The starting text is judged before the dialog shows, as no change signal has come for
        // it: an unfit one has its reason on view from the start.
        judge();
        edit->setFocus();
        if (dialog.exec() != QDialog::Accepted) return 0;
        answer = edit->text().toStdString();
        return 1;
    });
    if (ok == 1) text = answer;
    return ok == 1 ? 1 : 0;
}

bool solvanti::ui::PopupsAnswered() {
    return g_responder.load() != nullptr;
}

namespace {

// QPointer turns null when the owner window takes its child dialog down with it, so a later update
// skips the dialog instead of using a dead one. `cancelled` is never set back, so a cancel seen
// between two updates is reported by the next.
struct Progress {
    QPointer<QProgressDialog> dialog;
    int steps = 0;
    bool cancelled = false;
};
std::map<int, Progress> g_progress;  // UI thread only
// Counts up only, so the handle of a closed pop-up is not handed out again.
int g_nextProgress = 1;

}  // namespace

int OpenProgressPopup(const char* title, int steps) {
    const std::string t = title == nullptr ? "" : title;
    // The entry has no dialog here, but it is still needed: updates find the step count and the
    // cancelled state through it.
    if (g_responder.load() != nullptr) {
        const int handle = g_nextProgress++;
        g_progress[handle].steps = steps;
        return handle;
    }
    return OnUi([&] {
        const int handle = g_nextProgress++;
        Progress& p = g_progress[handle];
        p.steps = steps;
        p.dialog =
            new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, steps, OwnerWindow());
        p.dialog->setWindowTitle(QString::fromStdString(t));
        p.dialog->setWindowModality(Qt::ApplicationModal);
        p.dialog->setMinimumDuration(0);
        // By default the dialog would reset and hide itself on reaching the last step, and
        // UpdateProgressPopup would take the hidden window for a cancel.
        p.dialog->setAutoClose(false);
        p.dialog->setAutoReset(false);
        p.dialog->setMinimumWidth(420);
        p.dialog->setAccessibleDescription(QStringLiteral("CaptureProgress"));
        // The handler looks its entry up by handle instead of keeping a reference, so a signal
        // that comes after the entry is erased finds nothing and does nothing.
        QObject::connect(p.dialog.data(), &QProgressDialog::canceled, [handle] {
            auto it = g_progress.find(handle);
            if (it != g_progress.end()) it->second.cancelled = true;
        });
        // Shown without exec(), so the caller gets the handle at once and goes on with its work.
        p.dialog->show();
        return handle;
    });
}

// Returns 0 to go on, 1 once cancelled, and kUiBadHandle for a handle that is not open. The work
// stops only if the caller heeds the 1.
int UpdateProgressPopup(int handle, int done, const char* text) {
    const std::string m = text == nullptr ? "" : text;
    if (const PopupResponder* r = g_responder.load(); r != nullptr) {
        auto it = g_progress.find(handle);
        if (it == g_progress.end()) return kUiBadHandle;
        // After a cancel the responder is not asked again and the answer stays 1.
        if (!it->second.cancelled && r->progress && r->progress(done, it->second.steps, m) == 1)
            it->second.cancelled = true;
        return it->second.cancelled ? 1 : 0;
    }
    return OnUi([&]() -> int {
        auto it = g_progress.find(handle);
        if (it == g_progress.end()) return kUiBadHandle;
        Progress& p = it->second;
        if (p.dialog) {
            p.dialog->setValue(done);
            p.dialog->setLabelText(QString::fromStdString(m));
            // The caller is a busy callback: the progress window's own input (Cancel, Escape)
            // is let through here; the main window's stays held back.
            PopupScope scope;
            // Events are handled for at most about 20 ms per update, which bounds what the pop-up
            // costs the caller's work.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Escape or closing the window hides it, and that counts as Cancel. This relies on the
            // automatic close being off.
            if (!p.dialog->isVisible()) p.cancelled = true;
        }
        return p.cancelled ? 1 : 0;
    });
}

int CloseProgressPopup(int handle) {
    if (g_responder.load() != nullptr) {
        g_progress.erase(handle);
        return 0;
    }
    return OnUi([&]() -> int {
        auto it = g_progress.find(handle);
        if (it == g_progress.end()) return kUiBadHandle;
        // QPointer does not own the dialog. Erasing the entry alone would leave the window on the
        // screen.
        if (it->second.dialog) delete it->second.dialog.data();
        g_progress.erase(it);
        return 0;
    });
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
        box.setTextFormat(Qt::PlainText);
        // Replaces the empty icon the box was made with by the application's own.
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
        box.exec();
        return 0;
    });
}

std::string ToolkitVersion() {
    // qVersion() names the Qt library loaded at run time, which can differ from the one compiled
    // against.
    return std::string("Qt ") + qVersion();
}
