// Swap pacing: where the host's driver cannot hold a swap interval, a swap
// returns at the next retrace of a simulated display clock, so that a program
// that counts frames runs at the display's rate everywhere.
#include <cmath>
#include <ctime>

#include "platform/Win32.h"
#include "platform/opengl/Driver.h"
#include "platform/opengl/Testing.h"
#include "platform/win32/Display.h"
#include "platform/win32/Testing.h"

namespace {

constexpr double TicksPerSecond = 10'000'000.0;  // the performance counter's rate

struct Pacing {
  bool on = true;
  bool advancesClock = false;
  bool anchored = false;
  double anchor = 0;      // counter ticks of the first paced swap: retrace 0
  double period = 0;      // ticks between the retraces the interval waits for
  long long retrace = 0;  // the retrace the last paced swap returned at
};
Pacing P;

// The simulated display's rate; 60 where it reports none.
int RefreshRate() {
  const int rate = CurrentDisplayMode().refreshRate;
  return rate > 0 ? rate : 60;
}

double Now() {
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  return static_cast<double>(count.QuadPart);
}

void Wait(double until) {
  for (double now = Now(); now < until; now = Now()) {
    const double remaining = until - now;
    if (P.advancesClock) {
      PlatformTest::AdvanceClock(static_cast<std::uint32_t>(std::ceil(remaining / 10'000.0)));
      continue;
    }
    // Sleep through most of the wait, then poll the last millisecond.
    if (remaining > 15'000) {
      const long long nanoseconds = static_cast<long long>((remaining - 10'000) * 100);
      timespec pause{static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
      nanosleep(&pause, nullptr);
    }
  }
}

}  // namespace

namespace TarnGL {

void PaceSwap(int interval) {
  if (!P.on || interval <= 0) {
    P.anchored = false;
    return;
  }
  const double period = TicksPerSecond * interval / RefreshRate();
  const double now = Now();
  if (!P.anchored || period != P.period) {
    // The first paced swap starts the retrace clock.
    P = Pacing{P.on, P.advancesClock, true, now, period, 0};
    return;
  }
  // The next retrace at or after now, and never the one the last swap took.
  long long retrace = static_cast<long long>(std::ceil((now - P.anchor) / P.period));
  if (retrace <= P.retrace) retrace = P.retrace + 1;
  P.retrace = retrace;
  Wait(P.anchor + static_cast<double>(retrace) * P.period);
}

void ResetPacing() { P = Pacing{}; }

}  // namespace TarnGL

namespace PlatformTest {

void SetSwapPacing(bool on) { P.on = on; }
void SetPacingAdvancesClock(bool on) { P.advancesClock = on; }

int PacingRefreshRate() { return RefreshRate(); }

}  // namespace PlatformTest
