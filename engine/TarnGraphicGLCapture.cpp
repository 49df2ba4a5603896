// The OpenGL picture's captures of the back and front buffers, and
// screenshots saved through the imaging kit.
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "engine/TarnGraphicGL.h"
#include "platform/ImageKit.h"
#include "platform/OpenGL.h"

namespace {

// The kit's format number of each screenshot code.
int KitFormatOf(std::int32_t format) {
  switch (format) {
    case ScreenshotBMP: return KitFormatBmp;
    case ScreenshotJPG: return KitFormatJpeg;
    case ScreenshotTGA: return KitFormatTga;
    case ScreenshotPNG: return KitFormatPng;
    default: return KitFormatNone;
  }
}

std::size_t Bytes(std::int32_t width, std::int32_t height) {
  return static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) * 4;
}

}  // namespace

bool TarnGraphicGL::Capture(bool front, TarnPixelCallback callback, std::unique_ptr<std::uint8_t[]>* frame) {
  const std::int32_t width = ScreenWidth, height = ScreenHeight;
  const std::int32_t side = TextureSide(std::max(width, height));
  // Zeroed: the driver leaves pixels outside its window as the buffer had them.
  std::unique_ptr<std::uint8_t[]> read(new (std::nothrow) std::uint8_t[Bytes(width, height)]());
  if (!read) return false;
  std::unique_ptr<std::uint8_t[]> staging(new (std::nothrow) std::uint8_t[Bytes(side, side)]());
  if (!staging) return false;

  glReadBuffer(front ? GL_FRONT : GL_BACK);
  if (width > 0 && height > 0) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.get());
  // Read row 0 is the bottom row; the texture's first row is the top row.
  for (std::int32_t r = 0; r < height; ++r) {
    const std::uint8_t* source = &read[static_cast<std::size_t>(r) * width * 4];
    std::uint8_t* target = &staging[static_cast<std::size_t>(height - 1 - r) * side * 4];
    for (std::int32_t x = 0; x < width; ++x, source += 4, target += 4) {
      std::int32_t red = source[0], green = source[1], blue = source[2];
      if (callback) callback(x, r, &red, &green, &blue);
      target[0] = static_cast<std::uint8_t>(red);
      target[1] = static_cast<std::uint8_t>(green);
      target[2] = static_cast<std::uint8_t>(blue);
      target[3] = 255;
      if (!front && TransparentOn && target[0] == TransparentRed && target[1] == TransparentGreen &&
          target[2] == TransparentBlue)
        target[0] = target[1] = target[2] = target[3] = 0;
    }
  }

  glEnable(GL_TEXTURE_2D);
  glLoadIdentity();
  if (TextureName != 0) glDeleteTextures(1, &TextureName);
  glGenTextures(1, &TextureName);
  glBindTexture(GL_TEXTURE_2D, TextureName);
  BoundTexture = static_cast<std::int32_t>(TextureName);
  if (!front) {
    glEnable(GL_BLEND);
    glBlendFunc(BlendSource, BlendDest);
  }
  glTexImage2D(GL_TEXTURE_2D, 0, front ? GL_RGB : GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               staging.get());
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  ApplyWrap(false);
  TextureWidth = TextureHeight = static_cast<float>(side);
  PictureWidth = static_cast<float>(width);
  PictureHeight = static_cast<float>(height);
  CallerPixels = nullptr;
  if (frame) *frame = std::move(read);
  return true;
}

bool TarnGraphicGL::CaptureBackBuffer(TarnPixelCallback callback) { return Capture(false, callback); }

bool TarnGraphicGL::CaptureFrontBuffer() { return Capture(true, nullptr); }

bool TarnGraphicGL::WriteScreenshot(const char* file, std::int32_t format, std::int32_t width,
                                    std::int32_t height) {
  std::unique_ptr<TarnGraphicGL> frame(new (std::nothrow) TarnGraphicGL);
  if (!frame) return false;
  std::unique_ptr<std::uint8_t[]> held;  // the frame as read, to put back what the scaling covers
  if (!frame->Capture(false, nullptr, &held)) return false;
  const bool scaled = width >= 1 && height >= 1;
  GLfloat colour[4] = {1, 1, 1, 1};
  if (scaled) {
    glGetFloatv(GL_CURRENT_COLOR, colour);
    frame->BlendRegionStretched(0, 0, ScreenWidth, ScreenHeight, 0, static_cast<float>(ScreenHeight - height),
                                static_cast<float>(width), ScreenHeight, 1, 0);
  } else {
    width = ScreenWidth;
    height = ScreenHeight;
  }
  // Zeroed, as the capture's: a size past the window reads pixels the driver does not write.
  std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[Bytes(width, height)]());
  if (!pixels) return false;
  glReadBuffer(GL_BACK);
  if (width > 0 && height > 0) glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get());
  const std::size_t count = Bytes(width, height);
  for (std::size_t i = 0; i < count; i += 4) std::swap(pixels[i], pixels[i + 2]);  // to blue, green, red, alpha
  bool saved = false;  // the caller learns when no file was written
  {
    KitImage image(KitFormatNone);
    image.FillFromArray(pixels.get(), static_cast<std::uint32_t>(std::max(width, 0)),
                        static_cast<std::uint32_t>(std::max(height, 0)), 32,
                        static_cast<std::uint32_t>(std::max(width, 0)) * 4, false);
    if (const int kitFormat = KitFormatOf(format)) saved = image.Save(file, kitFormat);
  }
  pixels.reset();
  if (scaled && ScreenWidth > 0 && ScreenHeight > 0) {
    // Put the frame back over the scaled copy, its own alpha included (the
    // capture made the texture opaque), drawn unblended in the white the
    // scaling left; the rows go up bottom first, so the copy is flipped.
    frame->BindTexture();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, ScreenWidth, ScreenHeight, GL_RGBA, GL_UNSIGNED_BYTE, held.get());
    frame->CopyRegion(0, 0, ScreenWidth, ScreenHeight, 0, 0, false, true);
    glColor4f(colour[0], colour[1], colour[2], colour[3]);
  }
  glDisable(GL_BLEND);  // as the put-back always left it, scaled or not
  return saved;
}
