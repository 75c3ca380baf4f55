#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Ctrl+C and Ctrl+\ reach the whole foreground group: the child acts on
// them, the waiting parent must not end.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction interrupt_;
  struct sigaction quit_;
};

// The ending signals kxtdev passes on to a running child's process group.
constexpr int kPassedSignals[] = {SIGTERM, SIGHUP};
constexpr int kPassedCount = sizeof kPassedSignals / sizeof kPassedSignals[0];
// How long the child's group has to end after the signal, before SIGKILL.
constexpr long kGroupEndMilliseconds = 3000;
constexpr long kGroupPollMilliseconds = 10;

volatile sig_atomic_t g_child_group = 0;    // the running child's group, 0 none
volatile sig_atomic_t g_ending_signal = 0;  // the ending signal received meanwhile

void PassOnEndingSignal(int signal_number) {
  if (g_ending_signal == 0) g_ending_signal = signal_number;
  const pid_t group = static_cast<pid_t>(g_child_group);
  if (group > 0) kill(-group, signal_number);
}

// While a child runs, SIGTERM and SIGHUP reach its process group as well, so
// the child never outlives kxtdev. A signal ignored on entry (nohup) stays
// ignored.
class EndingSignalsPassed {
 public:
  EndingSignalsPassed() {
    g_ending_signal = 0;
    for (int i = 0; i < kPassedCount; ++i) {
      struct sigaction action;
      std::memset(&action, 0, sizeof action);
      action.sa_handler = PassOnEndingSignal;
      sigemptyset(&action.sa_mask);  // no SA_RESTART: the wait returns with EINTR
      sigaction(kPassedSignals[i], nullptr, &previous_[i]);
      installed_[i] =
          previous_[i].sa_handler != SIG_IGN && sigaction(kPassedSignals[i], &action, nullptr) == 0;
    }
  }
  ~EndingSignalsPassed() { Restore(); }
  EndingSignalsPassed(const EndingSignalsPassed&) = delete;
  EndingSignalsPassed& operator=(const EndingSignalsPassed&) = delete;

  // The dispositions of before, in the parent and in the child alike.
  void Restore() {
    for (int i = 0; i < kPassedCount; ++i)
      if (installed_[i]) sigaction(kPassedSignals[i], &previous_[i], nullptr);
    for (bool& installed : installed_) installed = false;
  }

 private:
  struct sigaction previous_[kPassedCount];
  bool installed_[kPassedCount] = {};
};

// The controlling terminal, lent to the child's process group while it runs
// so that it reads the keyboard and Ctrl+C and Ctrl+\ reach it alone; only
// when this program is in the terminal's foreground.
class ForegroundLoan {
 public:
  ForegroundLoan() {
    tty_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty_ < 0) return;
    if (tcgetpgrp(tty_) != getpgrp() || tcgetattr(tty_, &modes_) != 0) {
      close(tty_);
      tty_ = -1;
    }
  }
  ~ForegroundLoan() {
    if (tty_ >= 0) close(tty_);
  }
  ForegroundLoan(const ForegroundLoan&) = delete;
  ForegroundLoan& operator=(const ForegroundLoan&) = delete;

  bool Lending() const { return tty_ >= 0; }
  int Descriptor() const { return tty_; }
  void GiveTo(pid_t group) { SetForeground(group); }
  void TakeBack() { SetForeground(getpgrp()); }
  // The modes the terminal had when the child started (a child that was
  // ended may have left its own).
  void RestoreModes() {
    if (tty_ >= 0) tcsetattr(tty_, TCSANOW, &modes_);
  }

 private:
  // From the background tcsetpgrp raises SIGTTOU: it is blocked meanwhile.
  void SetForeground(pid_t group) {
    if (tty_ < 0) return;
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetpgrp(tty_, group);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
  }

  int tty_ = -1;
  termios modes_{};
};

