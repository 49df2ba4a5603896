// The simulated display settings. The mode starts as the desktop's (its size
// and refresh rate at 32 bits); the display offers the desktop's size and
// 640 x 480, 800 x 600, 1024 x 768 at 16 and 32 bits and 60 and 75 Hz (and the
// desktop's own rate), and refuses anything else. The real screen is never
// switched: windows follow the simulated mode.
#include <vector>

#include "platform/Win32.h"
#include "platform/host/Host.h"
#include "platform/win32/Display.h"
#include "platform/win32/Testing.h"
#include "platform/win32/WindowManager.h"

namespace {

// The desktop taken whenever windows are headless or the host reports no desktop mode;
// SetDesktopMode can replace it until the next ResetDisplaySettings.
constexpr DisplayMode HeadlessDesktop{1280, 1024, 32, 60};

// Shared by every function here: known says whether desktop and current have been filled by Learn;
// refusedRate is one rate OfferedModes leaves out of every size and depth.
struct DisplayState {
  bool known = false;
  DisplayMode desktop{};
  DisplayMode current{};
  bool fail = false;
  bool x1r5g5b5 = false;
  bool headlessDesktopSet = false;
  DisplayMode headlessDesktop = HeadlessDesktop;
  int refusedRate = 0;
};
DisplayState S;

// Fills desktop and current once, until known is cleared. Because current is set to the desktop
// here, relearning after ForgetDesktopMode also drops any switched mode.
void Learn() {
  if (S.known) return;
  S.known = true;
  S.desktop = S.headlessDesktop;
  int width, height, refresh;
  if (!WindowManager::Headless() && Host::DesktopMode(&width, &height, &refresh)) {
    // A 24-bit true-colour screen counts as 32, as on Windows.
    S.desktop = DisplayMode{width, height, 32, refresh > 0 ? refresh : 60};
  }
  S.current = S.desktop;
}

// The order is the mode numbering EnumDisplaySettingsA uses: sizes 640 x 480, 800 x 600, 1024 x
// 768, then the desktop's size if not among them; 16 then 32 bits for each; rates 60, 75, then the
// desktop's. A 1280 x 1024 desktop at 60 Hz gives 4 x 2 x 2 = 16 modes, number 0 being 640 x 480,
// 16 bits, 60 Hz.
std::vector<DisplayMode> OfferedModes() {
  Learn();
  std::vector<DisplayMode> modes;
  struct Size {
    int width, height;
  };
  std::vector<Size> sizes{{640, 480}, {800, 600}, {1024, 768}};
  bool desktopListed = false;
  for (const Size& size : sizes)
    if (size.width == S.desktop.width && size.height == S.desktop.height) desktopListed = true;
  if (!desktopListed) sizes.push_back({S.desktop.width, S.desktop.height});
  std::vector<int> rates{60, 75};
  // A desktop at 85 Hz adds 85 to every size and depth, giving three rates each.
  if (S.desktop.refreshRate != 60 && S.desktop.refreshRate != 75) rates.push_back(S.desktop.refreshRate);
  for (const Size& size : sizes)
    for (int bits : {16, 32})
      for (int rate : rates)
        if (rate != S.refusedRate) modes.push_back(DisplayMode{size.width, size.height, bits, rate});
  return modes;
}

// Only these fields are written; the caller's dmSize and other members stay as they were.
void Fill(DEVMODEA* record, const DisplayMode& mode) {
  record->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
  record->dmBitsPerPel = static_cast<DWORD>(mode.bitsPerPixel);
  record->dmPelsWidth = static_cast<DWORD>(mode.width);
  record->dmPelsHeight = static_cast<DWORD>(mode.height);
  record->dmDisplayFlags = 0;
  record->dmDisplayFrequency = static_cast<DWORD>(mode.refreshRate);
}

}  // namespace

// ---- Platform-internal --------------------------------------------------------

DisplayMode CurrentDisplayMode() {
  Learn();
  return S.current;
}

DisplayMode DesktopDisplayMode() {
  Learn();
  return S.desktop;
}

bool DisplayIsX1R5G5B5() { return S.x1r5g5b5; }

// With refreshRate 0 any listed rate for that size and depth matches.
bool DisplayOffersMode(int width, int height, int bitsPerPixel, int refreshRate) {
  for (const DisplayMode& m : OfferedModes())
    if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel &&
        (refreshRate == 0 || m.refreshRate == refreshRate))
      return true;
  return false;
}

