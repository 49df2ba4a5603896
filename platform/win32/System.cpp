// The performance counter and the multimedia timer, real or simulated; the
// system version; the reset of every test control.
#include <cstring>
#include <ctime>

#include "platform/Win32.h"
#include "platform/win32/Display.h"
#include "platform/win32/Testing.h"
#include "platform/win32/WindowManager.h"

namespace {

// One tick is 100 ns. Real readings divide nanoseconds by 100 to match, and AdvanceClock moves
// 10'000 ticks per millisecond.
constexpr std::int64_t CounterHz = 10'000'000;

// The simulated counter and timer move together. While counterPresent is false, both counter calls
// fail and return 0.
struct SimulatedClock {
  bool on = false;
  bool counterPresent = true;
  std::int64_t ticks = 0;
  std::uint32_t milliseconds = 0;
  std::uint32_t stepMicroseconds = 0;
  std::uint32_t leftoverMicroseconds = 0;  // timer part of the steps not yet a whole millisecond
};
SimulatedClock Sim;

struct SystemVersion {
  DWORD platformId = VER_PLATFORM_WIN32_NT;
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  bool fail = false;
};
SystemVersion Version;

std::int64_t MonotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Each reading moves the clock on by one step. The counter takes the step exactly (10 ticks per
// microsecond), and the timer takes whole milliseconds, carrying the rest. For example, a 300 µs
// step gives timer values 0, 0, 0, 1 over four readings, with 200 µs left over.
void StepSimulatedClock() {
  if (Sim.stepMicroseconds == 0) return;
  Sim.ticks += static_cast<std::int64_t>(Sim.stepMicroseconds) * 10;
  Sim.leftoverMicroseconds += Sim.stepMicroseconds;
  Sim.milliseconds += Sim.leftoverMicroseconds / 1000;
  Sim.leftoverMicroseconds %= 1000;
}

}  // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // A simulated machine with no counter reports a frequency of 0 as well as failing.
  if (Sim.on && !Sim.counterPresent) {
    frequency->QuadPart = 0;
    return FALSE;
  }
  frequency->QuadPart = CounterHz;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  if (Sim.on) {
    if (!Sim.counterPresent) {
      count->QuadPart = 0;
      return FALSE;
    }
    // Stepping before the read lets a loop that waits on the counter see it advance.
    StepSimulatedClock();
    count->QuadPart = Sim.ticks;
    return TRUE;
  }
  count->QuadPart = MonotonicNanoseconds() / 100;
  return TRUE;
}

DWORD timeGetTime() {
  if (Sim.on) {
    StepSimulatedClock();
    return Sim.milliseconds;
  }
  // The millisecond count is truncated to 32 bits, so it wraps after about 49.7 days of uptime.
  return static_cast<DWORD>(static_cast<std::uint64_t>(MonotonicNanoseconds() / 1'000'000));
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must set dwOSVersionInfoSize to this exact structure size, or nothing is filled in.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA) || Version.fail) return FALSE;
  info->dwMajorVersion = Version.major;
  info->dwMinorVersion = Version.minor;
  info->dwBuildNumber = Version.build;
  info->dwPlatformId = Version.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  return TRUE;
}

void Sleep(DWORD milliseconds) {
  // The milliseconds are split into seconds and nanoseconds. For example, 1500 becomes 1 s and
  // 500'000'000 ns.
  timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000};
  // After an interruption, nanosleep leaves the time still owed in pause, so the loop sleeps only
  // the remainder.
  while (nanosleep(&pause, &pause) != 0) {
  }
}

namespace PlatformTest {

void SetSystemVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build) {
  Version.platformId = platformId;
  Version.major = major;
  Version.minor = minor;
  Version.build = build;
}

void FailSystemVersion(bool fail) { Version.fail = fail; }

void SimulateClock(bool on) { Sim.on = on; }
void SetCounterPresent(bool present) { Sim.counterPresent = present; }
void SetCounterTicks(std::int64_t ticks) { Sim.ticks = ticks; }
void SetTimerMilliseconds(std::uint32_t milliseconds) { Sim.milliseconds = milliseconds; }

// Both readings jump at once. The sub-millisecond leftover from stepping is kept as it was.
void AdvanceClock(std::uint32_t milliseconds) {
  Sim.ticks += static_cast<std::int64_t>(milliseconds) * (CounterHz / 1000);
  Sim.milliseconds += milliseconds;
}

void SetClockStep(std::uint32_t microsecondsPerReading) { Sim.stepMicroseconds = microsecondsPerReading; }

// Every test control goes back to its start value, across the clock, module name, message boxes,
// version, windows, input and display.
void ResetSystem() {
  Sim = SimulatedClock{};
  UseRealModuleFileName();
  BeforeOpeningForReading(nullptr);
  CaptureMessageBoxes(false);
  ClearMessageBoxes();
  Version = SystemVersion{};
  WindowManager::ResetWindows();
  Keyboard::ResetInput();
  ResetDisplaySettings();
}

}  // namespace PlatformTest
