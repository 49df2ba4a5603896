// Picture-file decoding for the Direct3D back end.
#include "engine/direct3d/PictureFile.h"

#include "engine/PictureFile.h"

namespace TarnDXPictures {

KitImage* DecodePictureFile(const char* name) { return TarnPictures::DecodeNamedPicture(name); }

}  // namespace TarnDXPictures
