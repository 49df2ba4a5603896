#include "support/Ratios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>

namespace bench {

namespace {

// Whether a run could not go on, and why. Google Benchmark 1.7 (Debian 12)
// says so in error_occurred; 1.8 on (Debian 13) in skipped.
template <typename R>
auto CouldNotRun(const R& run, std::string* why, int) -> decltype(run.error_occurred, bool()) {
  *why = run.error_message;
  return run.error_occurred;
}
template <typename R>
auto CouldNotRun(const R& run, std::string* why, long) -> decltype(run.skipped, bool()) {
  *why = run.skip_message;
  return static_cast<int>(run.skipped) != 0;
}

// The console report, keeping each run's time in seconds for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // The registered name, without what options such as MinTime add to it.
      const std::string name = run.run_name.function_name;
      std::string why;
      if (CouldNotRun(run, &why, 0)) {
        failed[name] = why;
      } else if (run.iterations > 0) {
        // With repetitions, their median: one noisy repetition does not decide.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median) continue;
        if (!median && medians.count(name)) continue;
        if (median) medians.insert(name);
        seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        auto counter = run.counters.find("ratio");
        if (counter != run.counters.end()) within[name] = counter->second.value;
      }
    }
  }
  std::map<std::string, double> seconds;
  std::map<std::string, double> within;
  std::set<std::string> medians;  // whose figures are the median of repetitions
  std::map<std::string, std::string> failed;

  // Ours over the baseline, or 0 where the runs give none.
  double RatioOf(const Ratio& r) const {
    if (r.withinOurs) {
      auto it = within.find(r.ours);
      return it == within.end() ? 0 : it->second;
    }
    auto ours = seconds.find(r.ours), baseline = seconds.find(r.baseline);
    if (ours == seconds.end() || baseline == seconds.end() || baseline->second <= 0) return 0;
    return ours->second / baseline->second;
  }
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // The console report went to standard output; a run that could not go on
  // also says why on standard error.
  for (const auto& [name, reason] : reporter.failed)
    std::fprintf(stderr, "%s could not run: %s\n", name.c_str(), reason.c_str());
  int status = 0;
  bool heading = false;
  for (const Ratio& r : ratios) {
    for (const std::string* name : {&r.ours, &r.baseline})
      if (reporter.failed.count(*name)) status = 1;
    const double ratio = reporter.RatioOf(r);
    if (ratio <= 0) continue;
    if (!heading) {
      std::printf("\nratio: our time over the baseline's (below 1: ours is faster)\n");
      heading = true;
    }
    std::printf("  %-28s / %-22s %6.3f\n", r.ours.c_str(), r.baseline.c_str(), ratio);
  }
  std::fflush(stdout);
  return status;
}

}  // namespace bench
