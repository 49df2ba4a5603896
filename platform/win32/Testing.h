// Test controls of the Win32 layer's process services: module file name,
// clock and message boxes. Used by tests only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Types.h"

namespace PlatformTest {

// Module file name: a Linux path given here is answered (in Windows form) by
// GetModuleFileNameA; FailModuleFileName makes the call fail; the real
// executable's path comes back with UseRealModuleFileName.
void SetModuleFileName(const std::string& linuxPath);
void SetModuleFileNameRaw(const std::string& windowsPath);
void FailModuleFileName();
void UseRealModuleFileName();

// Clock: once simulated, the performance counter and timeGetTime read the
// values set here instead of the system's. Each reading of either first moves
// both on by the step (0: they stand still), so a busy wait on the clock ends
// without real time passing.
void SimulateClock(bool on);
void SetCounterPresent(bool present);
void SetCounterTicks(std::int64_t ticks);  // 10 MHz ticks
void SetTimerMilliseconds(std::uint32_t milliseconds);
void AdvanceClock(std::uint32_t milliseconds);
void SetClockStep(std::uint32_t microsecondsPerReading);

// Message boxes: while captured they are recorded here instead of shown.
struct MessageBoxRecord {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
void CaptureMessageBoxes(bool on);
const std::vector<MessageBoxRecord>& MessageBoxes();
void ClearMessageBoxes();

// Back to the real module name, the real clock, and shown boxes.
void ResetSystem();

}  // namespace PlatformTest
