// Internal: floats that the back ends turn into integers are truncated toward
// zero. A float whose truncation no int32 holds (NaN, an infinity, anything
// beyond) has no defined conversion, so the callers ask first.
#pragma once

#include <initializer_list>

// Whether every value, truncated toward zero, fits in an int32.
inline bool TruncatesToInt32(std::initializer_list<float> values) {
  for (float v : values)
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return false;
  return true;
}
