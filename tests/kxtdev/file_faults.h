// Faults for the tests of kxtdev's files: a file size limit that makes writes
// to regular files fail as on a full disk, a child process killed in the
// middle of its writes, and a FIFO that must be refused without waiting.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

namespace kxtdev {

// While it lives, a write that would take a regular file past `bytes` fails
// (EFBIG) instead of growing it, as on a full disk. Writes to pipes and
// terminals are not limited.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, previous_.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = SIG_DFL;
};

// Runs save in a child process that the system kills (SIGXFSZ) as soon as one
// of its writes would take a file past `bytes`: a save ended between its
// writes. Returns the signal that ended the child, 0 when it finished.
inline int RunKilledPastBytes(rlim_t bytes, const std::function<void()>& save) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    save();
    _exit(0);
  }
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, 0), child);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

// A FIFO that the code under test must refuse without opening it in a way
// that waits for a writer. Should an open wait, an alarm after kBoundSeconds
// breaks it (the handler opens the FIFO itself, which releases any open of
// it) and Waited() is then true: the test fails instead of hanging.
class FifoGuard {
 public:
  static constexpr unsigned kBoundSeconds = 20;

  explicit FifoGuard(const std::string& name) {
    const std::string path = std::filesystem::absolute(name).string();
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0) << path;
    std::snprintf(path_, sizeof path_, "%s", path.c_str());
    waited_ = 0;
    struct sigaction action {};
    action.sa_handler = OnAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a waiting open returns
    sigaction(SIGALRM, &action, &previous_);
    alarm(kBoundSeconds);
  }
  ~FifoGuard() {
    alarm(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  FifoGuard(const FifoGuard&) = delete;
  FifoGuard& operator=(const FifoGuard&) = delete;

  static bool Waited() { return waited_ != 0; }

 private:
  static void OnAlarm(int) {
    waited_ = 1;
    open(path_, O_RDWR | O_NONBLOCK);  // left open: the test is failing anyway
  }

  inline static volatile sig_atomic_t waited_ = 0;
  inline static char path_[4096] = {};
  struct sigaction previous_ {};
};

}  // namespace kxtdev
