// The calibration file through the real buttons: the bytes a save writes, what a load makes of
// files written by hand, and the failures with their pop-ups.
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration_fixture.h"
#include "panel/panel_contract.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;
using caltest::CalibrationPageTest;
using caltest::kRed;
using caltest::kWhite;
using caltest::Points;
using caltest::RowTexts;
using caltest::Table;
using caltest::table_of;

// Presses the real Save and Load buttons of the calibration page and compares the results with
// literal bytes and texts. A test puts a starting state in the table, queues a file choice in
// file_answers and clicks; the handler then takes that choice as if a user had picked the file.
// What follows is read back from the disk, the table, the cell colours, the curve and the recorded
// pop-ups. The popups list grows through a whole test, so a test that counts them per case has to
// clear it between cases.
const char kOpenError[] =
    "Error during opening the specified file! Please check path and filename! Make sure the "
    "file is not protected!";
const char kWriteError[] =
    "Error during writing the specified file! Please check path and filename! Make sure the "
    "file is not protected!";
const char kReadError[] =
    "Error during reading from specified file! Please check path and filename!";

std::string empty_lines_from(int first) {
    std::string lines;
    for (int i = first; i <= 15; ++i) lines += "Line " + std::to_string(i) + ":;\r\n";
    return lines;
}

class CalibrationFileTest : public CalibrationPageTest {
  protected:
    // dir_ is filled only here, so path() and files_in_dir() must not be used before this has run.
    // The base class goes first, so that the window is reset before anything of this fixture
    // exists.
    void SetUp() override {
        CalibrationPageTest::SetUp();
        scratch_ = std::make_unique<testsupport::ScratchDir>("solvanti-calfile");
        dir_ = scratch_->path();
    }
    // Runs in the reverse order of SetUp: the scratch folder object goes while the window is still
    // set up, then the base class cleans up.
    void TearDown() override {
        scratch_.reset();
        CalibrationPageTest::TearDown();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Binary mode keeps "\r\n" as two bytes, which the line-end checks depend on. A file that
    // cannot be opened gives an empty string, so a missing file and an empty one look the same
    // here; files_in_dir() tells them apart.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Replaces what the file held. The stream is a temporary that is closed at the end of the
    // statement, so all bytes are on their way to the file before the next line can press Load.
    static void write(const std::string& file, const std::string& bytes) {
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // directory_iterator lists names in no fixed order. The tests compare against one name or
    // none, so no sorting is needed; an expectation of two names would need it. Leftover temporary
    // files show up here too, whatever they are called.
    std::vector<std::string> files_in_dir() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    // The answer has to be queued before the click, because the handler asks for the file while
    // press() is still running. Pass VAL_EXISTING_FILE_SELECTED where the pop-up would report a
    // file that is already there.
    void save_to(const std::string& file, int answer = VAL_NEW_FILE_SELECTED) {
        file_answers.push_back({answer, file});
        press("SaveCurveFileButton");
    }
    void load_from(const std::string& file) {
        file_answers.push_back({VAL_EXISTING_FILE_SELECTED, file});
        press("LoadCurveFileButton");
    }
    // Gives every row a leftover of its own ("71" to "715", water "7.5"), so a row that a load
    // should have emptied or replaced, but did not touch, shows in the comparison.
    void fill_all_rows() {
        for (int row = 1; row <= 15; ++row) set_row(row, "7" + std::to_string(row), "7.5");
    }

    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
};

TEST_F(CalibrationFileTest, SaveWritesFifteenLinesWithCrLf) {
    set_row(1, "0", "0.0");
    set_row(2, "2500", "20.5");
    set_row(3, "12a", "", kRed);  // red texts are written like any other
    save_to(path("curve.txt"));
    EXPECT_EQ(contents(path("curve.txt")),
              "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:12a;\r\n" + empty_lines_from(4));
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(file_popup_titles, std::vector<std::string>{"Please select path and filename!"});
    EXPECT_EQ(colour(1, 3), kRed) << "a save changes nothing in the table";

    // The second save is 15 bytes shorter than the first (4 from row 1, 8 from row 2, 3 from row
    // 3). Old bytes left at the end of the file would therefore break the exact comparison.
    set_row(1, "", "");
    set_row(2, "", "");
    set_row(3, "", "");
    save_to(path("curve.txt"), VAL_EXISTING_FILE_SELECTED);
    EXPECT_EQ(contents(path("curve.txt")), empty_lines_from(1));
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"curve.txt"});
}

