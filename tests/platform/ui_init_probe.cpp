// Prints what InitUserInterface returns in this process's environment, and exits normally.
// With the argument "window" it then shows a window and prints whether the program's icon
// reached it within a few seconds of the event loop ("icon set" or "icon none").
#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include "ui/ui.h"

int main(int argc, char** argv) {
    const bool window = argc > 1 && std::strcmp(argv[1], "window") == 0;
    const int rc = InitUserInterface(argc, argv);
    std::printf("init %d\n", rc);
    if (rc != 0 || !window) return 0;
    QWidget shown;
    shown.resize(200, 100);
    shown.show();
    QDeadlineTimer deadline(5000);
    while (shown.windowIcon().isNull() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    std::printf("icon %s\n", shown.windowIcon().isNull() ? "none" : "set");
    return 0;
}
