// The host side of the Win32 windows, for the host's other parts (GL
// contexts, framebuffers, audio). Host-internal: only platform/host includes it.
#pragma once

#include <SDL.h>

#include "platform/win32/Types.h"

// The real window of a Win32 window, or null: a window that exists only in the
// simulation (headless mode, no display) or was never shown has none. Every
// real window is made OpenGL-capable before creation, in the one format
// HostAskGLWindowFormat asks for, so a pixel format set later never needs a
// new window; SDL_GetWindowSurface works on it as well.
SDL_Window* HostWindowOf(HWND window);

// Whether SDL's video subsystem is up (it starts with the first real window).
bool HostVideoStarted();
// Starts it as the windows do (once; without a display it says so on standard
// error and reports false), for a part that needs video before any real
// window exists, such as a GL context for a window that is never shown.
bool HostStartVideo();
