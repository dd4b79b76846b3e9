// Wall clocks for the clock base's wait (set_test_wall_clock): 10:00:00 UTC
// until a number of milliseconds have passed by milliseconds_since_start
// since its first reading, then 10:00:01. They note, by that count, when
// they were first read and when they turned.
#pragma once

#include <cstdint>
#include <ctime>

#include "screen_runtime.h"

namespace turning_wall_clock {

constexpr time_t ten_o_clock = 86400 + 10 * 3600;  // 2 January 1970
constexpr int64_t ten_o_clock_day_ms = 10 * 3600 * 1000;

inline int64_t first_read_at = -1, turned_at = -1;

inline void reset() { first_read_at = turned_at = -1; }

template <int64_t turn_after_ms>
time_t turning() {
    const int64_t now = milliseconds_since_start();
    if (first_read_at < 0) first_read_at = now;
    if (now - first_read_at < turn_after_ms) return ten_o_clock;
    if (turned_at < 0) turned_at = now;
    return ten_o_clock + 1;
}

// A running clock, and one that stands far longer than any start-up may wait.
inline time_t turning_at_200_ms() { return turning<200>(); }
inline time_t standing_for_30_s() { return turning<30'000>(); }

}  // namespace turning_wall_clock
