#include "link/open_wait.h"

#include <chrono>
#include <mutex>

#include "link/link.h"

namespace linklib {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);

// The pair changes as one: a callback never runs with another one's user.
std::mutex open_callback_lock;
WaitCallback open_callback = nullptr;
uint32_t open_user = 0;

}  // namespace

void SetOpenWaitCallback(WaitCallback callback, uint32_t user) {
  std::lock_guard<std::mutex> guard(open_callback_lock);
  open_callback = callback;
  open_user = user;
}

platform::OpenWait OpenWaitWithin(uint16_t reply_timeout) {
  platform::OpenWait wait;
  wait.deadline = std::chrono::steady_clock::now() + reply_timeout * kPollInterval;
  std::lock_guard<std::mutex> guard(open_callback_lock);
  wait.callback = open_callback;
  wait.user = open_user;
  return wait;
}

}  // namespace linklib
