// Prints what InitUserInterface returns in this process's environment, and exits normally.
// With the argument "window" it then shows a window and prints whether the program's icon
// reached it within a few seconds of the event loop ("icon set" or "icon none"), the sizes it
// holds ("sizes 16 32") and whether Qt's SVG library was loaded for it ("svg loaded" or
// "svg not loaded").
#include <QApplication>
#include <QDeadlineTimer>
#include <QIcon>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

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
    std::string sizes;
    for (const QSize& size : shown.windowIcon().availableSizes())
        sizes += " " + std::to_string(size.width());
    std::printf("sizes%s\n", sizes.c_str());
    std::ifstream maps("/proc/self/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
    std::printf("svg %s\n",
                mapped.find("libQt6Svg") != std::string::npos ? "loaded" : "not loaded");
    return 0;
}
