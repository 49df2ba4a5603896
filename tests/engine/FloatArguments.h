// Shared by the drawing tests of both back ends: each float argument of a
// drawing operation in turn NaN, an infinity or far beyond int32.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

namespace FloatArguments {

using Args = std::vector<float>;

struct Operation {
  const char* name;
  Args args;                           // a call that draws
  std::vector<std::size_t> truncated;  // the arguments that become integers
  std::function<void(const Args&)> draw;
};

// What the back end's recorder holds since `clear`.
struct Record {
  std::function<void()> clear;
  std::function<std::size_t()> draws;
  std::function<bool()> nothingSent;  // not a single call
  std::function<void()> checkAfter;   // run after every call, when set
};

// A truncated argument without an integer makes its call send nothing; any
// other argument goes on as a float, and the call draws once.
inline void ExpectEachDrawsNothingOrPassesOn(const std::vector<Operation>& operations, const Record& record) {
  const float inf = std::numeric_limits<float>::infinity();
  const float values[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f};
  for (const Operation& operation : operations) {
    record.clear();
    operation.draw(operation.args);
    ASSERT_EQ(record.draws(), 1u) << operation.name << " draws as it stands";
    for (std::size_t i = 0; i < operation.args.size(); ++i) {
      const bool truncated = std::count(operation.truncated.begin(), operation.truncated.end(), i) > 0;
      for (float value : values) {
        SCOPED_TRACE(testing::Message() << operation.name << ", argument " << i << " = " << value);
        Args args = operation.args;
        args[i] = value;
        record.clear();
        operation.draw(args);
        if (truncated)
          EXPECT_TRUE(record.nothingSent());
        else
          EXPECT_EQ(record.draws(), 1u);
        if (record.checkAfter) record.checkAfter();
      }
    }
  }
}

}  // namespace FloatArguments
