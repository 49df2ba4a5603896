/*
 * Two window procedures, one passing every message to DefWindowProcA and one that swallows
 * WM_CLOSE, plus a class registration that sets only the procedure and the name.
 */
#include "support/PlainWindow.h"

namespace testsupport {

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK KeepOnCloseWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Returning 0 without calling DefWindowProcA keeps WM_CLOSE from reaching DestroyWindow.
  if (message == WM_CLOSE) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

ATOM RegisterPlainClass(const char* name, WNDPROC procedure) {
  WNDCLASSA c{};
  c.lpfnWndProc = procedure;
  c.lpszClassName = name;
  return RegisterClassA(&c);
}

}  // namespace testsupport
