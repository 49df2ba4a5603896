// The OpenGL picture's texture from a picture file: a power-of-two square
// holding the image at its top left, with the colour key applied.
#include <algorithm>
#include <memory>
#include <new>

#include "engine/PictureFile.h"
#include "engine/TarnGraphicGL.h"
#include "platform/ImageKit.h"
#include "platform/OpenGL.h"

namespace {

GLint InternalFormat(bool highQuality, bool keepAlpha) {
  if (keepAlpha) return highQuality ? GL_RGBA8 : GL_RGBA;
  return highQuality ? GL_RGB8 : GL_RGB;
}

// Whether a side x side texture can be made: within the fixed ceiling and the
// driver's maximum (a driver that does not answer sets no limit of its own).
bool SideFits(std::int32_t side) {
  if (side > TarnGraphicGL::TextureSideCeiling) return false;
  GLint driverMaximum = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMaximum);
  return driverMaximum <= 0 || side <= driverMaximum;
}

}  // namespace

bool TarnGraphicGL::LoadImageFile(const char* file, bool highQuality, bool keepAlpha) {
  Release();
  std::unique_ptr<KitImage> image(file ? TarnGLPictures::DecodePictureFile(file) : nullptr);
  if (!image) return false;
  const std::uint16_t w = static_cast<std::uint16_t>(image->Width());
  const std::uint16_t h = static_cast<std::uint16_t>(image->Height());
  // Bytes that did not decode (a file cut short, or not of the format its
  // name says) give the kit's image of size 0: no picture, so no texture.
  if (w == 0 || h == 0) return false;
  const bool hasAlpha = image->BitDepth() == 32 || image->ColorType() == KitColorTypeAlpha;

  const std::int32_t side = TextureSide(std::max<std::int32_t>(w, h));
  // A square the driver cannot take, or one past the ceiling, fails the load
  // instead of asking for gigabytes (65535 x 1 would need a 16 GiB square).
  if (!SideFits(side)) return false;
  const std::size_t texels = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  std::unique_ptr<std::uint8_t[]> staging(new (std::nothrow) std::uint8_t[texels * 4]());
  if (!staging) return false;

  glLoadIdentity();
  glFlush();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  PictureWidth = w;
  PictureHeight = h;
  TextureWidth = TextureHeight = static_cast<float>(side);

  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const KitPixel pixel = image->PixelColor(x, h - 1 - y, hasAlpha);
      std::uint8_t* texel = &staging[(static_cast<std::size_t>(y) * side + x) * 4];
      texel[0] = pixel.Red;
      texel[1] = pixel.Green;
      texel[2] = pixel.Blue;
      texel[3] = hasAlpha ? pixel.Alpha : 255;
      if (TransparentOn && pixel.Red == TransparentRed && pixel.Green == TransparentGreen &&
          pixel.Blue == TransparentBlue)
        texel[3] = 0;
    }
  }
  image.reset();

  glLoadIdentity();
  glGenTextures(1, &TextureName);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TextureName);
  BoundTexture = static_cast<std::int32_t>(TextureName);
  glTexImage2D(GL_TEXTURE_2D, 0, InternalFormat(highQuality, keepAlpha), side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               staging.get());
  SetSmoothing(false);
  ApplyWrap(RepeatWrap);
  return true;
}
