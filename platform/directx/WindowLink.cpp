#include "platform/directx/WindowLink.h"

namespace directx {
namespace {

DisplayMode& Mode() {
  static DisplayMode mode{1024, 768, 32, 60};
  return mode;
}

}  // namespace

DisplayMode CurrentDisplayMode() { return Mode(); }

Format DisplayFormat() { return Mode().bits == 16 ? Format::R5G6B5 : Format::X8R8G8B8; }

bool ChangeDisplayMode(int width, int height, int bits, int refresh) {
  if (bits != 16 && bits != 32) return false;
  Mode() = {width, height, bits, refresh ? refresh : 60};
  return true;
}

bool ClientAreaOnScreen(HWND, RECT*) { return false; }
bool WindowExists(HWND window) { return window != nullptr; }

void ShowInWindow(HWND, const PixelView&, int, int, int, int, int, int) {}
void FillInWindow(HWND, int, int, int, int, std::uint32_t) {}

}  // namespace directx
