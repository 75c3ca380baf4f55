// The local time as ISO 8601 text, for traces and script output.
#pragma once

#include <string>

namespace platform {

// Now, as 2026-12-13T06:40:00.123+01:00: `fraction_digits` (3 or 6) digits
// of the second, then the offset from UTC.
std::string LocalIsoTime(int fraction_digits);

}  // namespace platform
