// JPEG through libjpeg-turbo.
#include "platform/imagekit/Codecs.h"

namespace imagekit {

bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, Bitmap& out) { return false; }
bool EncodeJpeg(const BitmapView& image, FILE* file) { return false; }

}  // namespace imagekit
