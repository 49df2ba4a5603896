// DirectDraw object: cooperative levels, display modes, surface creation.
#include "platform/DirectX.h"

HRESULT WINAPI DirectDrawCreateEx(GUID*, LPVOID* directDraw, REFIID, IUnknown*) {
  if (directDraw) *directDraw = nullptr;
  return DDERR_UNSUPPORTED;
}

COLORREF WINAPI GetPixel(HDC, int, int) { return CLR_INVALID; }
