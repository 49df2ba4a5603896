// The OpenGL back end is not built yet: the factories answer null for it.
#include "engine/BackEnds.h"

TarnWindow* NewWindowGL(bool) { return nullptr; }
TarnGraphic* NewPictureGL() { return nullptr; }
