/*
 * Keeps the engine's services in globals: the clock uses the performance counter or the multimedia
 * timer, InitProgramFolder fills the executable's folder and starts that clock, and
 * ResolveProgramPath builds paths from the folder into one shared buffer, filling the folder first
 * if it is empty. TarnLog owns its four files only in mode 1.
 */
#include "engine/Services.h"

#include <cstring>
#include <initializer_list>

#include "platform/Win32.h"

char ProgramFolder[TarnPathLimit];
char PathBuffer[TarnPathLimit];
std::int64_t CounterFrequency = 0;
std::int32_t HasPerformanceCounter = 0;

void InitClock() {
  LARGE_INTEGER frequency;
  // A non-zero return means a counter exists; the frequency is then counts per second.
  HasPerformanceCounter = QueryPerformanceFrequency(&frequency);
  CounterFrequency = frequency.QuadPart;
}

std::uint32_t ElapsedMilliseconds() {
  if (HasPerformanceCounter && CounterFrequency > 0) {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    // 10 MHz ticks times 1000 fit in 64 bits for about 29 years of uptime.
    return static_cast<std::uint32_t>(count.QuadPart * 1000 / CounterFrequency);
  }
  return timeGetTime();
}

void InitProgramFolder() {
  char name[TarnPathLimit];
  // A failed call leaves the folder as it was.
  if (GetModuleFileNameA(nullptr, name, TarnPathLimit) > 0) {
    std::memcpy(ProgramFolder, name, TarnPathLimit);
    ProgramFolder[TarnPathLimit - 1] = '\0';
    // Index 0 is never examined: a name with no later backslash stays whole.
    for (std::size_t i = std::strlen(ProgramFolder); i >= 1; --i) {
      if (ProgramFolder[i] == '\\') {
        ProgramFolder[i] = '\0';
        break;
      }
    }
  }
  InitClock();
}

char* ResolveProgramPath(const char* name) {
  std::memset(PathBuffer, 0, sizeof PathBuffer);
  if (ProgramFolder[0] == '\0') InitProgramFolder();
  if (!name) name = "";
  // One leading separator is dropped, so "/C:/x" is taken as the drive path C:\x, and
  // "/data/a.png" becomes the folder plus data\a.png.
  if (name[0] == '\\' || name[0] == ':' || name[0] == '/') ++name;
  if (name[0] != '\0' && name[1] == ':') {
    if (std::snprintf(PathBuffer, sizeof PathBuffer, "%s", name) < 0) PathBuffer[0] = '\0';
  } else {
    // Cut at the path limit; the buffer always ends with a terminator.
    if (std::snprintf(PathBuffer, sizeof PathBuffer, "%s\\%s", ProgramFolder, name) < 0) PathBuffer[0] = '\0';
  }
  for (char& c : PathBuffer)
    if (c == '/') c = '\\';
  return PathBuffer;
}

void ShowErrorBox(const char* caption, const char* text) {
  MessageBoxA(GetForegroundWindow(), text, caption, MB_OK);
}

TarnLog::TarnLog(int logMode)
    : infoFlag(0),
      infoFile(nullptr),
      errorFlag(1),
      errorFile(nullptr),
      fatalFlag(1),
      fatalFile(nullptr),
      debugFlag(1),
      debugFile(nullptr),
      mode(logMode) {
  if (mode != 1) return;
  infoFile = OpenStream("infos.log", "wt");
  errorFile = OpenStream("errors.log", "wt");
  fatalFile = OpenStream("fatals.log", "wt");
  debugFile = OpenStream("debug.log", "wt");
}

TarnLog::~TarnLog() {
  if (mode != 1) return;
  for (FILE* file : {infoFile, errorFile, fatalFile, debugFile})
    if (file) std::fclose(file);
}
