// The factories' way to the Direct3D back end's classes.
#include <new>

#include "engine/BackEnds.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "engine/direct3d/TarnWindowDX.h"

TarnWindow* NewWindowDX(bool depthBuffer) { return new (std::nothrow) TarnWindowDX(depthBuffer); }
TarnGraphic* NewPictureDX() { return new (std::nothrow) TarnGraphicDX; }
