// Help > Manual: the documents found, a manual page as the reader shows it, and the window F1
// opens over the main window with the user's manual in it.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTextBrowser>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/manual.h"
#include "app_run.h"

namespace {

namespace fs = std::filesystem;

// Runs each roff fragment through the converter on its own and compares the whole Markdown string,
// so blank lines and the two trailing spaces of a hard line break count as much as the words.
TEST(Manual, ManPageReadsAsHeadingsItemsAndFonts) {
    struct Case {
        const char* roff;
        const char* markdown;
    };
    // Example of alternating fonts: .BI sets its first argument bold and its second italic, giving
    // **--port** followed directly by * P*, hence the three asterisks in a row. The quotes keep
    // the leading space inside the second argument.
    const std::vector<Case> cases{
        {".TH SOLVANTI-CLI 1 2027-01-03\n", "# SOLVANTI-CLI(1)\n\n"},
        {".SH \"EXIT STATUS\"\n", "\n## EXIT STATUS\n\n"},
        {".\\\" a comment\nplain\n", "plain\n"},
        {".B scan\n", "**scan**\n"},
        {".BI \\-\\-port \" P\"\n", "**--port*** P*\n"},
        {"a \\fBbold\\fR word, a\\-dash\n", "a **bold** word, a-dash\n"},
        {"2*3 and snake_case\n", "2\\*3 and snake\\_case\n"},
        {".TP\n.B \\-\\-json\nOne object a line.\n", "\n\n- **--json**  \n  One object a line.\n"},
        {".nf\nsolvanti-cli \\-\\-port 3 \\fBscan\\fR\n.fi\n",
         "\n\n```\nsolvanti-cli --port 3 scan\n```\n\n"},
        {".ad l\n.hy 0\ntext\n", "text\n"},
    };
    // The roff source is printed on failure because it is what tells one case from another.
    for (const Case& c : cases) {
        EXPECT_EQ(man_page_to_markdown(c.roff), c.markdown) << c.roff;
    }
}

// Lays out a small document tree and checks both the order and the titles. The two man pages are
// created in reverse, so creation order cannot produce the expected list, and the picture must be
// left out.
TEST(Manual, DocumentsComeReadmeFirstThenDocumentsThenPages) {
    const fs::path dir = fs::path(::testing::TempDir()) / "manual-docs";
    // Clears what an aborted earlier run may have left, since a stray file would add a title.
    fs::remove_all(dir);
    fs::create_directories(dir / "docs");
    fs::create_directories(dir / "man");
    for (const char* f : {"README.md", "docs/sensor-files.md", "docs/architecture.md",
                          "docs/picture.png", "man/solvanti-sim.1", "man/solvanti-cli.1"}) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the listing. Every file holds just "x", so titles have to come from the paths:
        // sensor-files.md becomes "Sensor files".
        std::ofstream(dir / f) << "x";
    }
    std::vector<std::string> titles;
    for (const ManualDocument& d : manual_documents(dir.string())) titles.push_back(d.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"User manual", "Architecture", "Sensor files",
                                                "solvanti-cli(1)", "solvanti-sim(1)"}));
    // A directory that does not exist yields an empty list, not an exception.
    EXPECT_TRUE(manual_documents((dir / "nothing").string()).empty());
    fs::remove_all(dir);
}

class ManualWindow : public AppRun {
  protected:
    void SetUp() override {
        AppRun::SetUp();
        start();
    }
};

TEST_F(ManualWindow, F1OpensTheUsersManualOverTheMainWindowAndShowsAManualPage) {
    QWidget* main = widget("MainPanel");
    auto* action = main->findChild<QAction*>("ManualAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F1));
    // Triggers the action directly; the F1 binding is covered by the shortcut check above, so no
    // key press or focus is needed.
    action->trigger();
    settle();
    QWidget* window = nullptr;
    // The manual has a parent but is still a window of its own, so it is found among the top-level
    // widgets and its parent is checked separately.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ManualWindow" && w->isVisible()) window = w;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->parentWidget(), main);
    auto* text = window->findChild<QTextBrowser*>("ManualText");
    auto* chooser = window->findChild<QComboBox*>("ManualDocumentSelector");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->itemText(0), "User manual");
    EXPECT_TRUE(text->toPlainText().startsWith("Solvanti configuration and service tool"))
        << text->toPlainText().left(80).toStdString();
    const int page = chooser->findText("solvanti-cli(1)");
    // findText gives -1 when the entry is absent, which must not be passed on as an index.
    ASSERT_GE(page, 0);
    chooser->setCurrentIndex(page);
    EXPECT_TRUE(text->toPlainText().contains("EXIT STATUS"))
        << text->toPlainText().left(200).toStdString();
    // A font escape left in the text would mean the page was shown as raw roff.
    EXPECT_FALSE(text->toPlainText().contains("\\fB"));

    // A second F1 raises the same window instead of opening another.
    action->trigger();
    settle();
    int open = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "ManualWindow" && w->isVisible()) ++open;
    }
    EXPECT_EQ(open, 1);
    window->close();
}

}  // namespace
