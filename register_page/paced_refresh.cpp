/*
 * Repeats the page's refresh cycle, padding each one out to kCyclePeriodMs with a keyboard wait,
 * until the key-watch mark records a waiting key.
 */
#include "register_page/paced_refresh.h"

#include <algorithm>
#include <cstdint>

#include "console/screen.h"
#include "register_page/key_watch.h"

namespace registerpage {

bool KeyPending() { return KeyClass() != kNoKeyWaiting; }

void RefreshUntilKey(const std::function<void()>& cycle) {
  while (KeyClass() == kNoKeyWaiting) {
    std::int64_t start = console::ConsoleMilliseconds();
    cycle();
    // A key marked by the wait callback during the cycle skips the pacing wait.
    if (KeyClass() != kNoKeyWaiting) break;
    std::int64_t left = start + kCyclePeriodMs - console::ConsoleMilliseconds();
    PutBackKey(console::ReadKeyWithin(static_cast<int>(std::max<std::int64_t>(0, left))));
  }
}

}  // namespace registerpage
