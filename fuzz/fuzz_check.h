#pragma once

#include <cstdio>
#include <cstdlib>

namespace pellmoor::fuzz {

// A broken property is a crash to libFuzzer, which then keeps the input.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "Broken property: %s\n", property);
  std::abort();
}

}  // namespace pellmoor::fuzz
