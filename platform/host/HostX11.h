// What the host asks of an X window manager beyond what SDL offers.
// Host-internal; does nothing for windows that are not X windows.
#pragma once

#include <SDL.h>

namespace HostX11 {

// Takes back the full-screen state a window manager gave the window on
// another client's request (a key binding such as Alt+F11): the window keeps
// the size the program gave it. True when it was in that state.
bool RefuseFullScreen(SDL_Window* window);

// Whether an event SDL makes of an X event tells of a change of a window's
// state (_NET_WM_STATE). Only while SDL sends it (in an event watch) does the
// event still hold its X event.
bool IsStateChange(const SDL_Event& event);

}  // namespace HostX11
