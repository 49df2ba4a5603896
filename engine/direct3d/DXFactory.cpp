// The factories' way to the Direct3D back end's classes.
#include <new>

#include "engine/BackEnds.h"
#include "engine/direct3d/TarnGraphicDX.h"

// The window is not built yet.
TarnWindow* NewWindowDX(bool) { return nullptr; }
TarnGraphic* NewPictureDX() { return new (std::nothrow) TarnGraphicDX; }
