// The live page's refresh loop: cycles run until a key waits, at most one per
// 10 ms so a fast device is not flooded, and a key ends the wait between two
// cycles at once. The keyboard is asked once per cycle, by the wait that
// paces the cycles (and by the link's wait callback while a reply is slow).
#pragma once

#include <functional>

namespace registerpage {

constexpr int kCyclePeriodMs = 10;

// A key found by the pacing wait or by the wait callback is put back for the
// key handling and marked (register_page/key_watch.h). True when the mark
// is set: asked before each row is drawn, so that a key typed during the
// cycle's reads is answered before the page is complete. It does not ask the
// keyboard itself.
bool KeyPending();

// Runs cycle until the key class mark is set; the caller clears the mark.
// Between cycles it waits on the keyboard for what is left of the cycle's
// 10 ms (not at all when the cycle took longer).
void RefreshUntilKey(const std::function<void()>& cycle);

}  // namespace registerpage
