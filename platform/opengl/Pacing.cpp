// Swap pacing: where the host's driver cannot hold a swap interval, or accepts
// one and still swaps far faster, a swap returns at the next retrace of a
// display clock at the real desktop's rate, so that a program that counts
// frames runs at the same speed everywhere. Display modes are simulated, so
// the monitor keeps that rate in a simulated full screen too.
#include <cerrno>
#include <cmath>
#include <ctime>
#include <functional>

#include "platform/Win32.h"
#include "platform/opengl/Driver.h"
#include "platform/opengl/Testing.h"
#include "platform/win32/Display.h"
#include "platform/win32/Testing.h"

namespace {

constexpr double TicksPerSecond = 10'000'000.0;  // the performance counter's rate
// Periods of a host that holds an interval that tell how it swaps, before its
// swaps are trusted or paced.
constexpr int TellingPeriods = 6;

struct Controls {
  bool on = true;
  bool advancesClock = false;
  std::function<void(const timespec&)> sleep;
};
Controls C;

struct RetraceClock {
  bool anchored = false;
  double anchor = 0;      // counter ticks of the first paced swap: retrace 0
  double period = 0;      // ticks between the retraces the interval waits for
  long long retrace = 0;  // the retrace the last paced swap returned at
};
RetraceClock R;

// The real desktop's rate; 60 where it reports none.
int RefreshRate() {
  const int rate = DesktopDisplayMode().refreshRate;
  return rate > 0 ? rate : 60;
}

double Period(int interval) { return TicksPerSecond * interval / RefreshRate(); }

double Now() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart);
}

// A counter reading as a time on CLOCK_MONOTONIC, which the counter counts in
// 100 ns ticks; rounded up to a whole tick, so that the counter reads at
// least `ticks` once that time has come.
timespec MonotonicTime(double ticks) {
  const auto whole = static_cast<long long>(std::ceil(ticks));
  return timespec{static_cast<time_t>(whole / 10'000'000), static_cast<long>(whole % 10'000'000) * 100};
}

void Wait(double until) {
  for (double now = Now(); now < until; now = Now()) {
    const timespec deadline = MonotonicTime(until);
    if (C.sleep) {
      C.sleep(deadline);
      return;
    }
    if (C.advancesClock) {
      PlatformTest::AdvanceClock(static_cast<std::uint32_t>(std::ceil((until - now) / 10'000.0)));
      continue;
    }
    // One sleep to the deadline itself, not to near it and then polling.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
  }
}

}  // namespace

namespace TarnGL {

void PaceSwap(int interval) {
  if (!C.on || interval <= 0) {
    R.anchored = false;
    return;
  }
  const double period = Period(interval);
  const double now = Now();
  if (!R.anchored || period != R.period) {
    // The first paced swap starts the retrace clock.
    R = RetraceClock{true, now, period, 0};
    return;
  }
  // The next retrace at or after now, and never the one the last swap took.
  long long retrace = static_cast<long long>(std::ceil((now - R.anchor) / R.period));
  if (retrace <= R.retrace) retrace = R.retrace + 1;
  R.retrace = retrace;
  Wait(R.anchor + static_cast<double>(retrace) * R.period);
}

void ResetPacing() {
  C = Controls{};
  R = RetraceClock{};
}

bool HostFallsShort(SwapWatch& watch, int interval) {
  using Verdict = SwapWatch::Verdict;
  const double now = Now();
  if (watch.verdict == Verdict::Watching && watch.lastSwap >= 0) {
    const double period = now - watch.lastSwap;
    const double expected = Period(interval);
    // A period far longer than the interval's is a slow frame: it tells nothing.
    if (period < expected / 2)
      ++watch.early;
    else if (period <= expected * 1.5)
      ++watch.held;
    if (watch.early >= TellingPeriods)
      watch.verdict = Verdict::FallsShort;
    else if (watch.held >= TellingPeriods)
      watch.verdict = Verdict::Holds;
  }
  watch.lastSwap = now;
  return watch.verdict == Verdict::FallsShort;
}

void WaitAsTheHostWould(int interval) {
  PlatformTest::AdvanceClock(static_cast<std::uint32_t>(std::ceil(Period(interval) / 10'000.0)));
}

}  // namespace TarnGL

namespace PlatformTest {

void SetSwapPacing(bool on) { C.on = on; }
void SetPacingAdvancesClock(bool on) { C.advancesClock = on; }
void SetPacingSleep(std::function<void(const timespec& deadline)> sleep) { C.sleep = std::move(sleep); }

int PacingRefreshRate() { return RefreshRate(); }

}  // namespace PlatformTest
