// Panel state: what a save keeps, and files that must restore nothing.
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "ui_fixture.h"

using namespace uitest;

namespace {

// Saves a panel's state to a text file, edits or damages that file, recalls it and compares what
// the controls then hold. PanelState adds a temporary folder and the helpers fill and snapshot to
// the UI fixture; the controls are changed between saving and recalling, since a recall into
// unchanged controls would prove nothing. Damage to the file as a whole makes the recall fail and
// restores nothing, while a single value that does not fit is skipped and the recall still returns
// 0.
QByteArray Read(const QString& path) {
    QFile f(path);
    // ASSERT_TRUE returns without a value, so it cannot be used in a function that returns the
    // bytes; after a failed open the result is empty.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // The old contents are dropped, so a short case does not keep the tail of a longer one written
    // before it to the same path.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each test gets its own folder, removed with the fixture object, and path names the state file in
// it. The helpers use the members panel, page0 and page1, so a test that swaps in another panel
// has to update all three.
class PanelState : public UiFixture {
  protected:
    void SetUp() override {
        // The base set-up comes first because it provides the panel and page handles.
        UiFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("panel.set");
    }
    // Fills every kind of control with values that differ from the panel file's.
    void fill() {
        SetCtrlVal(panel, kSpin, 42);
        SetCtrlVal(panel, kDouble, -2.25);
        SetCtrlVal(panel, kToggle, 1);
        // The backslash and the trailing space test the file format: the backslash is doubled in
        // the saved line, and a reader that trimmed its lines would lose the last space.
        SetCtrlVal(panel, kInput, "a\\b c ");
        // A line break inside a text has to be escaped in a file read line by line; the log text
        // below adds a tab and a carriage return.
        SetCtrlVal(panel, kLabel, "OK!\n");
        ResetTextBox(panel, kLog, "line 1\r\nline\t2\n");
        SetCtrlVal(page0, kPageSpin, 9);
        // MakePoint takes the column first and the row second, so this is column 1 of row 3. The
        // state file has them the other way round: the same cell is a line starting with c 3 1.
        SetTableCellVal(page0, kCalTable, MakePoint(1, 3), "12a");
        SetTableCellAttribute(page0, kCalTable, MakePoint(1, 3), ATTR_TEXT_BGCOLOR, 0xFF0000);
        SetTableCellAttribute(page0, kCalTable, MakePoint(2, 1), ATTR_CELL_JUSTIFY,
                              VAL_CENTER_RIGHT_JUSTIFIED);
        SetTableCellVal(page0, kCalTable, MakePoint(2, 3), "50.5");
        // The log table's rows are not part of the saved state; this one gives the snapshot a row
        // count to compare.
        std::vector<std::string> row{"1", "05.03.2017"};
        AppendTableRow(page1, kLogTable, row, VAL_CENTER_CENTER_JUSTIFIED);
    }
    // Everything a user would see of the filled values, as text.
    std::string snapshot() {
        std::string out;
        int i = 0;
        double d = 0;
        std::string t;
        for (int c : {kSpin, kToggle}) {
            GetCtrlVal(panel, c, i);
            out += std::to_string(i) + "|";
        }
        GetCtrlVal(panel, kDouble, d);
        out += std::to_string(d) + "|";
        for (int c : {kInput, kLabel, kLog}) {
            GetCtrlVal(panel, c, t);
            out += t + "|";
        }
        GetCtrlVal(page0, kPageSpin, i);
        out += std::to_string(i) + "|";
        int rows = 0;
        GetNumTableRows(page0, kCalTable, rows);
        // Rows and columns count from 1. Colour and justification are read along with the text, so
        // a lost style shows as well as a lost text.
        for (int r = 1; r <= rows; ++r) {
            for (int c = 1; c <= 2; ++c) {
                int bg = 0, just = 0;
                GetTableCellVal(page0, kCalTable, MakePoint(c, r), t);
                GetTableCellAttribute(page0, kCalTable, MakePoint(c, r), ATTR_TEXT_BGCOLOR, bg);
                GetTableCellAttribute(page0, kCalTable, MakePoint(c, r), ATTR_CELL_JUSTIFY, just);
                out += t + "/" + std::to_string(bg) + "/" + std::to_string(just) + "|";
            }
        }
        GetNumTableRows(page1, kLogTable, rows);
        // Just the number of log rows goes in, not their contents, so a test can replace that
        // number in the finished string.
        out += "log rows " + std::to_string(rows);
        return out;
    }
    QTemporaryDir dir;
    QString path;
};

}  // namespace

TEST_F(PanelState, RoundTripRestoresValuesTextsAndColoursButNotDataTables) {
    fill();
    const std::string saved = snapshot();
    ASSERT_EQ(SavePanelState(panel, path.toUtf8().constData(), 1), 0);
    EXPECT_TRUE(Read(path).startsWith("SOLVANTI-PANEL-STATE 1\nstate 1 "));

    // The new panel is loaded before the old one is discarded, so the two handles differ. Its
    // controls hold the panel file's values, not the filled ones.
    const int fresh = LoadPanel(0, "ui_fixture.ui", 1);
    ASSERT_GT(fresh, 0);
    const int mainPanel = panel;
    DiscardPanel(panel);
    panel = fresh;
    // The old page handles ended with the old panel, and snapshot reads through these members.
    GetPanelHandleFromTabPage(panel, kTabs, 0, page0);
    GetPanelHandleFromTabPage(panel, kTabs, 1, page1);
    std::vector<std::string> row{"7"};
    // Two rows here, against one when saving, tell a table left alone from one that was restored
    // or cleared.
    AppendTableRow(page1, kLogTable, row, VAL_CENTER_CENTER_JUSTIFIED);
    AppendTableRow(page1, kLogTable, row, VAL_CENTER_CENTER_JUSTIFIED);
    // Without this check a recall that did nothing could pass.
    ASSERT_NE(snapshot(), saved);
    ASSERT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
    std::string expected = saved;
    expected.replace(expected.find("log rows 1"), 10, "log rows 2");  // data stays as it was
    EXPECT_EQ(snapshot(), expected);
    EXPECT_TRUE(Events().empty()) << "a recall raises no events";
    EXPECT_NE(mainPanel, panel);
}

TEST_F(PanelState, DamagedForeignOrTruncatedFilesRestoreNothing) {
    fill();
    ASSERT_EQ(SavePanelState(panel, path.toUtf8().constData(), 1), 0);
    const QByteArray good = Read(path);
    const QString otherPath = dir.filePath("other.set");
    // Panel 2 of the same file is saved under the same state index, so the panel is what sets this
    // state file apart.
    const int second = LoadPanel(0, "ui_fixture.ui", 2);
    ASSERT_EQ(SavePanelState(second, otherPath.toUtf8().constData(), 1), 0);
    DiscardPanel(second);

    QByteArray random(4096, '\0');
    // The fixed seed makes the bytes the same in each run.
    QRandomGenerator gen(7);
    for (char& ch : random) ch = static_cast<char>(gen.bounded(256));
    QByteArray cellBeforeTable = good;
    // The + 1 skips the line break that was matched, so the cell line lands in front of the first
    // value line, where no table has been opened yet.
    cellBeforeTable.insert(cellBeforeTable.indexOf("\nv ") + 1, "c 1 1 FFFFFF 1 x\n");
    QByteArray huge = good;
    // 17 << 20 is 17825792 bytes, or 17 MiB, and the end line still follows them.
    huge.insert(huge.indexOf("end "), QByteArray(17 << 20, 'x'));
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"missing end", good.left(good.lastIndexOf("end "))},
        {"cut in a line", good.left(good.size() - 3)},
        {"cut in half", good.left(good.size() / 2)},
        {"random bytes", random},
        {"empty", QByteArray()},
        {"other panel", Read(otherPath)},
        {"a cell before any table", cellBeforeTable},
        {"a value line without its value", good + "v 0 4\n"},
        {"an unknown line", QByteArray(good).replace("end ", "x 0 4 i 1\nend ")},
        {"bigger than the cap", huge},
        {"extra line after end", good + "v 0 4 i 1\n"},
    };
    // The controls move away from the saved values first. A reader that applied lines before it
    // had checked the whole file would bring back 42 or the old cell text and change the snapshot.
    SetCtrlVal(panel, kSpin, 1);
    SetTableCellVal(page0, kCalTable, MakePoint(1, 1), "changed");
    const std::string before = snapshot();
    for (const auto& c : cases) {
        Write(path, c.bytes);
        EXPECT_LT(RecallPanelState(panel, path.toUtf8().constData(), 1), 0) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
    }
    Write(path, good);
    // The file is good again, so the failures below come from the index 2 and from the absent
    // path.
    EXPECT_LT(RecallPanelState(panel, path.toUtf8().constData(), 2), 0) << "another state index";
    EXPECT_LT(RecallPanelState(panel, dir.filePath("absent.set").toUtf8().constData(), 1), 0);
    EXPECT_EQ(snapshot(), before);
}

