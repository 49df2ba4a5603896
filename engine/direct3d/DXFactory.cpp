// The Direct3D back end is not built yet: the factories answer null for it.
#include "engine/BackEnds.h"

TarnWindow* NewWindowDX(bool) { return nullptr; }
TarnGraphic* NewPictureDX() { return nullptr; }
