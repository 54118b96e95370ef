// What the fuzz targets share: how a broken property stops the run.
//
// Contract
//   FUZZ_CHECK(condition, what) does nothing when `condition` holds; else it
//   prints `what` (a std::string or text) and the failed condition to stderr
//   and aborts, which libFuzzer records as a crash with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace till::fuzz {

[[noreturn]] inline void propertyBroken(const char* condition, std::string_view what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n  %.*s\n", file, line, condition, int(what.size()), what.data());
  std::abort();
}

}  // namespace till::fuzz

#define FUZZ_CHECK(condition, what) \
  ((condition) ? void(0) : ::till::fuzz::propertyBroken(#condition, (what), __FILE__, __LINE__))
