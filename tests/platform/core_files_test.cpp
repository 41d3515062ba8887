// Files as a peer sees them: the bytes on disk after the calls, and the lines read back.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/datetime.h"
#include "platform/files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch_ = std::make_unique<testsupport::ScratchDir>("solvanti-files");
        dir_ = scratch_->path();
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_);
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string bytes_of(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void put(const std::string& p, const std::string& content) {
        std::ofstream(p, std::ios::binary) << content;
    }
    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
};

TEST_F(FilesTest, TextWritesCrLfAndAppendKeepsWhatWasThere) {
    const std::string p = path("log.csv");
    // As the logger: the header text ends in a line feed, WriteLine adds its own line end.
    int h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteLine(h, "Index;Date\n", -1), 11);
    EXPECT_EQ(WriteLine(h, "1;05.03.2017", -1), 12);
    // Flushed per line: a reader sees it while the file is still open.
    EXPECT_EQ(bytes_of(p), "Index;Date\r\n\r\n1;05.03.2017\r\n");
    ASSERT_EQ(CVI_CloseFile(h), 0);

    h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteLine(h, "2;x;y", 3), 3) << "count limits the text";
    EXPECT_EQ(WriteLine(h, "a\r\nb", -1), 4) << "a CR LF in the text stays one line end";
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(bytes_of(p), "Index;Date\r\n\r\n1;05.03.2017\r\n2;x\r\na\r\nb\r\n");
}

TEST_F(FilesTest, TruncateEmptiesAndBinaryWritesPlainLineFeeds) {
    const std::string p = path("cal.txt");
    put(p, "old content that must go\r\n");
    int h = CVI_OpenFile(p.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteLine(h, "Line 1:500;20.5", -1), 15);
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(bytes_of(p), "Line 1:500;20.5\r\n");

    h = CVI_OpenFile(p.c_str(), VAL_WRITE_ONLY, VAL_TRUNCATE, VAL_BINARY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteLine(h, "a\nb", -1), 3);
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(bytes_of(p), "a\nb\n");
}

TEST_F(FilesTest, ReadLineCases) {
    const std::string p = path("in.txt");
    put(p, "crlf\r\nlf\n\r\n\nlong line here\r\nmid\rcr\r\nlast without end");
    const int h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    const struct {
        int max;
        int rc;
        std::string line;
    } expected[] = {
        {100, 4, "crlf"},
        {100, 2, "lf"},
        {100, 0, ""},         // empty line with CR LF
        {100, 0, ""},         // empty line with LF
        {4, 4, "long"},       // the rest of the long line is skipped
        {100, 6, "mid\rcr"},  // a lone CR is text
        {100, 16, "last without end"},
        {100, kFileEnd, "last without end"},  // end of file leaves the line as it was
        {100, kFileEnd, "last without end"},
    };
    std::string line;
    for (const auto& e : expected) {
        EXPECT_EQ(ReadLine(h, line, e.max), e.rc) << e.line;
        EXPECT_EQ(line, e.line);
    }
    ASSERT_EQ(CVI_CloseFile(h), 0);
}

TEST_F(FilesTest, LongLineCutAtTheLimitKeepsTheLineEndOutOfIt) {
    const std::string p = path("in.txt");
    put(p, "abc\r\nnext\r\n");
    const int h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    std::string line;
    EXPECT_EQ(ReadLine(h, line, 3), 3);
    EXPECT_EQ(line, "abc");
    EXPECT_EQ(ReadLine(h, line, 0), 0) << "maxBytes 0 still consumes the line";
    EXPECT_EQ(ReadLine(h, line, 9), kFileEnd);
    CVI_CloseFile(h);
}

TEST_F(FilesTest, ErrorsGiveFileError) {
    EXPECT_EQ(
        CVI_OpenFile(path("missing/dir/log.csv").c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII),
        kFileError);
    EXPECT_EQ(CVI_OpenFile(path("absent.txt").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII),
              kFileError);
    EXPECT_EQ(CVI_OpenFile("", VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII), kFileError);
    EXPECT_EQ(CVI_OpenFile(path("x").c_str(), 7, VAL_TRUNCATE, VAL_ASCII), kFileError);

    std::string line = "untouched";
    for (int bad : {-1, 0, 99999}) {
        EXPECT_EQ(WriteLine(bad, "x", -1), kFileError);
        EXPECT_EQ(ReadLine(bad, line, 10), kFileError);
        EXPECT_EQ(CVI_CloseFile(bad), kFileError);
    }
    EXPECT_EQ(line, "untouched");

    const std::string p = path("ro.txt");
    put(p, "x\r\n");
    int h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    EXPECT_EQ(WriteLine(h, "no", -1), kFileError) << "read-only handle";
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(CVI_CloseFile(h), kFileError) << "closed handle";
    EXPECT_EQ(WriteLine(h, "no", -1), kFileError);
}

