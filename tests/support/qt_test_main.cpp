// Test main: widgets run offscreen unless a display is asked for, and every test binary has
// a QApplication (created lazily by tests that need widgets, see test_app.h). The offscreen
// screen is the smallest the tool is made for, 1024 x 600 (offscreen_screen.json), not the
// platform's own 800 x 800, on which the main window could never fit.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
#ifndef _WIN32  // the Windows build has no widgets
    if (std::getenv("SOLVANTI_TEST_DISPLAY") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen:configfile=" SOLVANTI_TEST_SCREEN, 1);
    }
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