TEST_F(CalibrationFileTest, BothPopupsAskForATxtFile) {
    std::vector<FileSelectRequest> requests;
    PopupResponder responder;
    // Records the request and answers "no file", so both handlers stop after the pop-up and the
    // test sees only what was asked for.
    responder.fileSelect = [&requests](const FileSelectRequest& r, std::string&) {
        requests.push_back(r);
        return VAL_NO_FILE_SELECTED;
    };
    SetPopupResponder(&responder);
    press("SaveCurveFileButton");
    press("LoadCurveFileButton");
    // The responder is a local object, so it has to be taken out before the test ends. This comes
    // before the ASSERT because a failing ASSERT returns at once and would leave a pointer to a
    // dead object installed.
    SetPopupResponder(nullptr);
    ASSERT_EQ(requests.size(), 2u);
    for (const FileSelectRequest& r : requests) {
        EXPECT_EQ(r.title, "Please select path and filename!");
        EXPECT_EQ(r.defaultFilePattern, "*.txt");
        EXPECT_EQ(r.filterList, "Calibration curve (*.txt)");
        EXPECT_EQ(r.directory, "");  // the last folder used, else the documents
        EXPECT_EQ(r.restrictDirectory, 0);
        EXPECT_EQ(r.restrictExtension, 0);
        EXPECT_EQ(r.allowCancel, 1);
        EXPECT_EQ(r.allowMakeDirectory, 1);
    }
    EXPECT_EQ(requests[0].buttonKind, VAL_SAVE_BUTTON);
    EXPECT_EQ(requests[1].buttonKind, VAL_LOAD_BUTTON);
}

TEST_F(CalibrationFileTest, RoundTripRestoresTextsButNotColours) {
    const Table saved = table_of({{"0", "0.0"},
                                  {"812", "3.5"},
                                  {"12a", "1.2.3"},
                                  {"", "7"},
                                  {"0012", "12,5"},
                                  {"", ""},
                                  {"50000", "100.0"}});
    // Rows count from 1 and the Table from 0, hence row - 1. Row 3 is saved red and the others
    // white.
    for (int row = 1; row <= 7; ++row) {
        set_row(row, saved[row - 1].counts, saved[row - 1].water, row == 3 ? kRed : kWhite,
                row == 3 ? kRed : kWhite);
    }
    save_to(path("curve.txt"));
    fill_all_rows();
    // Rows 3 and 6 now have the opposite colours from when they were saved. After the load each
    // still has the colour set here, which shows that the file carries no colours and that a load
    // does not repaint the cells.
    set_row(3, "1", "1");                // now white
    set_row(6, "1", "1", kRed, kWhite);  // now red
    load_from(path("curve.txt"));
    EXPECT_EQ(table(), saved);
    EXPECT_EQ(colour(1, 3), kWhite);
    EXPECT_EQ(colour(1, 6), kRed);
    EXPECT_TRUE(popups.empty());
}

TEST_F(CalibrationFileTest, LoadTakesLinesByPosition) {
    std::string twenty;
    Table first_fifteen;
    for (int i = 1; i <= 20; ++i) {
        twenty += "Line " + std::to_string(i) + ":" + std::to_string(i * 10) + ";" +
                  std::to_string(i) + ".0\r\n";
        if (i <= 15) first_fifteen.push_back({std::to_string(i * 10), std::to_string(i) + ".0"});
    }
    struct Case {
        const char* name;
        std::string bytes;
        Table table;
    };
    const std::vector<Case> cases = {
        {"label not read", "Line 7:500;20.5\r\n", table_of({{"500", "20.5"}})},
        {"three lines", "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:5200;48.0\r\n",
         table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}})},
        {"more than fifteen", twenty, first_fifteen},
        {"malformed", "no colon here;5\r\nLine 2:100\r\nLine 3:100;20.5 extra\r\nLine 4:;\r\n",
         table_of({{"", ""}, {"100", ""}, {"100", "20.5"}})},
        {"LF only", "Line 1:0;0.0\nLine 2:2500;20.5\n", table_of({{"0", "0.0"}, {"2500", "20.5"}})},
        {"no final line end", "Line 1:0;0.0\r\nLine 2:2500;20.5",
         table_of({{"0", "0.0"}, {"2500", "20.5"}})},
        {"empty file", "", table_of({})},
        {"blank lines", "\r\n\r\nLine 3:1;2\r\n", table_of({{"", ""}, {"", ""}, {"1", "2"}})},
        {"hand-edited blanks", "Line 1: 100 ; 20.5\r\n", table_of({{"100", "20.5"}})},
        {"unchecked texts", "Line 1:12,5;abc\r\n", table_of({{"12,5", "abc"}})},
        {"long fields", "Line 1:" + std::string(150, '1') + ";" + std::string(2000, '2') + "\r\n",
         table_of({{std::string(99, '1'), std::string(99, '2')}})},
    };
    for (const Case& c : cases) {
        // Refilled for each case, so that rows left by the case before cannot pass for rows this
        // load has written.
        fill_all_rows();
        write(path("in.txt"), c.bytes);
        load_from(path("in.txt"));
        EXPECT_EQ(table(), c.table) << c.name;
        EXPECT_TRUE(popups.empty()) << c.name;
    }
}

