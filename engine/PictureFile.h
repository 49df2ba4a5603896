// Picture files: the whole file read through TarnDataFile and decoded by the
// imaging kit in the format its name's extension names.
#pragma once

class KitImage;

// Files above this size are refused as unreadable.
constexpr long PictureFileMaxBytes = 256L << 20;

namespace TarnPictures {

// The decoding both back ends share: the name is used as given. The format is
// the last of ".tga", ".jpg", ".bmp", ".png" (in that order) that occurs
// anywhere in the name, case-sensitively. Null for a missing, unreadable or
// empty file, or a name with none of the four; else a new image (of size 0
// when the bytes do not decode) that the caller deletes.
KitImage* DecodeNamedPicture(const char* name);

}  // namespace TarnPictures

namespace TarnGLPictures {

// The OpenGL back end's copy: lower-cases name in place (A to Z only), then
// decodes the file under that name as TarnPictures::DecodeNamedPicture does.
KitImage* DecodePictureFile(char* name);

}  // namespace TarnGLPictures