// In the child before exec: a process group of its own, in the terminal's
// foreground when it is lent, and the signal dispositions of a fresh program.
void PrepareChild(ForegroundLoan& terminal, EndingSignalsPassed& ending) {
  setpgid(0, 0);
  if (terminal.Lending()) {
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(terminal.Descriptor(), getpid());
    signal(SIGTTOU, SIG_DFL);
  }
  ending.Restore();
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

void PauseBriefly() {
  struct timespec pause = {0, kGroupPollMilliseconds * 1000000L};
  nanosleep(&pause, nullptr);
}

// After an ending signal: the child and every process of its group get a
// bounded time to end, then SIGKILL.
void EndChildGroup(pid_t pid, bool reaped) {
  for (long waited = 0;; waited += kGroupPollMilliseconds) {
    if (!reaped) {
      int status = 0;
      reaped = waitpid(pid, &status, WNOHANG) == pid && !WIFSTOPPED(status);
    }
    if (reaped && kill(-pid, 0) != 0 && errno == ESRCH) return;
    if (waited >= kGroupEndMilliseconds) break;
    PauseBriefly();
  }
  kill(-pid, SIGKILL);
  if (!reaped) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

// Waits for the child's end. A child stopped from the keyboard (Ctrl+Z in
// the editor) stops this program too, as one job; continued, the child gets
// the terminal back and continues as well. Returns false when an ending
// signal came first (the child may still run).
bool WaitForChild(pid_t pid, ForegroundLoan& terminal, int& status_code) {
  const int options = terminal.Lending() ? WUNTRACED : 0;
  for (;;) {
    if (g_ending_signal != 0) return false;
    int status = 0;
    const pid_t got = waitpid(pid, &status, options);
    if (got == pid && WIFSTOPPED(status)) {
      terminal.TakeBack();
      raise(SIGTSTP);
      terminal.GiveTo(pid);
      kill(-pid, SIGCONT);
      continue;
    }
    if (got == pid) {
      status_code = StatusCode(status);
      return true;
    }
    if (errno != EINTR) {
      status_code = 127;
      return true;
    }
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

ChildOutcome RunProgram(const std::vector<std::string>& arguments) {
  ChildOutcome outcome;
  if (arguments.empty()) {
    outcome.start_error = ENOENT;
    return outcome;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it (close-on-exec), so the parent reads nothing.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    outcome.start_error = errno;
    return outcome;
  }
  InterruptsIgnored interrupts;
  ForegroundLoan terminal;
  EndingSignalsPassed ending;
  pid_t pid = fork();
  if (pid < 0) {
    outcome.start_error = errno;
    close(report[0]);
    close(report[1]);
    return outcome;
  }
  if (pid == 0) {
    close(report[0]);
    PrepareChild(terminal, ending);
    if (std::strchr(argv[0], '/') != nullptr)
      execv(argv[0], argv.data());
    else
      execvp(argv[0], argv.data());
    int error = errno;
    ssize_t ignored = write(report[1], &error, sizeof error);
    (void)ignored;
    _exit(127);
  }
  // Both sides set the group and the foreground, so neither waits for the other.
  setpgid(pid, pid);
  g_child_group = pid;
  if (terminal.Lending()) terminal.GiveTo(pid);
  close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR && g_ending_signal == 0);
  close(report[0]);
  int status = 127;
  const bool ended = WaitForChild(pid, terminal, status);
  // After an ending signal the rest of the child's group is waited for too.
  if (!ended || g_ending_signal != 0) EndChildGroup(pid, ended);
  g_child_group = 0;
  ending.Restore();  // from here a signal takes its own course at once
  terminal.TakeBack();
  if (g_ending_signal != 0) {
    // The program ends as the signal asks, with the terminal as it was.
    terminal.RestoreModes();
    raise(g_ending_signal);
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    outcome.start_error = error;
    return outcome;
  }
  outcome.started = true;
  outcome.exit_status = status;
  return outcome;
}

ChildOutcome RunShellCommand(const std::string& command) {
  return RunProgram({"/bin/sh", "-c", command});
}

bool ProgramExists(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return IsExecutableFile(name);
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t end = folders.find(':', start);
    const size_t length = end == std::string::npos ? folders.size() - start : end - start;
    // An empty entry of PATH stands for the current folder.
    const std::string candidate =
        length == 0 ? "./" + name : folders.substr(start, length) + "/" + name;
    if (IsExecutableFile(candidate)) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += "'";
  return quoted;
}

}  // namespace platform
