// The program as a technician starts it: a missing or damaged panel file, or no display, ends
// it with -1 and one line on standard error, never a crash or a window; an incomplete panel
// file is named at start while the program runs on.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string replaceOnce(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Removes the first `what` that follows `anchor`.
std::string eraseAfter(std::string text, const std::string& anchor, const std::string& what) {
    const auto start = text.find(anchor);
    const auto at = start == std::string::npos ? start : text.find(what, start);
    EXPECT_NE(at, std::string::npos) << what << " after " << anchor;
    if (at != std::string::npos) text.erase(at, what.size());
    return text;
}

QStringList lines(const QByteArray& output) {
    return QString::fromLocal8Bit(output).split('\n', Qt::SkipEmptyParts);
}

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program and its panel file lie beside every test binary.
        const char* binDir = std::getenv("SOLVANTI_BIN_DIR");
        binDir_ = binDir != nullptr && *binDir != '\0'
                      ? fs::path(binDir)
                      : fs::read_symlink("/proc/self/exe").parent_path();
        ASSERT_TRUE(fs::exists(binDir_ / "solvanti-config")) << binDir_;
        std::string pattern = (fs::temp_directory_path() / "solvanti-proc-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::copy_file(binDir_ / "solvanti-config", dir_ / "solvanti-config");
        fs::create_directories(dir_ / "config");
        fs::create_directories(dir_ / "run");
        fs::permissions(dir_ / "run", fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string realPanelFile() const { return readAll(binDir_ / SOLVANTI_PANEL_FILE_NAME); }
    void writePanelFile(const std::string& content) const {
        std::ofstream(dir_ / SOLVANTI_PANEL_FILE_NAME, std::ios::binary) << content;
    }

    void startProgram(QProcess& process, const QString& platform = "offscreen") const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", platform);
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "run").string()));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(dir_.string()));
        process.start(QString::fromStdString((dir_ / "solvanti-config").string()), {});
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    // Expects the program to end by itself with -1 and exactly one line on standard error.
    std::string expectFailedStart(const QString& platform = "offscreen") const {
        QProcess process;
        startProgram(process, platform);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            ADD_FAILURE() << "the program did not end";
            return "";
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "crashed";
        EXPECT_EQ(process.exitCode(), 255);
        const QStringList errors = lines(process.readAllStandardError());
        EXPECT_EQ(errors.size(), 1) << errors.join("\n").toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
        // Nothing was saved: no window ran, so there was nothing to keep.
        EXPECT_TRUE(fs::is_empty(dir_ / "config"));
        return errors.isEmpty() ? "" : errors.first().toStdString();
    }

    // Runs the program until its start-up has written `count` lines of its own to standard
    // error (at most 30 s), then ends it; returns its lines (the offscreen test platform adds
    // notes of its own that a real display does not). The program must still be running.
    QStringList startUpReport(int count) const {
        QProcess process;
        startProgram(process);
        QByteArray errors;
        for (int i = 0; i < 300 && programLines(errors).size() < count; ++i) {
            process.waitForReadyRead(100);
            errors += process.readAllStandardError();
            if (process.state() != QProcess::Running) break;
        }
        EXPECT_EQ(process.state(), QProcess::Running) << "the program ended at start";
        process.kill();
        process.waitForFinished(5000);
        errors += process.readAllStandardError();
        return programLines(errors);
    }
    static QStringList programLines(const QByteArray& output) {
        return lines(output).filter(QRegularExpression("^solvanti-config: "));
    }

    fs::path binDir_;
    fs::path dir_;
};

