// Message boxes: a real modal box on the display, its text also on standard
// error; with no display, standard error only. Under test the controls take
// the boxes instead, and TARN_NO_MESSAGE_BOXES keeps them off the screen for
// programs run by the tests.
#include <cctype>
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
  if (!WindowManager::Headless() && !std::getenv("TARN_NO_MESSAGE_BOXES") && Host::VideoAvailable())
    Host::ShowMessageBox(shownCaption, shownText);
  return IDOK;
}

namespace PlatformTest {

void CaptureMessageBoxes(bool on) { Capturing = on; }
const std::vector<MessageBoxRecord>& MessageBoxes() { return Captured; }
void ClearMessageBoxes() { Captured.clear(); }

}  // namespace PlatformTest