TEST_F(CalibrationFileTest, LoadRedrawsWithTextsOfTwoCharactersOrMore) {
    set_x_range(0, 50000);
    // Rows 1 and 3 each have a text of one character ("5" and "7") and are left out of the curve,
    // although both hold good numbers. Rows 2 and 4 pass on length alone.
    write(path("in.txt"), "Line 1:5;10.0\r\nLine 2:20;12.5\r\nLine 3:300;7\r\nLine 4:abc;def\r\n");
    load_from(path("in.txt"));
    // "abc" and "def" hold no numbers but are long enough: drawn at 0 / 0, unchecked.
    EXPECT_EQ(curve(), (Points{{20, 12.5}, {0, 0}}));
    // The inputs take the counts of the first and the last point drawn, not the smallest and the
    // largest: 20 comes first and 0 last, so the range runs backwards.
    EXPECT_EQ(x_inputs(), std::make_pair(20.0, 0.0));

    write(path("one.txt"), "Line 1:5;10.0\r\nLine 2:20;12.5\r\n");
    load_from(path("one.txt"));
    EXPECT_EQ(curve(), (Points{{20, 12.5}}));
    EXPECT_EQ(x_inputs(), std::make_pair(20.0, 20.0)) << "one point sets the range after a load";
    // The next commit in the table draws row 1 too.
    type_cell(2, 3, "1");
    // Row 3 has a water content but no counts, so typing there adds no point of its own; it only
    // causes the redraw that brings in row 1.
    EXPECT_EQ(curve(), (Points{{5, 10}, {20, 12.5}}));
}

TEST_F(CalibrationFileTest, CancelledPopupsChangeNothing) {
    fill_all_rows();
    const Table before = table();
    press("SaveCurveFileButton");  // no answer queued: cancelled
    press("LoadCurveFileButton");
    EXPECT_EQ(file_popup_titles.size(), 2u);
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(files_in_dir().empty());
    EXPECT_TRUE(popups.empty());
    // The table is full, yet no curve exists, because set_row() raises no events. A cancelled load
    // that went on to redraw would show points here.
    EXPECT_EQ(curve(), Points{});
}

TEST_F(CalibrationFileTest, LoadFailures) {
    fill_all_rows();
    const Table before = table();
    load_from(path("missing.txt"));  // cannot be opened: silent, nothing changes
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(popups.empty());

    // A file that opens but cannot be read (the kernel answers EIO for this process's own
    // unmapped first page): the rows are emptied, the pop-up shown, the curve drawn from what
    // is left.
    set_row(1, "812", "3.5");
    set_row(2, "900", "4.5");
    // Only a typed cell draws the curve; set_row() does not. Without this commit the curve would
    // be empty already, and the check after the failed load would prove nothing. The ASSERT below
    // makes sure of it.
    type_cell(2, 3, "1");
    ASSERT_FALSE(curve().empty());
    load_from("/proc/self/mem");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error");
    EXPECT_EQ(popups[0].message, kReadError);
    EXPECT_EQ(popups[0].detail, "File: /proc/self/mem\nReason: Input/output error");
    EXPECT_EQ(table(), table_of({}));
    EXPECT_EQ(curve(), Points{});
}

