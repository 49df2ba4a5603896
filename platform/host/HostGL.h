// The host's OpenGL contexts: SDL's, on the real window of a Win32 window.
// The only GL code of the host; it knows nothing of WGL.
#pragma once

#include "platform/win32/Types.h"

// Asks SDL for the one pixel format the layer's windows have, for the next
// window made: double-buffered, 8 bits a colour channel, no destination alpha
// (the engine's descriptor asks no alpha bits, and a frame without it reads
// back opaque, as the screen shows it), 16 depth bits.
void HostAskGLWindowFormat();

// A new context on the window's real window, or null. The context current
// before the call stays current.
void* HostCreateGLContext(HWND window);
void HostDeleteGLContext(void* context);
// Lets SDL unload the OpenGL library, which the first context keeps loaded,
// once no window needs it; for the video's end.
void HostReleaseGLLibrary();
// A null context leaves no context current.
bool HostMakeGLCurrent(HWND window, void* context);
// The driver's entry point of that name, or null.
void* HostGLProcAddress(const char* name);
void HostSwapGLWindow(HWND window);
// The size of the window's drawable as the driver draws it: the client area
// the layer gave the window, or what a compositor made of it (full screen, a
// maximise that ignores the size hints); false without a real window.
bool HostGLDrawableSize(HWND window, int* width, int* height);
// True when the host's driver accepts the interval (it may still not wait for
// it, as SDL's offscreen driver does not); false when it has no swap control
// (as under Xvfb).
bool HostSetGLSwapInterval(int interval);
