// What the host asks of an X window manager beyond what SDL offers.
// Host-internal; does nothing for windows that are not X windows.
#pragma once

#include <SDL.h>

namespace HostX11 {

// Takes back the full-screen state a window manager gave the window on
// another client's request (a key binding such as Alt+F11): the window keeps
// the size the program gave it. True when it was in that state.
bool RefuseFullScreen(SDL_Window* window);

}  // namespace HostX11