bool SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate) {
  Learn();
  if (S.fail) return false;
  // Example: current rate 75, request 800 x 600 x 16 at 0 takes 75; with RefuseRefreshRate(75) it
  // falls back to the first listed, 60.
  if (refreshRate == 0) {
    // Any rate: the current one where offered, else the first offered.
    refreshRate = S.current.refreshRate;
    if (!DisplayOffersMode(width, height, bitsPerPixel, refreshRate))
      for (const DisplayMode& m : OfferedModes())
        if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) {
          refreshRate = m.refreshRate;
          break;
        }
  }
  // A size or depth not listed at all still fails here, leaving current unchanged.
  if (!DisplayOffersMode(width, height, bitsPerPixel, refreshRate)) return false;
  S.current = DisplayMode{width, height, bitsPerPixel, refreshRate};
  return true;
}

void RestoreDesktopDisplayMode() {
  Learn();
  S.current = S.desktop;
}

// ---- Win32 calls ------------------------------------------------------------------

int GetSystemMetrics(int index) {
  // Frame and caption sizes are fixed; unhandled indices read as 0.
  switch (index) {
    case SM_CXSCREEN: return CurrentDisplayMode().width;
    case SM_CYSCREEN: return CurrentDisplayMode().height;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXFIXEDFRAME:
    case SM_CYFIXEDFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    default: return 0;
  }
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, DEVMODEA* mode) {
  // Only the primary display, a null device name, with the expected dmSize is answered.
  if (!mode || mode->dmSize != DEVMODEA_SIZE || deviceName) return FALSE;
  if (modeNumber == ENUM_CURRENT_SETTINGS) {
    Fill(mode, CurrentDisplayMode());
    return TRUE;
  }
  if (modeNumber == ENUM_REGISTRY_SETTINGS) {
    Fill(mode, DesktopDisplayMode());
    return TRUE;
  }
  std::vector<DisplayMode> modes = OfferedModes();
  // A number past the list ends enumeration with FALSE.
  if (modeNumber >= modes.size()) return FALSE;
  Fill(mode, modes[modeNumber]);
  return TRUE;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  // A null mode restores the desktop even while failures are switched on.
  if (!mode) {
    RestoreDesktopDisplayMode();
    return DISP_CHANGE_SUCCESSFUL;
  }
  if (mode->dmSize != DEVMODEA_SIZE) return DISP_CHANGE_BADPARAM;
  // Fields not flagged keep the current mode's values; an unflagged frequency becomes 0, accepting
  // any rate.
  DisplayMode wanted = CurrentDisplayMode();
  if (mode->dmFields & DM_PELSWIDTH) wanted.width = static_cast<int>(mode->dmPelsWidth);
  if (mode->dmFields & DM_PELSHEIGHT) wanted.height = static_cast<int>(mode->dmPelsHeight);
  if (mode->dmFields & DM_BITSPERPEL) wanted.bitsPerPixel = static_cast<int>(mode->dmBitsPerPel);
  int rate = (mode->dmFields & DM_DISPLAYFREQUENCY) ? static_cast<int>(mode->dmDisplayFrequency) : 0;
  if (S.fail) return DISP_CHANGE_FAILED;
  // CDS_TEST only checks the offer and never switches.
  if (flags & CDS_TEST) {
    bool offered = DisplayOffersMode(wanted.width, wanted.height, wanted.bitsPerPixel, rate);
    return offered ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
  }
  return SetDisplayMode(wanted.width, wanted.height, wanted.bitsPerPixel, rate) ? DISP_CHANGE_SUCCESSFUL
                                                                                 : DISP_CHANGE_BADMODE;
}

// ---- Test controls ----------------------------------------------------------------

namespace PlatformTest {

void FailDisplayModes(bool fail) { S.fail = fail; }
void RefuseRefreshRate(int hz) { S.refusedRate = hz; }
void UseX1R5G5B5(bool on) { S.x1r5g5b5 = on; }

// Marks the desktop known so Learn never asks the host, and makes it the current mode at once.
void SetDesktopMode(int width, int height, int bitsPerPixel, int refreshRate) {
  S.headlessDesktop = DisplayMode{width, height, bitsPerPixel, refreshRate};
  S.desktop = S.headlessDesktop;
  S.current = S.desktop;
  S.known = true;
}

}  // namespace PlatformTest

// Called by ResetSystem: the desktop is learnt again on the next query.
void ResetDisplaySettings() { S = DisplayState{}; }
// Keeps the controls and the headless desktop; only the next query reads the desktop again.
void ForgetDesktopMode() { S.known = false; }
