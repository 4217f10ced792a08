#pragma once
// Whole seconds of local wall-clock time, for the elapsed time of a run.

#include <cstdint>

// The day count and the hour of the previous reading: a reading whose hour is
// lower than the previous one's counts one more day.
struct WallClock {
  int32_t HOUR = 0;
  int32_t DAY = 0;

  // 3600 × (hour + 24 × days) + 60 × minute + second, for one reading.
  int32_t Seconds(int32_t hour, int32_t minute, int32_t second);
};

// Reads the local clock once; keeps its WallClock from call to call.
int32_t walltime();