// Only regular files are opened. A FIFO without a writer would block open() for reading for
// good (and one without a reader, open() for writing); none of these may take longer than a
// moment, and none is changed.
TEST_F(FilesTest, AnythingButARegularFileIsRefusedWithoutBlocking) {
    const std::string fifo = path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(path("folder"));
    fs::create_symlink("/dev/null", path("link-to-null"));
    const std::vector<std::string> targets = {fifo,        path("folder"), "/dev/zero",
                                              "/dev/null", "/dev/full",    path("link-to-null")};
    const int modes[][2] = {{VAL_READ_ONLY, VAL_OPEN_AS_IS},
                            {VAL_READ_WRITE, VAL_APPEND},
                            {VAL_WRITE_ONLY, VAL_TRUNCATE},
                            {VAL_WRITE_ONLY, VAL_OPEN_AS_IS}};
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& t : targets) {
        for (const auto& m : modes) {
            EXPECT_EQ(CVI_OpenFile(t.c_str(), m[0], m[1], VAL_ASCII), kFileError)
                << t << " mode " << m[0] << " action " << m[1];
        }
        EXPECT_FALSE(IsRegularFileOrAbsent(t.c_str())) << t;
        EXPECT_EQ(SaveFileAtomically(t, "x"), kFileError) << t;
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(IsRegularFileOrAbsent(path("new.txt").c_str()));

    // A link to a regular file is the file.
    put(path("real.txt"), "a\r\n");
    fs::create_symlink(path("real.txt"), path("link.txt"));
    const int h = CVI_OpenFile(path("link.txt").c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    std::string bytes;
    EXPECT_EQ(ReadFileBytes(h, bytes, 100), 3);
    EXPECT_EQ(bytes, "a\r\n");
    EXPECT_EQ(ReadFileBytes(h, bytes, 100), 0) << "end of file";
    EXPECT_EQ(CVI_CloseFile(h), 0);
}

TEST_F(FilesTest, NewFilesGetWhatTheUmaskLeaves) {
    for (mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}}) {
        const mode_t old = umask(mask);
        const std::string p = path(("log-" + std::to_string(mask) + ".csv").c_str());
        const int h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
        umask(old);
        ASSERT_GE(h, 0);
        CVI_CloseFile(h);
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
    }
}

// The log file under its name: removed, its folder removed, or another file put in its place,
// the open handle no longer leads to what the name shows.
TEST_F(FilesTest, FileStillAtPathFollowsTheName) {
    const std::string p = path("log.csv");
    int h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(FileStillAtPath(h, p.c_str()), 1);
    fs::create_symlink(p, path("alias.csv"));
    EXPECT_EQ(FileStillAtPath(h, path("alias.csv").c_str()), 1);
    put(path("other.csv"), "x");
    fs::rename(path("other.csv"), p);  // an editor's save: a new file under the name
    EXPECT_EQ(FileStillAtPath(h, p.c_str()), 0);
    CVI_CloseFile(h);

    h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    fs::remove(p);
    EXPECT_EQ(FileStillAtPath(h, p.c_str()), 0);
    EXPECT_EQ(FileStillAtPath(99999, p.c_str()), kFileError);
    CVI_CloseFile(h);
}

TEST_F(FilesTest, HandlesFromManyThreadsStayApart) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const std::string p = path(("t" + std::to_string(t)).c_str());
            for (int i = 0; i < 20; ++i) {
                const int h = CVI_OpenFile(p.c_str(), VAL_WRITE_ONLY, VAL_APPEND, VAL_ASCII);
                WriteLine(h, std::to_string(t).c_str(), -1);
                CVI_CloseFile(h);
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t) {
        std::string expected;
        for (int i = 0; i < 20; ++i) expected += std::to_string(t) + "\r\n";
        EXPECT_EQ(bytes_of(path(("t" + std::to_string(t)).c_str())), expected);
    }
}

TEST(FindPatternTest, Cases) {
    const struct {
        const char* text;
        int start, count;
        const char* pattern;
        int case_sensitive, from_right, expected;
    } cases[] = {
        {"23.45", 0, -1, ".", 0, 0, 2},
        {"1.234.5", 0, -1, ".", 0, 0, 1},
        {"1.234.5", 0, -1, ".", 0, 1, 5},
        {"21", 0, -1, ".", 0, 0, -1},
        {"", 0, -1, ".", 0, 0, -1},
        {"abcABC", 0, -1, "B", 1, 0, 4},
        {"abcABC", 0, -1, "B", 0, 0, 1},
        {"abcABC", 0, -1, "bc", 0, 1, 4},
        {"a.b.c", 2, -1, ".", 1, 0, 3},  // the index counts from the buffer's start
        {"a.b.c", 0, 1, ".", 1, 0, -1},  // the range ends before the point
        {"a.b.c", 0, 2, ".", 1, 0, 1},
        {"a.b.c", 0, 99, "c", 1, 0, 4},   // a count past the end stops at the end
        {"a.b.c", 9, -1, ".", 1, 0, -1},  // a start past the end finds nothing
        {"aaa", 0, -1, "aa", 1, 1, 1},
        {"abc", 0, -1, "", 1, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FindPattern(c.text, c.start, c.count, c.pattern, c.case_sensitive, c.from_right),
                  c.expected)
            << '"' << c.text << "\" " << c.start << ' ' << c.count << " \"" << c.pattern << '"';
    }
    EXPECT_EQ(FindPattern(nullptr, 0, -1, ".", 0, 0), -1);
}

