// A window class for tests whose windows need no behaviour of their own.
#pragma once

#include "platform/Win32.h"

namespace testsupport {

// Leaves every message to DefWindowProcA.
LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same, but a close request leaves the window open, as the engine's own
// windows leave the decision to their owner.
LRESULT CALLBACK KeepOnCloseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the class `name` with that procedure (every other field zero);
// RegisterClassA's answer.
ATOM RegisterPlainClass(const char* name, WNDPROC procedure = PlainWindowProc);

}  // namespace testsupport
