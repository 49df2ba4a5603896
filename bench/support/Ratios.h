// A benchmark program's main: runs what it registered, then prints each of
// its ratios, ours over the baseline's time a run, so below 1 is ours faster.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string ours;      // a benchmark's name, as it was registered
  std::string baseline;  // the one it is measured against
  // Both sides measured within `ours`, which reports the ratio as its counter
  // "ratio" (frames that alternate, so that both meet the same load);
  // `baseline` then only names the other side.
  bool withinOurs = false;
};

// Google Benchmark's flags work as usual; a pair left out by
// --benchmark_filter is left out of the ratios too, and with
// --benchmark_repetitions a ratio is of the two medians. Returns the process's
// exit status: 1 for an unknown flag, or when a benchmark of a pair
// could not run (the reason was printed with it).
int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace bench
