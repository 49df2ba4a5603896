// The simulated display: the mode the program sees and changes through
// EnumDisplaySettingsA / ChangeDisplaySettingsA, for the other platform parts
// (DirectDraw's surface formats and retrace). Platform-internal.
#pragma once

struct DisplayMode {
  int width;
  int height;
  int bitsPerPixel;  // 16 or 32
  int refreshRate;   // Hz
};

// The mode in force now.
DisplayMode CurrentDisplayMode();
// The desktop's own mode, in force at start and after a restore.
DisplayMode DesktopDisplayMode();
// A 16-bit mode is X1R5G5B5 when this is true, else R5G6B5.
bool DisplayIsX1R5G5B5();
// Whether the display offers the mode; a refresh rate of 0 accepts any.
bool DisplayOffersMode(int width, int height, int bitsPerPixel, int refreshRate);
// Switches to an offered mode (refresh 0: the current rate when offered, else
// the first offered, 60 Hz before 75) and reports whether it did; a refused
// mode changes nothing.
bool SetDisplayMode(int width, int height, int bitsPerPixel, int refreshRate);
void RestoreDesktopDisplayMode();

// Back to the start (ResetSystem), or only learn the desktop again (a change
// between headless and real windows).
void ResetDisplaySettings();
void ForgetDesktopMode();
