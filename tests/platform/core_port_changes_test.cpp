// The watch that follows the serial ports wakes when a link the environment names is made,
// moved, removed or re-pointed, when a test presents other ports, and when it is stopped; not
// for other files coming and going beside the link.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/port_changes.h"
#include "platform/port_list.h"

#ifndef _WIN32

namespace {

namespace fs = std::filesystem;
using solvanti::serial::PortChangeWatch;
using namespace std::chrono_literals;

class PortChanges : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("solvanti-port-changes-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / "pty-a").put('\n');
        std::ofstream(dir_ / "pty-b").put('\n');
        link_ = (dir_ / "COM7").string();
    }
    void TearDown() override {
        solvanti::serial::set_port_lister({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The next wait, on a thread of its own: whether it ended, and how, within a hang guard.
    static std::future<bool> next_wait(PortChangeWatch& w, std::vector<std::string> named) {
        return std::async(std::launch::async, [&w, named] { return w.wait(named); });
    }
    // On a hang the watch is stopped, so that the test fails instead of waiting for ever.
    static bool woke(PortChangeWatch& w, std::future<bool>& f) {
        if (f.wait_for(5s) == std::future_status::ready) return f.get();
        w.stop();
        f.wait();
        return false;
    }
    fs::path dir_;
    std::string link_;
};

TEST_F(PortChanges, EveryChangeOfTheNamedLinkWakesTheWatch) {
    const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> changes = {
        {"made", [](const fs::path& l) { fs::create_symlink(l.parent_path() / "pty-a", l); }},
        {"re-pointed",
         [](const fs::path& l) {
             fs::create_symlink(l.parent_path() / "pty-b", l.string() + ".new");
             fs::rename(l.string() + ".new", l);
         }},
        {"moved away", [](const fs::path& l) { fs::rename(l, l.string() + ".old"); }},
        {"moved back", [](const fs::path& l) { fs::rename(l.string() + ".old", l); }},
        {"removed", [](const fs::path& l) { fs::remove(l); }},
    };
    PortChangeWatch w;
    ASSERT_TRUE(w.wait({link_}));  // the first wait: the folder was not watched before
    for (const auto& [what, change] : changes) {
        change(link_);
        auto f = next_wait(w, {link_});
        ASSERT_TRUE(woke(w, f)) << "link " << what;
    }
}

TEST_F(PortChanges, OtherFilesBesideTheLinkLeaveTheWatchAsleep) {
    PortChangeWatch w;
    ASSERT_TRUE(w.wait({link_}));
    std::ofstream(dir_ / "unrelated.o").put('\n');
    fs::remove(dir_ / "pty-a");
    auto f = next_wait(w, {link_});
    EXPECT_EQ(f.wait_for(300ms), std::future_status::timeout);
    w.stop();
    ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(f.get());
    EXPECT_FALSE(w.wait({link_}));  // stopped for good
}

TEST_F(PortChanges, ALinkInAFolderNotYetMadeIsFollowedOnceTheFolderComes) {
    const std::string link = (dir_ / "links" / "COM7").string();
    PortChangeWatch w;
    ASSERT_TRUE(w.wait({link}));
    fs::create_directory(dir_ / "links");
    auto f = next_wait(w, {link});
    ASSERT_TRUE(woke(w, f));
    fs::create_symlink(dir_ / "pty-a", link);
    f = next_wait(w, {link});
    EXPECT_TRUE(woke(w, f));
}

TEST_F(PortChanges, PresentingOtherPortsWakesTheWatch) {
    PortChangeWatch w;
    ASSERT_TRUE(w.wait({}));
    auto f = next_wait(w, {});
    solvanti::serial::set_port_lister([] { return std::vector<solvanti::serial::PortInfo>{}; });
    EXPECT_TRUE(woke(w, f));
}

}  // namespace

#endif  // !_WIN32