// A file saved by an older build is read control by control: each value is checked against
// what the panel file allows its control now, and one that does not fit (or whose control is
// gone) is left out while the rest comes back. A table comes back whole or not at all. Reading
// never rewrites the file.
TEST_F(PanelState, ValuesThatNoLongerFitAreLeftOutAndTheRestComesBack) {
    fill();
    ASSERT_EQ(SavePanelState(panel, path.toUtf8().constData(), 1), 0);
    const QByteArray good = Read(path);
    // QByteArray::replace does nothing when it finds no match, so a changed format would quietly
    // turn the cases below into tests of the unedited file. In v 0 4 i 42 the fields are the
    // container (0 the panel, 1 page 0), the control number, the type and the value; t 1 3 3 is
    // table 3 on page 0 with 3 rows.
    for (const char* line : {"v 0 4 i 42\n", "v 0 5 d -2.25\n", "v 0 3 i 1\n", "t 1 3 3\n",
                             "v 0 6 t a\\\\b c \n", "layout "}) {
        ASSERT_TRUE(good.contains(line)) << line;
    }
    auto edited = [&](const char* from, const QByteArray& to) {
        QByteArray bytes = good;
        return bytes.replace(from, to);
    };
    // The file with the text of cell (1, 1) made `length` bytes long.
    auto longCell = [&](int length) {
        QByteArray bytes = good;
        // The match starts at the line break before the cell line, hence the + 1; the line break
        // that ends the line is outside the replaced range and stays.
        const qsizetype start = bytes.indexOf("\nc 1 1 ") + 1;
        const qsizetype end = bytes.indexOf('\n', start);
        return bytes.replace(start, end - start, "c 1 1 FFFFFF 1 " + QByteArray(length, 'x'));
    };
    // Values a user sees, by control, after a recall into a panel holding other values.
    auto scramble = [&] {
        // These values differ from the filled ones, so a control that a recall left out is
        // recognised by still holding its value from here.
        SetCtrlVal(panel, kSpin, 1);
        SetCtrlVal(panel, kDouble, 0.0);
        SetCtrlVal(panel, kToggle, 0);
        SetCtrlVal(panel, kInput, "other");
        SetCtrlVal(page0, kPageSpin, 0);
        SetTableCellVal(page0, kCalTable, MakePoint(1, 3), "");
        SetTableCellVal(page0, kCalTable, MakePoint(2, 3), "");
    };
    auto seen = [&] {
        // The keys are the names used for leftOut in the cases, so one entry can be exchanged by
        // name.
        std::map<std::string, std::string> out;
        int i = 0;
        double d = 0;
        std::string t;
        GetCtrlVal(panel, kSpin, i);
        out["spin"] = std::to_string(i);
        GetCtrlVal(panel, kDouble, d);
        out["double"] = std::to_string(d);
        GetCtrlVal(panel, kToggle, i);
        out["toggle"] = std::to_string(i);
        GetCtrlVal(panel, kInput, t);
        out["input"] = t;
        GetCtrlVal(page0, kPageSpin, i);
        out["page spin"] = std::to_string(i);
        std::string a, b;
        GetTableCellVal(page0, kCalTable, MakePoint(1, 3), a);
        GetTableCellVal(page0, kCalTable, MakePoint(2, 3), b);
        out["table"] = a + "|" + b;
        return out;
    };
    scramble();
    const auto scrambled = seen();
    ASSERT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
    const auto restored = seen();
    ASSERT_EQ(restored.at("table"), "12a|50.5");

    QByteArray olderBuild = good;
    // 7 is the length of the search text, so the 16 characters after it are replaced and the line
    // keeps its length.
    const qsizetype at = olderBuild.indexOf("layout ") + 7;
    olderBuild.replace(at, 16, "0123456789abcdef");
    // The spin box takes 0 to 50, so 51 and -1 are left out. NaN compares false with both limits,
    // so a test for too small or too large alone would let it through. In UTF-8 the byte C3 needs
    // a continuation byte after it, and 28 is not one. In the doubled cell, the added c 3 1 comes
    // first and the saved line for row 3, column 1 follows, which rejects the whole table.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* leftOut;  // "" when everything comes back
    } cases[] = {
        {"another build's layout", olderBuild, ""},
        {"a control that is gone", edited("v 0 4 i 42\n", "v 0 4 i 42\nv 0 77 i 5\n"), ""},
        {"a table that is gone", edited("end ", "t 0 99 2\nc 1 1 FFFFFF 1 a\nend "), ""},
        {"int above the spin box's maximum", edited("v 0 4 i 42\n", "v 0 4 i 51\n"), "spin"},
        {"int below its minimum", edited("v 0 4 i 42\n", "v 0 4 i -1\n"), "spin"},
        {"int given as text", edited("v 0 4 i 42\n", "v 0 4 t 42\n"), "spin"},
        {"double outside its range", edited("v 0 5 d -2.25\n", "v 0 5 d 10.5\n"), "double"},
        {"double not a number", edited("v 0 5 d -2.25\n", "v 0 5 d nan\n"), "double"},
        {"toggle neither 0 nor 1", edited("v 0 3 i 1\n", "v 0 3 i 2\n"), "toggle"},
        {"input over its maximum length", edited("v 0 6 t a\\\\b c \n", "v 0 6 t 123456789\n"),
         "input"},
        {"text not UTF-8", edited("v 0 6 t a\\\\b c \n", "v 0 6 t \xC3\x28\n"), "input"},
        {"bad escape", edited("v 0 6 t a\\\\b c \n", "v 0 6 t a\\qb\n"), "input"},
        {"table without rows", edited("t 1 3 3\n", "t 1 3 0\n"), "table"},
        {"table with a row more", edited("t 1 3 3\n", "t 1 3 4\n"), "table"},
        {"table of 100000 rows", edited("t 1 3 3\n", "t 1 3 100000\n"), "table"},
        {"a cell in a column the table no longer has",
         edited("t 1 3 3\n", "t 1 3 3\nc 1 3 FFFFFF 1 z\n"), "table"},
        {"a cell given twice", edited("t 1 3 3\n", "t 1 3 3\nc 3 1 FFFFFF 1 z\n"), "table"},
        {"cell over its length", longCell(4097), "table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The edits keep the count after "end" right, as an older build would have written it.
        QByteArray bytes = c.bytes;
        // Three lines of the file are not part of the count, so the case with one added value line
        // ends with a number one higher than the saved file's.
        const int lines = static_cast<int>(bytes.count('\n')) - 3;
        bytes.replace(bytes.lastIndexOf("end "), bytes.size(),
                      "end " + QByteArray::number(lines) + "\n");
        Write(path, bytes);
        // Scrambling before each recall removes what the last case restored.
        scramble();
        EXPECT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
        auto expected = restored;
        // One entry keeps its scrambled value and the others must equal those of the full recall.
        if (*c.leftOut != 0) expected[c.leftOut] = scrambled.at(c.leftOut);
        EXPECT_EQ(seen(), expected);
        EXPECT_EQ(Read(path), bytes) << "a recall never writes the file";
    }
    // At the limits themselves the values fit.
    Write(path, edited("v 0 4 i 42\n", "v 0 4 i 50\n"));
    // 50 is the spin box's maximum and 4096 bytes the longest cell text; one more of either was
    // left out above.
    EXPECT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
    int value = 0;
    GetCtrlVal(panel, kSpin, value);
    EXPECT_EQ(value, 50);
    Write(path, longCell(4096));
    scramble();
    EXPECT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
    std::string cell;
    GetTableCellVal(page0, kCalTable, MakePoint(1, 1), cell);
    EXPECT_EQ(cell, std::string(4096, 'x'));
}

