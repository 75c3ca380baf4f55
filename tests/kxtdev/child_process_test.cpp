// The compiler and the editor are started through the platform's child
// process calls: an ending signal that reaches the waiting program is passed
// to the child's whole process group (a shell and what it started, in the
// foreground or in the background), and the program ends only after them.
#include "platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr auto kBound = std::chrono::seconds(30);  // a failure bound only

// Processes of a group that still run (a zombie no longer runs).
std::vector<int> LiveMembers(int group) {
  std::vector<int> members;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, process_group = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %d %d", &state, &parent, &process_group) != 3)
      continue;
    if (process_group == group && state != 'Z') members.push_back(std::stoi(name));
  }
  return members;
}

class ChildProcessTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kxt-child-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    if (group_ > 0) kill(-group_, SIGKILL);
    fs::remove_all(folder_);
  }
  fs::path folder_;
  int group_ = 0;
};

TEST_P(ChildProcessTest, AnEndingSignalEndsTheChildsWholeGroupFirst) {
  const int ending_signal = GetParam();
  const std::string mark = (folder_ / "group").string();
  // The shell notes its process id (its group's) once its background sleep
  // has started, then waits in a foreground sleep.
  const std::string command =
      "sleep 60 & echo $$ > '" + mark + ".new' && mv '" + mark + ".new' '" + mark + "'; sleep 60";
  const pid_t waiting = fork();
  ASSERT_GE(waiting, 0);
  if (waiting == 0) {
    platform::RunShellCommand(command);
    _exit(0);  // reached only when the signal did not end the program
  }
  const auto deadline = Clock::now() + kBound;
  while (!fs::exists(mark) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::ifstream noted(mark);
  noted >> group_;
  ASSERT_GT(group_, 0) << "the shell did not start";
  EXPECT_EQ(getpgid(group_), group_);  // a group of its own
  // The shell and both sleeps (the second may still be starting).
  while (LiveMembers(group_).size() < 3 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(LiveMembers(group_).size(), 3u);

  ASSERT_EQ(kill(waiting, ending_signal), 0);
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(waiting, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(ended, waiting) << "the waiting program did not end";
  // The program ended by its signal, and only after the group had ended.
  EXPECT_TRUE(WIFSIGNALED(status));
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), ending_signal);
  }
  EXPECT_EQ(LiveMembers(group_), std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ChildProcessTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param == SIGTERM ? std::string("Sigterm")
                                                        : std::string("Sighup");
                         });

TEST(ChildProcess, ExitStatusAndStartFailuresAreReported) {
  platform::ChildOutcome outcome = platform::RunShellCommand("exit 3");
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.exit_status, 3);
  outcome = platform::RunProgram({"/nonexistent/program"});
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.start_error, ENOENT);
}

}  // namespace
