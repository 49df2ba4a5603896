// The OpenGL back end's side of the factories.
#include <new>

#include "engine/BackEnds.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"

TarnWindow* NewWindowGL(bool depthBuffer) { return new (std::nothrow) TarnWindowGL(depthBuffer); }
TarnGraphic* NewPictureGL() { return new (std::nothrow) TarnGraphicGL; }
