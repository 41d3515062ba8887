#pragma once
// The one way a test takes a folder of its own: a new folder under the system's temporary
// folder (TMPDIR, else /tmp), removed with all it holds when the object goes. A folder that
// lives as long as the process (ScratchDir::for_process) is removed when the process exits,
// after a failed test too: a suite run leaves nothing behind in the temporary folder.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

class ScratchDir {
  public:
    // "solvanti-logger" gives /tmp/solvanti-logger-1a2b3c4d.
    explicit ScratchDir(const std::string& prefix) {
        namespace fs = std::filesystem;
        static std::mutex mutex;
        static std::mt19937_64 random{std::random_device{}()};
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[17];
            {
                std::lock_guard lock(mutex);
                std::snprintf(suffix, sizeof suffix, "%08llx",
                              static_cast<unsigned long long>(random() & 0xFFFFFFFFu));
            }
            const fs::path candidate = base / (prefix + "-" + suffix);
            std::error_code error;
            if (fs::create_directory(candidate, error)) {
                fs::permissions(candidate, fs::perms::owner_all, error);
                path_ = candidate;
                return;
            }
        }
        std::abort();  // no folder can be made in the temporary folder: nothing can be tested
    }
    ~ScratchDir() { remove(); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // A folder for the rest of the process, removed at its exit (the list is a static, gone
    // with the process's other statics after main returns or exit is called).
    static const std::filesystem::path& for_process(const std::string& prefix) {
        static std::mutex mutex;
        static std::vector<std::unique_ptr<ScratchDir>> kept;
        std::lock_guard lock(mutex);
        kept.push_back(std::make_unique<ScratchDir>(prefix));
        return kept.back()->path();
    }

    const std::filesystem::path& path() const { return path_; }
    std::string string() const { return path_.string(); }

    void remove() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace testsupport