TEST_F(FilesTest, SaveFileAtomicallyReplacesOrKeepsTheOldFileWhole) {
    const std::string p = path("state.set");
    put(p, "old state");
    ASSERT_EQ(SaveFileAtomically(p, std::string("new\0state", 9)), 0);
    EXPECT_EQ(bytes_of(p), std::string("new\0state", 9));

    if (geteuid() != 0) {  // root writes into any directory
        fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(SaveFileAtomically(p, "would be lost"), kFileError);
        fs::permissions(dir_, fs::perms::owner_all);
        EXPECT_EQ(bytes_of(p), std::string("new\0state", 9));
    }
    // A write that fails half-way (here: the file-size limit, which binds root too; the same
    // path as a full disk).
    {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int rc = SaveFileAtomically(p, std::string(100000, 'x'));
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(rc, kFileError);
        EXPECT_EQ(bytes_of(p), std::string("new\0state", 9));
    }
    // The target is a directory: the rename cannot take its place.
    fs::create_directory(dir_ / "adir");
    EXPECT_EQ(SaveFileAtomically(path("adir"), "x"), kFileError);
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
    EXPECT_EQ(SaveFileAtomically(path("missing/state.set"), "x"), kFileError);

    // No temporary is left behind by the failures.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "state.set"}));
}

TEST_F(FilesTest, SaveFileAtomicallyKeepsPermissionsAndLinks) {
    const std::string p = path("curve.txt");
    put(p, "old");
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
    ASSERT_EQ(SaveFileAtomically(p, "new"), 0);
    EXPECT_EQ(fs::status(p).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A save through a link replaces the file it points to; the link stays a link.
    const std::string link = path("current.txt");
    fs::create_symlink(p, link);
    ASSERT_EQ(SaveFileAtomically(link, "through the link"), 0);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(bytes_of(p), "through the link");

    // A new file is made as any new file of the user's (0666 less the umask), not private.
    const mode_t mask = umask(022);
    ASSERT_EQ(SaveFileAtomically(path("fresh.txt"), "x"), 0);
    umask(mask);
    EXPECT_EQ(fs::status(path("fresh.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
}

TEST(DateTimeTest, SourceSeamAndRealClock) {
    SetLocalTimeSource([] { return LocalDateTime{2018, 1, 7, 0, 5, 9}; });
    int month = 0, day = 0, year = 0, h = -1, m = -1, s = -1;
    EXPECT_EQ(GetSystemDate(month, day, year), 0);
    EXPECT_EQ(CVI_GetSystemTime(h, m, s), 0);
    EXPECT_EQ((std::vector<int>{day, month, year, h, m, s}),
              (std::vector<int>{7, 1, 2018, 0, 5, 9}));

    SetLocalTimeSource({});
    GetSystemDate(month, day, year);
    CVI_GetSystemTime(h, m, s);
    EXPECT_GE(year, 2024);
    EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31);
    EXPECT_TRUE(h >= 0 && h <= 23 && m >= 0 && m <= 59 && s >= 0 && s <= 60);
}

TEST(DateTimeTest, Iso8601CarriesMillisecondsAndOffset) {
    const struct {
        LocalTimeStamp t;
        const char* text;
    } cases[] = {
        {{{2027, 1, 3, 10, 15, 2}, 123, 60}, "2027-01-03T10:15:02.123+01:00"},
        {{{2027, 7, 3, 0, 5, 9}, 5, 120}, "2027-07-03T00:05:09.005+02:00"},
        // Newfoundland: half an hour, behind UTC.
        {{{2026, 12, 31, 23, 59, 59}, 999, -210}, "2026-12-31T23:59:59.999-03:30"},
        {{{2027, 1, 3, 9, 15, 2}, 0, 0}, "2027-01-03T09:15:02.000+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_iso8601(c.t), c.text);
}

#ifndef _WIN32
// The real clock's offset comes from the time zone rules, winter and summer alike: January in
// Berlin is +01:00; the date and time fields agree with the classic ones read beside them.
TEST(DateTimeTest, RealClockOffsetFollowsTheZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old != nullptr ? old : "";
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const LocalTimeStamp t = local_time_stamp();
    const bool summer = t.local.month > 3 && t.local.month < 10;
    if (t.local.month != 3 && t.local.month != 10) {
        EXPECT_EQ(t.utc_offset_min, summer ? 120 : 60);
    }
    setenv("TZ", "UTC0", 1);
    tzset();
    EXPECT_EQ(local_time_stamp().utc_offset_min, 0);
    if (old != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}
#endif

}  // namespace
