#pragma once
// While one lives, this process may not make any file bigger than `bytes`: writes beyond fail
// (EFBIG) instead of raising SIGXFSZ, as on a disk that is full for the file at hand.
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ok_ = sigaction(SIGXFSZ, &ignore, &previous_action_) == 0 &&
              getrlimit(RLIMIT_FSIZE, &previous_limit_) == 0;
        rlimit small = previous_limit_;
        small.rlim_cur = bytes;
        ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_limit_);
        sigaction(SIGXFSZ, &previous_action_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool ok() const { return ok_; }

  private:
    struct sigaction previous_action_ {};
    rlimit previous_limit_{};
    bool ok_ = false;
};
