// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show one
// window with one line of text, with the same first-paint probe as the real program.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "bench_support.h"

int main(int argc, char** argv) {
    std::printf("main %.6f\n", bench::now_s());  // as the real program's subject
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("minimal");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel("One window, one label."));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
