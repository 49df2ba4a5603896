// Message boxes. Until the window manager has a real display to show them on,
// a box is its text on standard error; under test the controls take them.
#include <cstdio>

#include "platform/Win32.h"
#include "platform/win32/Testing.h"

namespace {

bool Capturing = false;
std::vector<PlatformTest::MessageBoxRecord> Captured;

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownText = text ? text : "";
  const char* shownCaption = caption ? caption : "Error";
  if (Capturing) {
    Captured.push_back({owner, shownText, shownCaption, type});
    return IDOK;
  }
  std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
  std::fflush(stderr);
  return IDOK;
}

HWND GetForegroundWindow() { return nullptr; }

namespace PlatformTest {

void CaptureMessageBoxes(bool on) { Capturing = on; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return Captured; }
void ClearMessageBoxes() { Captured.clear(); }

}  // namespace PlatformTest
