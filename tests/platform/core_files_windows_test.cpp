// The file routines on Windows (run under Wine): UTF-8 paths through the wide Win32 calls,
// CR LF line ends, and the atomic save through MoveFileExW. The POSIX side has
// core_files_test.cpp, whose failure drills need POSIX tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

namespace fs = std::filesystem;

class WindowsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("solvanti-files-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string utf8(const fs::path& p) {
        const auto u8 = p.u8string();
        return std::string(u8.begin(), u8.end());
    }
    // A UTF-8 path below the test folder.
    std::string path(const char* utf8_name) const {
        return utf8(dir_ / fs::path(reinterpret_cast<const char8_t*>(utf8_name)));
    }
    static std::string bytes_of(const std::string& utf8_path) {
        std::ifstream in(fs::path(reinterpret_cast<const char8_t*>(utf8_path.c_str())),
                         std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(dir_))
            found.push_back(utf8(e.path().filename()));
        std::sort(found.begin(), found.end());
        return found;
    }
    fs::path dir_;
};

TEST_F(WindowsFilesTest, Utf8NamesAndCrLfLines) {
    const std::string p = path("Kalibrierung \xC3\xA4\xC3\xB6\xC3\xBC.csv");  // äöü
    int h = CVI_OpenFile(p.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
    ASSERT_GE(h, 0);
    EXPECT_EQ(WriteLine(h, "Index;Date\n", -1), 11);
    EXPECT_EQ(WriteLine(h, "1;05.03.2017", -1), 12);
    ASSERT_EQ(CVI_CloseFile(h), 0);
    EXPECT_EQ(bytes_of(p), "Index;Date\r\n\r\n1;05.03.2017\r\n");

    h = CVI_OpenFile(p.c_str(), VAL_READ_ONLY, VAL_OPEN_AS_IS, VAL_ASCII);
    ASSERT_GE(h, 0);
    std::string line;
    EXPECT_EQ(ReadLine(h, line, 99), 10);
    EXPECT_EQ(line, "Index;Date");
    EXPECT_EQ(ReadLine(h, line, 99), 0);
    EXPECT_EQ(ReadLine(h, line, 99), 12);
    EXPECT_EQ(ReadLine(h, line, 99), kFileEnd);
    ASSERT_EQ(CVI_CloseFile(h), 0);
}

TEST_F(WindowsFilesTest, SaveReplacesWholeOrKeepsTheOldFile) {
    const std::string p = path("curve \xE2\x82\xAC.txt");  // a euro sign in the name
    ASSERT_EQ(SaveFileAtomically(p, "first"), 0);
    ASSERT_EQ(SaveFileAtomically(p, std::string("new\0state", 9)), 0);
    EXPECT_EQ(bytes_of(p), std::string("new\0state", 9));

    fs::create_directory(dir_ / "adir");
    EXPECT_EQ(SaveFileAtomically(path("adir"), "x"), kFileError);
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
    EXPECT_EQ(SaveFileAtomically(path("missing\\state.set"), "x"), kFileError);
    EXPECT_EQ(SaveFileAtomically("", "x"), kFileError);

    // No temporary is left behind, by the saves or by the failures.
    EXPECT_EQ(names(), (std::vector<std::string>{"adir", "curve \xE2\x82\xAC.txt"}));
}

}  // namespace
