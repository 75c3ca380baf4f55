/*
 * Builds the current local time as ISO 8601 text, taking the seconds and the fraction from one
 * clock reading so that they agree.
 */
#include "platform/local_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace platform {

std::string LocalIsoTime(int fraction_digits) {
  using namespace std::chrono;
  const bool micro = fraction_digits > 3;
  system_clock::time_point now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  auto since_epoch = duration_cast<microseconds>(now.time_since_epoch()).count();
  long fraction = static_cast<long>(since_epoch % 1000000);
  if (!micro) fraction /= 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[40];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds and is turned into minutes here: 3600 gives 60, printed as +01:00;
  // -16200 gives 270, printed as -04:30.
  long offset = local.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[96];
  std::snprintf(text, sizeof text, "%s.%0*ld%c%02ld:%02ld", date, micro ? 6 : 3, fraction, sign,
                offset / 60, offset % 60);
  return text;
}

}  // namespace platform