TEST_F(Program, BrokenPanelFilesEndTheStartWithOneLineNamingTheFile) {
    const std::string real = realPanelFile();
    ASSERT_FALSE(real.empty());
    struct Case {
        const char* name;
        bool present;
        std::string content;
        const char* problem;  // part of the line that says what is wrong
        const char* where;    // the reader's words on where, for a file it cannot read
    };
    const Case cases[] = {
        {"missing", false, "", "panel 2", nullptr},
        {"not a panel file", true, "this is not a panel file\n", "panel 2", "; line 1: "},
        {"cut off in the middle", true, real.substr(0, real.size() / 2), "panel 2", "; line "},
        {"a widget class the program lacks", true,
         replaceOnce(real, "class=\"QCheckBox\"", "class=\"QCheckBx\""), "panel 2",
         "the widget class 'QCheckBx' is not known"},
        {"without the main window", true,
         replaceOnce(real, "<property name=\"panel\" stdset=\"0\"><number>2</number>",
                     "<property name=\"panel\" stdset=\"0\"><number>4</number>"),
         "panel 2", nullptr},
        {"without the communication window", true,
         replaceOnce(real, "<property name=\"panel\" stdset=\"0\"><number>1</number>",
                     "<property name=\"panel\" stdset=\"0\"><number>3</number>"),
         "panel 1", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::remove(dir_ / SOLVANTI_PANEL_FILE_NAME, ignored);
        if (c.present) writePanelFile(c.content);
        const std::string line = expectFailedStart();
        EXPECT_NE(line.find(SOLVANTI_PANEL_FILE_NAME), std::string::npos) << line;
        EXPECT_NE(line.find(c.problem), std::string::npos) << line;
        if (c.where != nullptr) {
            EXPECT_NE(line.find(c.where), std::string::npos) << line;
        }
        EXPECT_EQ(line.rfind("solvanti-config: ", 0), 0u) << line;
    }
}

TEST_F(Program, NoDisplayEndsTheStartWithOneLine) {
    writePanelFile(realPanelFile());
    const std::string line = expectFailedStart("xcb");
    EXPECT_NE(line.find("user interface"), std::string::npos) << line;
}

TEST_F(Program, StartUpNamesCallbacksWithoutFunctionAndMissingControls) {
    // A callback name the program has no function for (a panel file edited by hand) is named,
    // and only that one: every name of the real file is bound.
    const std::string real = realPanelFile();
    std::string renamed = real;
    const std::string bound = "<string>quit_program</string>";
    const auto at = renamed.find(bound);
    ASSERT_NE(at, std::string::npos);
    renamed.replace(at, bound.size(), "<string>quit_programme</string>");
    writePanelFile(renamed);
    QStringList report = startUpReport(1);
    ASSERT_EQ(report.size(), 1) << report.join("\n").toStdString();
    EXPECT_EQ(report.first().toStdString(),
              "solvanti-config: the panel file names callbacks the program does not have: "
              "quit_programme");

    // A file that lacks StatusLed (its number taken away) still starts, and says so.
    writePanelFile(eraseAfter(real, "name=\"StatusLed\"",
                              "<property name=\"control\" stdset=\"0\"><number>7</number>"
                              "</property>"));
    report = startUpReport(1);
    ASSERT_EQ(report.size(), 1) << report.join("\n").toStdString();
    const std::string missing = report.last().toStdString();
    EXPECT_NE(missing.find("MainPanel/StatusLed (control 7)"), std::string::npos) << missing;
    EXPECT_NE(missing.find(SOLVANTI_PANEL_FILE_NAME), std::string::npos) << missing;
}

}  // namespace

// --help and --version answer on standard output and end at once, with no display and no
// panel file: they must work over ssh and in scripts, and leave no state behind.
TEST_F(Program, HelpAndVersionPrintAndEndWithoutAWindow) {
    struct Case {
        QStringList args;
        const char* expected;  // a line the output must hold
    };
    const Case cases[] = {
        {{"--version"}, "solvanti-config 0.1.0"},
        {{"-v"}, "solvanti-config 0.1.0"},
        {{"--help"}, "Usage: solvanti-config [Qt options]"},
        {{"-h"}, "  -v, --version    show the version and exit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "xcb");  // would fail: there is no display
        env.remove("DISPLAY");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
        process.setProcessEnvironment(env);
        process.start(QString::fromStdString((dir_ / "solvanti-config").string()), c.args);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_TRUE(process.readAllStandardError().isEmpty());
        EXPECT_TRUE(lines(process.readAllStandardOutput()).contains(c.expected));
        EXPECT_TRUE(fs::is_empty(dir_ / "config"));
    }
}
