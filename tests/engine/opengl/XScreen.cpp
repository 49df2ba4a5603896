#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "support/XClient.h"

namespace GLTest {

namespace {
Display* Server = nullptr;
}

bool OpenXScreen() {
  if (!Server) Server = XOpenDisplay(nullptr);
  return Server != nullptr;
}

void CloseXScreen() {
  if (Server) XCloseDisplay(Server);
  Server = nullptr;
}

bool XScreenPixel(int x, int y, std::uint8_t rgb[3]) {
  if (!Server) return false;
  // A point off the screen is an error of the request, not of the process.
  XClient::ErrorTrap trap(Server);
  XImage* image = XGetImage(Server, DefaultRootWindow(Server), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  rgb[0] = static_cast<std::uint8_t>(pixel >> 16);
  rgb[1] = static_cast<std::uint8_t>(pixel >> 8);
  rgb[2] = static_cast<std::uint8_t>(pixel);
  return true;
}

}  // namespace GLTest
