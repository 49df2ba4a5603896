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

// The OpenGL back end's copy: decodes the file under name lower-cased (A to Z
// only) as TarnPictures::DecodeNamedPicture does. The lower-casing works on a
// copy: the caller's text, which may be a literal, is not written.
KitImage* DecodePictureFile(const char* name);

}  // namespace TarnGLPictures
