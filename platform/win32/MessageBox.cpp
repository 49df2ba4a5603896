// Message boxes: a real modal box on the display, its text also on standard
// error; with no display, standard error only. Under test the controls take
// the boxes instead, and TARN_NO_MESSAGE_BOXES keeps them off the screen for
// programs run by the tests. SIGINT and SIGTERM end a box, then act as they
// do without one.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Win32.h"
#include "platform/host/Host.h"
#include "platform/win32/Testing.h"
#include "platform/win32/WindowManager.h"

namespace {

bool Capturing = false;
std::vector<PlatformTest::MessageBoxRecord> Captured;

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* shownText = text ? text : "";
  // Windows' own title for a box without a caption.
  const char* shownCaption = caption ? caption : "Error";
  if (Capturing) {
    Captured.push_back({owner, shownText, shownCaption, type});
    return IDOK;
  }
  // The caption leads only where the text does not already start with it.
  const std::size_t captionLength = std::strlen(shownCaption);
  const bool captionLeads = std::strncmp(shownText, shownCaption, captionLength) == 0 &&
                            !std::isalnum(static_cast<unsigned char>(shownText[captionLength]));
  if (captionLeads)
    std::fprintf(stderr, "%s\n", shownText);
  else
    std::fprintf(stderr, "%s: %s\n", shownCaption, shownText);
  // Why there is no window, if that is what the box is about.
  const std::string reason = Host::TakeUntoldVideoError();
  if (!reason.empty()) std::fprintf(stderr, "Reason: %s.\n", reason.c_str());
  std::fflush(stderr);
  if (!WindowManager::Headless() && !std::getenv("TARN_NO_MESSAGE_BOXES") && Host::VideoAvailable()) {
    if (const int signal = Host::ShowMessageBox(shownCaption, shownText)) {
      // The handler in place (SDL's) makes it a close request to every
      // top-level window. With none there is nothing for that to close, so
      // the signal ends the program as it would one that never had a window.
      if (!WindowManager::HasTopLevelWindows()) std::signal(signal, SIG_DFL);
      std::raise(signal);
    }
  }
  return IDOK;
}

namespace PlatformTest {

void CaptureMessageBoxes(bool on) { Capturing = on; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return Captured; }
void ClearMessageBoxes() { Captured.clear(); }

}  // namespace PlatformTest