// Things a file pop-up can be pointed at that are no calibration file. None may hold the
// window: a device or FIFO is not opened at all (silent, as any file that cannot be opened),
// a huge file is read only up to the cap.
TEST_F(CalibrationFileTest, DevicesFifosFoldersAndHugeFilesEndAtOnce) {
    const std::string fifo = path("fifo.txt");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A load that simply opened it would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(path("folder.txt"));
    const std::string huge = path("huge.txt");
    {
        std::ofstream out(huge, std::ios::binary);
        out << "Line 1:";
        // One hundred blocks of 1 MiB with no line end make a single line far too long for any
        // row, so the warning expected below speaks of one line.
        const std::string block(1 << 20, '7');
        for (int i = 0; i < 100; ++i) out << block;  // 100 MB, one line
    }
    struct Case {
        std::string file;
        bool changes;  // emptied and warned about, or left alone
    };
    for (const Case& c : {Case{"/dev/zero", false}, Case{fifo, false},
                          Case{path("folder.txt"), false}, Case{huge, true}}) {
        fill_all_rows();
        const Table before = table();
        popups.clear();
        // The steady clock is not moved by changes of the system time, so the limit of one second
        // measures the load alone.
        const auto start = std::chrono::steady_clock::now();
        load_from(c.file);
        const double took_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took_s, 1.0) << c.file;
        if (c.changes) {
            EXPECT_EQ(table(), table_of({})) << c.file;
            ASSERT_EQ(popups.size(), 1u) << c.file;
            EXPECT_EQ(popups[0].title, "Warning");
            EXPECT_EQ(popups[0].message,
                      "1 line of the file could not be read (it holds control characters, is not "
                      "text or is too long); its row was left empty.");
        } else {
            EXPECT_EQ(table(), before) << c.file;
            EXPECT_TRUE(popups.empty()) << c.file;
        }
        // The window still answers: a cell typed now is taken and checked.
        type_cell(1, 15, "42");
        // Index 14 is row 15. It held "715" or nothing before, so "42" can only come from the cell
        // just typed.
        EXPECT_EQ(table()[14].counts, "42") << c.file;
    }
}

