// A disk that fills up, for as long as the object lives: the process (and
// every child it starts meanwhile) may not make any file longer than the
// limit, so a write past it fails as on a full disk (EFBIG instead of
// ENOSPC). It needs no privilege and no file system of its own. The signal
// that such a write raises is ignored meanwhile, so the write fails instead.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

namespace testsupport {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) std::abort();
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) std::abort();
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

} // namespace testsupport