// What the window holds beyond the file's limits is cut on saving, so that every file written
// is one the next start reads.
TEST_F(PanelState, SaveKeepsTextsWithinTheLimitsTheReaderChecks) {
    // Both texts have one byte per character, so 5000 characters exceed the limit of 4096 by 904
    // and no character is split by the cut.
    SetTableCellVal(page0, kCalTable, MakePoint(1, 1), std::string(5000, 'y').c_str());
    SetCtrlVal(panel, kLabel, std::string(5000, 'z').c_str());
    ASSERT_EQ(SavePanelState(panel, path.toUtf8().constData(), 1), 0);
    // A short label proves that the 4096 characters read afterwards come from the file. The cell
    // still holds its 5000 and must come back shorter.
    SetCtrlVal(panel, kLabel, "x");
    ASSERT_EQ(RecallPanelState(panel, path.toUtf8().constData(), 1), 0);
    std::string text;
    GetCtrlVal(panel, kLabel, text);
    EXPECT_EQ(text, std::string(4096, 'z'));
    GetTableCellVal(page0, kCalTable, MakePoint(1, 1), text);
    EXPECT_EQ(text, std::string(4096, 'y'));
}

TEST_F(PanelState, SaveReplacesTheFileAndCreatesItsFolder) {
    const QString nested = dir.filePath("a/b/panel.set");
    ASSERT_EQ(SavePanelState(panel, nested.toUtf8().constData(), 1), 0);
    SetCtrlVal(panel, kSpin, 3);
    // The second save goes over an existing file. The folder listing below must show one name, so
    // a temporary file left behind would fail it.
    ASSERT_EQ(SavePanelState(panel, nested.toUtf8().constData(), 1), 0);
    EXPECT_TRUE(Read(nested).contains("v 0 4 i 3\n"));
    EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files), QStringList{"panel.set"});
    // The path is good, so the refusal comes from the handle: a page's state cannot be saved by
    // itself.
    EXPECT_EQ(SavePanelState(page0, nested.toUtf8().constData(), 1), kUiBadHandle);
}

TEST(PanelStatePath, LiesInTheUsersConfigFolderAndKeepsOnlyTheName) {
    const std::string p = PanelStatePath("Solvanti_V1_settings.set");
    // What stands in front of this part depends on the user's environment, so the whole path is
    // not compared.
    EXPECT_NE(p.find("solvanti-config/Solvanti_V1_settings.set"), std::string::npos) << p;
    const std::string escaped = PanelStatePath("../../etc/evil.set");
    // Folder parts of the given name are dropped: ../../etc/evil.set becomes evil.set in the
    // config folder.
    EXPECT_NE(escaped.find("solvanti-config/evil.set"), std::string::npos) << escaped;
}
