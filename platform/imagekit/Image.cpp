// The kit image: decoding by format number, pixel access, filling and saving.
#include "platform/ImageKit.h"

#include <atomic>
#include <cstring>

#include "platform/Win32.h"
#include "platform/imagekit/Codecs.h"
#include "platform/imagekit/Testing.h"

namespace imagekit {
namespace {

// Decoder allocations still allowed before they fail; -1 for no limit.
std::atomic<int> AllocationsLeft{-1};

}  // namespace

// Takes one allocation from the budget by compare-and-swap, so concurrent decoders cannot both
// take the last one. A failed exchange reloads `left` and retries. With 2 left, two calls succeed
// and the third fails; at -1 the loop is skipped and every call succeeds.
bool AllocationAllowed() {
  int left = AllocationsLeft.load();
  while (left > 0)
    if (AllocationsLeft.compare_exchange_weak(left, left - 1)) return true;
  return left < 0;
}

bool Bitmap::Allocate(std::uint64_t width, std::uint64_t height) {
  // Zero or over-limit sizes fail before anything is allocated, which also bounds the byte count
  // computed below.
  if (width == 0 || height == 0 || width > KitMaxSide || height > KitMaxSide ||
      width * height > KitMaxPixels)
    return false;
  // Four bytes a pixel, in B, G, R, A order: a 3 x 2 picture takes 24 bytes.
  Pixels = NewArray<std::uint8_t>(std::size_t(width * height * 4));
  if (!Pixels) return false;
  // Set only after the allocation succeeds, so a failure leaves the old sizes.
  Width = std::uint32_t(width);
  Height = std::uint32_t(height);
  return true;
}

}  // namespace imagekit

// Every negative value means no limit; 0 fails the very next allocation.
void PlatformTest::FailKitAllocations(int succeed) { imagekit::AllocationsLeft = succeed < 0 ? -1 : succeed; }

KitImage::KitImage(int format) {}

KitImage::KitImage(const std::uint8_t* bytes, std::size_t size, int format) {
  if (!bytes || size == 0) return;
  imagekit::Bitmap bitmap;
  bool decoded = false;
  switch (format) {
    case KitFormatBmp: decoded = imagekit::DecodeBmp(bytes, size, bitmap); break;
    case KitFormatJpeg: decoded = imagekit::DecodeJpeg(bytes, size, bitmap); break;
    case KitFormatPng: decoded = imagekit::DecodePng(bytes, size, bitmap); break;
    case KitFormatTga: decoded = imagekit::DecodeTga(bytes, size, bitmap); break;
    default: break;
  }
  // Fields change only when a decoder succeeded and produced pixels; otherwise they keep their
  // constructed values.
  if (!decoded || bitmap.Width == 0 || bitmap.Height == 0 || !bitmap.Pixels) return;
  ImageWidth = bitmap.Width;
  ImageHeight = bitmap.Height;
  ImageBitDepth = bitmap.BitDepth;
  ImageHasAlpha = bitmap.HasAlpha;
  ImagePixels = std::move(bitmap.Pixels);
}

KitImage::~KitImage() {}

std::uint32_t KitImage::ColorType() const {
  if (ImageHasAlpha) return KitColorTypeAlpha;
  // Without alpha, 8 bits or fewer report a palette, so 8-bit grey JPEGs and grey PNGs do too.
  return ImageBitDepth > 8 ? KitColorTypeColor : KitColorTypePalette;
}

KitPixel KitImage::PixelColor(std::int32_t x, std::int32_t y, bool withAlpha) const {
  KitPixel pixel{0, 0, 0, 0};
  if (x < 0 || y < 0 || std::uint32_t(x) >= ImageWidth || std::uint32_t(y) >= ImageHeight) return pixel;
  // Row-major offset in size_t: x 2, y 1 in width 3 gives (1 * 3 + 2) * 4 = 20.
  const std::uint8_t* at = ImagePixels.get() + (std::size_t(y) * ImageWidth + std::uint32_t(x)) * 4;
  pixel.Blue = at[0];
  pixel.Green = at[1];
  pixel.Red = at[2];
  if (withAlpha) pixel.Alpha = ImageHasAlpha ? at[3] : 0xFF;
  return pixel;
}

bool KitImage::FillFromArray(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                             std::uint32_t bitsPerPixel, std::uint32_t rowBytes, bool flip) {
  // Rows may carry padding, but never fewer than width * 4 bytes; compared in 64 bits so the
  // product cannot wrap.
  if (!pixels || bitsPerPixel != 32 || rowBytes < std::uint64_t(width) * 4) return false;
  imagekit::Bitmap bitmap;
  if (!bitmap.Allocate(width, height)) return false;
  for (std::uint32_t row = 0; row < height; ++row) {
    const std::uint8_t* from = pixels + std::size_t(row) * rowBytes;
    // With flip, height 3 sends source rows 0, 1, 2 to stored rows 2, 1, 0.
    std::memcpy(bitmap.Row(flip ? height - 1 - row : row), from, std::size_t(width) * 4);
  }
  ImageWidth = width;
  ImageHeight = height;
  ImageBitDepth = 24;
  ImageHasAlpha = true;
  ImagePixels = std::move(bitmap.Pixels);
  return true;
}

bool KitImage::Save(const char* fileName, int format) const {
  if (!fileName || ImageWidth == 0 || ImageHeight == 0) return false;
  bool (*encode)(const imagekit::BitmapView&, FILE*) = nullptr;
  switch (format) {
    case KitFormatBmp: encode = imagekit::EncodeBmp; break;
    case KitFormatJpeg: encode = imagekit::EncodeJpeg; break;
    case KitFormatPng: encode = imagekit::EncodePng; break;
    case KitFormatTga: encode = imagekit::EncodeTga; break;
    default: return false;
  }
  FILE* file = OpenStream(fileName, "wb");
  if (!file) return false;
  bool written = encode({ImagePixels.get(), ImageWidth, ImageHeight, ImageHasAlpha}, file);
  // Buffered data may fail to write only at close, so that result counts too.
  if (std::fclose(file) != 0) written = false;
  return written;
}
