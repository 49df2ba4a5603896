// Picture files for the Direct3D back end.
#pragma once

class KitImage;

namespace TarnDXPictures {

// The Direct3D back end's copy: the name is used as given, neither changed
// nor lower-cased, so its extension counts only in lower case. Results as
// TarnPictures::DecodeNamedPicture (engine/PictureFile.h).
KitImage* DecodePictureFile(const char* name);

}  // namespace TarnDXPictures
