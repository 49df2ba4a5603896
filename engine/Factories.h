// The factories through which every user obtains a window and its pictures.
#pragma once

#include <cstdint>

class TarnWindow;
class TarnGraphic;

enum TarnRenderer : std::int32_t {
  RendererDirectX = 0,
  RendererOpenGL = 1,  // and every other non-zero value
};

// The renderer type of the last NewWindow call (0 at program start); decides
// the class NewPicture builds.
extern std::int32_t CurrentRenderer;

// Records the renderer type, fills the program folder (which starts the clock)
// and builds the matching window, not yet open. Null when memory runs out.
TarnWindow* NewWindow(std::int32_t rendererType, bool depthBuffer);
// An empty picture of the current renderer. Null when memory runs out.
TarnGraphic* NewPicture();
