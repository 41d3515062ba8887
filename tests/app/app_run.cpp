#include "app_run.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/app.h"
#include "app/state_file.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace {

// InitUserInterface keeps references to these for the whole process.
int g_argc = 1;
char g_arg0[] = "solvanti-config";
char* g_argv[] = {g_arg0, nullptr};

int runLoopWith(const std::function<void()>& action, int limit_ms = 10000) {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QuitUserInterface(-99); });
    watchdog.start(limit_ms);
    QTimer::singleShot(0, action);
    const int code = RunUserInterface();
    watchdog.stop();
    return code;
}

}  // namespace

void AppRun::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "solvanti-app-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    configDir_ = pattern;
    setenv("XDG_CONFIG_HOME", configDir_.c_str(), 1);
}

void AppRun::TearDown() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(configDir_, ignored);
}

void AppRun::start() {
    ASSERT_FALSE(running_);
    ASSERT_EQ(start_up(g_argc, g_argv), 0);
    running_ = true;
    settle();
}

void AppRun::stop() {
    if (running_) {
        shut_down();
        running_ = false;
        // Discarded panels go on the next turn of the loop; let them go now, so that the next
        // run finds only its own windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QWidget* AppRun::widget(const char* objectName) {
    // The tests reach into the widget trees themselves, so every page is built first (the
    // window builds a page when it is first shown or addressed).
    solvanti::ui::BuildAllPages();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == objectName) return top;
        if (auto* found = top->findChild<QWidget*>(objectName)) return found;
    }
    ADD_FAILURE() << "no widget named " << objectName;
    return nullptr;
}

int AppRun::clickInLoop(QWidget* target) {
    return runLoopWith([target] { QTest::mouseClick(target, Qt::LeftButton); });
}

int AppRun::closeInLoop(QWidget* window) {
    return runLoopWith([window] { window->close(); });
}

int AppRun::idleLoop(int limit_ms) {
    return runLoopWith([] {}, limit_ms);
}

void AppRun::settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

std::string AppRun::statePath() {
    return PanelStatePath(kPanelStateFileName);
}

std::string AppRun::readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void AppRun::writeFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}
