// The size of a benchmark's data. Each program states its counts at full
// size; TILL_BENCH_SCALE=n divides every count by n (never below 1), so the
// smoke runs in the tests build the same shapes small.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace till::bench {

inline constexpr const char* kScaleVariable = "TILL_BENCH_SCALE";

inline long scaled(long count) {
  const char* env = std::getenv(kScaleVariable);
  const long divisor = env ? std::max(1L, std::atol(env)) : 1;
  return std::max(1L, count / divisor);
}

}  // namespace till::bench
