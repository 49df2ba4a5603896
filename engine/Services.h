// The engine's free-standing services: the millisecond clock, the program's
// folder and the path builder, the error box, and the log object.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/win32/Types.h"

// The platform's path limit, terminator included.
constexpr int TarnPathLimit = MAX_PATH;

// The executable's folder, without a trailing separator; empty until
// InitProgramFolder first runs.
extern char ProgramFolder[TarnPathLimit];
// Holds the result of every ResolveProgramPath call; each call overwrites it.
extern char PathBuffer[TarnPathLimit];
extern std::int64_t CounterFrequency;
// False until InitClock runs, and whenever there is no performance counter;
// false selects the multimedia timer.
extern std::int32_t HasPerformanceCounter;

void InitClock();
// One reading in milliseconds; only differences between readings mean anything.
std::uint32_t ElapsedMilliseconds();
void InitProgramFolder();
// The full path of a data file beside the executable, in PathBuffer.
char* ResolveProgramPath(const char* name);
// A modal box with an OK button, owned by the foreground window.
void ShowErrorBox(const char* caption, const char* text);

class TarnLog {
 public:
  // Mode 1 opens "infos.log", "errors.log", "fatals.log" and "debug.log" in the
  // current folder; any other mode opens none.
  explicit TarnLog(int mode);
  ~TarnLog();
  TarnLog(const TarnLog&) = delete;
  TarnLog& operator=(const TarnLog&) = delete;

  std::uint8_t infoFlag;
  FILE* infoFile;
  std::uint8_t errorFlag;
  FILE* errorFile;
  std::uint8_t fatalFlag;
  FILE* fatalFile;
  std::uint8_t debugFlag;
  FILE* debugFile;
  std::int32_t mode;
};

// Built in mode 2: no file is opened and nothing is logged.
extern TarnLog EngineLog;
