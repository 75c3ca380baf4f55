// The live page's refresh loop on the in-memory console: the keyboard is
// asked once per cycle, the pacing wait is what is left of the cycle's
// 10 ms, a key ends the loop when it comes, and the link's wait callback asks
// the keyboard at most once per poll period.
#include "register_page/paced_refresh.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "console/memory_console.h"
#include "console/screen.h"
#include "register_page/key_watch.h"

namespace registerpage {
namespace {

class PacedRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(console::InitScreenOn(terminal));
    ClearKeyClass();
  }
  void TearDown() override {
    console::CloseScreen();
    ClearKeyClass();
  }
  console::MemoryConsole terminal;
};

TEST_F(PacedRefresh, OneKeyboardWaitPerCycleForWhatIsLeftOfIt) {
  struct Case {
    int cycle_ms;       // how long one cycle works
    int expected_wait;  // the pacing wait after it
  };
  for (const Case& c : {Case{0, 10}, Case{4, 6}, Case{10, 0}, Case{25, 0}}) {
    terminal.ForgetReads();
    terminal.Gap(200);
    terminal.Type("x");
    int cycles = 0;
    RefreshUntilKey([&] {
      ++cycles;
      // A page of 20 rows asks before each row whether to stop.
      for (int row = 0; row < 20; ++row)
        if (KeyPending()) break;
      terminal.Advance(c.cycle_ms);
    });
    EXPECT_EQ(KeyClass(), kOrdinaryKeyWaiting) << c.cycle_ms;
    EXPECT_EQ(console::GetKey(), 'x') << c.cycle_ms;  // put back for the key handling
    const std::vector<int>& waits = terminal.ReadTimeouts();
    EXPECT_EQ(static_cast<int>(waits.size()), cycles) << c.cycle_ms;
    for (int wait : waits) EXPECT_EQ(wait, c.expected_wait) << c.cycle_ms;
    // At most one cycle per 10 ms, and the key is answered when it comes.
    int period = c.cycle_ms > 10 ? c.cycle_ms : 10;
    EXPECT_LE(cycles, 200 / period + 1) << c.cycle_ms;
    EXPECT_GE(cycles, 200 / period) << c.cycle_ms;
    ClearKeyClass();
  }
}

TEST_F(PacedRefresh, WaitCallbackAsksTheKeyboardAtMostOncePerPoll) {
  // Quick replies: many callbacks in a short time. Each asks the keyboard
  // only when it was last asked 10 ms ago or longer.
  auto start = std::chrono::steady_clock::now();
  for (int call = 0; call < 2000; ++call) EXPECT_EQ(WatchKeysWhileWaiting(0), 1u);
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
  EXPECT_LE(static_cast<long long>(terminal.ReadTimeouts().size()), elapsed / 10 + 1);

  // A slow reply: a poll period later the keyboard is asked, and the key
  // typed meanwhile is found, marked and put back.
  terminal.Type("x");
  std::this_thread::sleep_for(std::chrono::milliseconds(11));  // time passes, nothing waits on it
  EXPECT_EQ(WatchKeysWhileWaiting(0), 1u);
  EXPECT_EQ(KeyClass(), kOrdinaryKeyWaiting);
  EXPECT_EQ(console::GetKey(), 'x');
}

}  // namespace
}  // namespace registerpage
