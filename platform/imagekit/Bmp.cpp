// Windows bitmaps.
#include "platform/imagekit/Codecs.h"

namespace imagekit {

bool DecodeBmp(const std::uint8_t* bytes, std::size_t size, Bitmap& out) { return false; }
bool EncodeBmp(const BitmapView& image, FILE* file) { return false; }

}  // namespace imagekit
