// The link lock on its own: one holder at a time across threads, re-entrant on its holder, and
// a waiter that keeps running the blocked-wait hook (on the UI thread: painting and serving
// other threads' UI calls) until it gets the lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "link/link_lock.h"
#include "platform/wait_hook.h"

namespace {

using namespace solvanti::link;

std::atomic<int> g_hook_calls{0};
void counting_hook() {
    ++g_hook_calls;
}

TEST(LinkLock, IsReentrantOnItsHolderAndReleasedByTheLastRelease) {
    {
        LinkGuard outer;
        EXPECT_TRUE(link_locked_by_this_thread());
        {
            LinkGuard inner;
            EXPECT_TRUE(try_lock_link());
            unlock_link();
        }
        EXPECT_TRUE(link_locked_by_this_thread());
        bool other_got_it = true;
        std::thread([&] { other_got_it = try_lock_link(); }).join();
        EXPECT_FALSE(other_got_it);
    }
    EXPECT_FALSE(link_locked_by_this_thread());
    bool other_got_it = false;
    std::thread([&] {
        other_got_it = try_lock_link();
        if (other_got_it) unlock_link();
    }).join();
    EXPECT_TRUE(other_got_it);
    // A release by a thread that does not hold it changes nothing.
    unlock_link();
    EXPECT_TRUE(try_lock_link());
    unlock_link();
}

TEST(LinkLock, AWaiterRunsTheHookUntilTheHolderLetsGo) {
    g_hook_calls = 0;
    solvanti::platform::set_blocked_wait_hook(&counting_hook);
    std::atomic<bool> holding{false};
    std::thread holder([&] {
        LinkGuard guard;
        holding = true;
        // Let go once the waiter has shown it is waiting by running the hook (at most 10 s).
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (g_hook_calls == 0 && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!holding) std::this_thread::yield();
    {
        LinkGuard guard;
        EXPECT_TRUE(link_locked_by_this_thread());
    }
    holder.join();
    solvanti::platform::set_blocked_wait_hook(nullptr);
    EXPECT_GT(g_hook_calls.load(), 0);
}

TEST(LinkLock, KeepsCountedSectionsApartAcrossThreads) {
    // Each thread does a read-modify-write with a yield in between; without mutual exclusion
    // increments get lost.
    int shared = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                LinkGuard guard;
                const int seen = shared;
                std::this_thread::yield();
                shared = seen + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared, 2000);
}

}  // namespace