namespace {

// text (ASCII) in UTF-16 or UTF-32, with its byte-order mark.
std::string encoded(const std::u32string& text, int unit, bool big_endian) {
    std::string out;
    auto put = [&](std::uint32_t v) {
        for (int i = 0; i < unit; ++i) {
            // The shift picks the byte to write next: with 4 bytes big-endian it runs 24, 16, 8,
            // 0, and little-endian 0, 8, 16, 24. The mark 0xFEFF in UTF-16 thus becomes FF FE
            // little-endian and FE FF big-endian.
            const int shift = big_endian ? 8 * (unit - 1 - i) : 8 * i;
            out += static_cast<char>((v >> shift) & 0xFF);
        }
    };
    put(0xFEFF);
    for (char32_t c : text) {
        // UTF-16 needs two units from U+10000 up. U+1F331 leaves 0xF331 after the subtraction; its
        // upper bits give 0xD83C and its lower ten bits 0xDF31.
        if (unit == 2 && c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

}  // namespace

TEST_F(CalibrationFileTest, UnicodeFilesFromWindowsEditorsLoadAsText) {
    const std::u32string text =
        U"Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:\u00b5\U0001F331;1\r\n";
    const Table expected = table_of({{"0", "0.0"}, {"2500", "20.5"}, {"\u00b5\U0001F331", "1"}});
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The UTF-32 little-endian mark (FF FE 00 00) begins with the UTF-16 one (FF FE), so a loader
    // that tested the shorter mark first would take the third case for UTF-16.
    const std::vector<Case> cases = {
        {"UTF-16 LE", encoded(text, 2, false)},
        {"UTF-16 BE", encoded(text, 2, true)},
        {"UTF-32 LE", encoded(text, 4, false)},
        {"UTF-32 BE", encoded(text, 4, true)},
        {"UTF-8 with mark",
         "\xEF\xBB\xBFLine 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:\xC2\xB5"
         "\xF0\x9F\x8C\xB1;1\r\n"},
    };
    for (const Case& c : cases) {
        fill_all_rows();
        popups.clear();
        write(path("unicode.txt"), c.bytes);
        load_from(path("unicode.txt"));
        EXPECT_EQ(table(), expected) << c.name;
        EXPECT_TRUE(popups.empty()) << c.name;
    }
}

TEST_F(CalibrationFileTest, BinaryBytesLeaveTheirRowsEmptyAndAreCountedOnce) {
    set_x_range(0, 50000);
    std::string bytes = "Line 1:100;10.0\r\n";
    // The length is given because a string built from a plain literal would end at the NUL: 9
    // bytes up to and including it, 9 after. The literal is split since "\000" in one piece would
    // be read as a single octal escape.
    bytes += std::string(
        "Line 2:2\0"
        "00;20.0\r\n",
        18);  // a NUL
    bytes += "Line 3:300;30.0\r\n";
    bytes += "Line 4:4\x1b[0m;40.0\r\n";  // an escape sequence
    // If the lone CR ended the line, ";50.0" would take row 6 and push "600" down to row 7. The
    // table expected below rules that out.
    bytes += "Line 5:500\r;50.0\r\n";     // a lone CR
    bytes += "Line 6:600;60.0\r\n";
    write(path("binary.txt"), bytes);
    load_from(path("binary.txt"));
    EXPECT_EQ(
        table(),
        table_of(
            {{"100", "10.0"}, {"", ""}, {"300", "30.0"}, {"", ""}, {"", ""}, {"600", "60.0"}}));
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Warning");
    EXPECT_EQ(popups[0].message,
              "3 lines of the file could not be read (they hold control characters, are not text "
              "or are too long); their rows were left empty.");
    // The curve is drawn from the rows that were read, before the warning.
    EXPECT_EQ(curve(), (Points{{100, 10}, {300, 30}, {600, 60}}));
}

TEST_F(CalibrationFileTest, SaveThatCannotOpenItsTargetSaysSo) {
    set_row(1, "812", "3.5");
    fs::create_directory(path("folder.txt"));
    // Two different reasons to fail: the first path lies in a folder that does not exist, the
    // second is itself a folder. The shared checks compare only the start of the detail; the
    // reasons are told apart after the loop.
    const std::vector<std::string> targets = {path("no/such/folder/curve.txt"), path("folder.txt")};
    std::vector<std::string> details;
    for (const std::string& target : targets) {
        popups.clear();
        save_to(target);
        if (!popups.empty()) details.push_back(popups[0].detail);
        ASSERT_EQ(popups.size(), 1u) << target;
        EXPECT_EQ(popups[0].title, "Error");
        EXPECT_EQ(popups[0].message, kOpenError);
        EXPECT_EQ(popups[0].detail.rfind("File: " + target + "\nReason: ", 0), 0u)
            << popups[0].detail;
    }
    ASSERT_EQ(details.size(), 2u);
    EXPECT_NE(details[0].find("No such file or directory"), std::string::npos) << details[0];
    EXPECT_NE(details[1].find("not a regular file"), std::string::npos) << details[1];
    // Also shows that the save did not create the missing parent folders; the next check shows
    // that nothing was put inside the folder either.
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"folder.txt"});
    EXPECT_TRUE(fs::is_empty(path("folder.txt")));
}

// A save that fails while writing must leave the file that was there, whole. The process may
// write no more than a few bytes here, so the new content cannot be put in place.
TEST_F(CalibrationFileTest, FailedWriteKeepsTheOldFileWhole) {
    const std::string old_content = "Line 1:0;0.0\r\nLine 2:2500;20.5\r\n" + empty_lines_from(3);
    write(path("curve.txt"), old_content);
    // Makes the new content 306 bytes (nine lines of 20 and six of 21), well above the 64 allowed
    // below, so the write must fail part way.
    for (int row = 1; row <= 15; ++row) set_row(row, "12345", "99.99");

    {
        // The limit object lives only in this block, so the checks after it run once it is gone.
        // One save replaces an existing file and the other makes a new one, hence the two pop-ups
        // expected.
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        save_to(path("curve.txt"), VAL_EXISTING_FILE_SELECTED);
        save_to(path("new.txt"), VAL_NEW_FILE_SELECTED);
    }

    ASSERT_EQ(popups.size(), 2u);
    for (const harness::Popup& p : popups) {
        EXPECT_EQ(p.title, "Error");
        EXPECT_EQ(p.message, kWriteError);
    }
    EXPECT_EQ(contents(path("curve.txt")), old_content);
    // Neither a half-written temporary nor an empty new file is left behind.
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"curve.txt"});
}

}  // namespace
