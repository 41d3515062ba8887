#include <QString>
#include <QtGlobal>

#include "app/app.h"
#include "app/panel_file_notes.h"

namespace {

QtMessageHandler g_previousHandler = nullptr;

// The panel-file reader reports what it cannot read as "panel file: line N: ..." warnings.
// Start-up names the file and the problem in one line of its own, with these details, instead
// of a second line.
void holdPanelFileMessages(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    static const QString kReaderPrefix = QStringLiteral("panel file: ");
    if (message.startsWith(kReaderPrefix)) {
        note_panel_file_message(message.mid(kReaderPrefix.size()).toUtf8().constData());
        return;
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    }
}

}  // namespace

int main(int argc, char** argv) {
    g_previousHandler = qInstallMessageHandler(holdPanelFileMessages);
    return solvanti_main(argc, argv);
}
