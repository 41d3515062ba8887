#pragma once
// A fixture that runs the program's real start-up against the real panel file, with the
// per-user configuration directory in a fresh temporary folder, and finds the widgets a user
// would click.

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>

#include <string>

class AppRun : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // start_up (asserted to return 0); a second call after stop() is the next run.
    void start();
    // shut_down, if running.
    void stop();
    bool running() const { return running_; }

    // The widget of that objectName in the panels; fails the test when there is none.
    static QWidget* widget(const char* objectName);
    // Clicks the widget from inside RunUserInterface (as the user would) and returns the
    // loop's code. The loop is ended after 10 s at the latest, with code -99.
    static int clickInLoop(QWidget* target);
    // Runs the loop and closes the window from inside it (as the title bar does).
    static int closeInLoop(QWidget* window);
    // Runs the loop with nothing to do; it ends after limit_ms with -99 unless something
    // asked it to end before (then it returns that code at once).
    static int idleLoop(int limit_ms);
    // Lets queued events run for a moment (the loop is not needed for direct clicks).
    static void settle();

    // Path of the panel-state file and its content ("" when missing).
    static std::string statePath();
    static std::string readFile(const std::string& path);
    static void writeFile(const std::string& path, const std::string& content);

    std::string configDir_;

  private:
    bool running_ = false;
};
