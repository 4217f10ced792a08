#include "walltime.h"

#include <ctime>

int32_t WallClock::Seconds(int32_t hour, int32_t minute, int32_t second) {
  if (hour < HOUR) ++DAY;
  HOUR = hour;
  // Unsigned words so that an absurd day count wraps instead of overflowing.
  const uint32_t total = 3600u * (static_cast<uint32_t>(hour) + 24u * static_cast<uint32_t>(DAY)) +
                         60u * static_cast<uint32_t>(minute) + static_cast<uint32_t>(second);
  return static_cast<int32_t>(total);
}

int32_t walltime() {
  static WallClock clock;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return clock.Seconds(local.tm_hour, local.tm_min, local.tm_sec);
}
