// How long the open of a network port (socket://, rfc2217://) waits for its
// connection, and what runs while it waits: the reply time-out's polls, with
// the program's open wait callback (link.h SetOpenWaitCallback) asked on each.
#pragma once

#include <cstdint>

#include "platform/serial_device.h"

namespace linklib {

// The reply time-out a link has until SetPortMode changes it, in polls of
// 10 ms: the bound of an open that has no link yet (a plain COM port's).
inline constexpr uint16_t kDefaultOpenReplyTimeout = 500;

// An open wait that ends `reply_timeout` polls of 10 ms from now, or when the
// open wait callback returns 0 (the connect then fails with ECANCELED).
platform::OpenWait OpenWaitWithin(uint16_t reply_timeout);

}  // namespace linklib
