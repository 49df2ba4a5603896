// PNG through libpng: every colour type and bit depth, palettes with
// transparency, interlacing; saved as 8-bit RGB or RGBA.
#include <png.h>

#include <csetjmp>

#include "platform/imagekit/Codecs.h"

namespace imagekit {
namespace {

// Ancillary chunks (text, profiles) may not make libpng allocate more.
constexpr png_alloc_size_t PngChunkCeiling = 8u << 20;

struct PngSource {
  const std::uint8_t* Bytes;
  std::size_t Size;
  std::size_t Pos;
};

void ReadFromMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (length > source->Size - source->Pos) png_error(png, "truncated");
  std::memcpy(data, source->Bytes + source->Pos, length);
  source->Pos += length;
}

// libpng's last step on each row of a picture that is not interlaced: the
// finished 8-bit row goes from libpng's own buffer straight into the
// picture's row, so that libpng has no copy of its own to make.
void StoreRow(png_structp png, png_row_infop row, png_bytep data) {
  Bitmap& out = *static_cast<Bitmap*>(png_get_user_transform_ptr(png));
  const png_uint_32 number = png_get_current_row_number(png);
  if (number >= out.Height || row->width != out.Width || row->bit_depth != 8 ||
      row->channels != (out.HasAlpha ? 4 : 3))
    png_error(png, "unexpected row");
  std::uint8_t* to = out.Row(out.Height - 1 - number);  // rows from the bottom
  // The rows go down through memory, which the processor does not foresee:
  // the next one is fetched while libpng makes it.
  if (number + 1 < out.Height) {
    const std::uint8_t* next = out.Row(out.Height - 2 - number);
    for (std::size_t at = 0; at < std::size_t(out.Width) * 4; at += 64) __builtin_prefetch(next + at, 1);
  }
  if (out.HasAlpha)
    RgbaToBgra(data, to, out.Width);
  else
    RgbToBgra(data, to, out.Width);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void FailDecode(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Everything libpng touches between setjmp and a longjmp lives in the caller
// or in libpng.
bool ReadPng(png_structp png, png_infop info, PngSource& source, Bitmap& out,
             std::unique_ptr<png_bytep[]>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &source, ReadFromMemory);
  png_set_user_limits(png, KitMaxSide, KitMaxSide);
  png_set_chunk_malloc_max(png, PngChunkCeiling);
  png_set_chunk_cache_max(png, 1000);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  out.HasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
  if (colorType == PNG_COLOR_TYPE_PALETTE || colorType == PNG_COLOR_TYPE_GRAY)
    out.BitDepth = bitDepth <= 1 ? 1 : bitDepth <= 4 ? 4 : 8;
  else if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    out.BitDepth = 8;
  else
    out.BitDepth = 24;

  // Everything becomes 8-bit colour, with alpha where the picture has it.
  png_set_expand(png);
  png_set_strip_16(png);
  if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  const bool interlaced = interlace != PNG_INTERLACE_NONE;
  // Interlaced rows fill in over several passes: libpng makes B, G, R, A
  // itself. Other rows are stored by StoreRow as libpng finishes them.
  if (interlaced) {
    png_set_bgr(png);
    if (!out.HasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
  } else {
    png_set_read_user_transform_fn(png, StoreRow);
    png_set_user_transform_info(png, &out, 0, 0);
  }
  png_read_update_info(png, info);
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != png_size_t(width) * (interlaced || out.HasAlpha ? 4 : 3)) return false;
  if (!out.Allocate(width, height)) png_error(png, "out of memory");

  if (interlaced) {
    rows = NewArray<png_bytep>(height);
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 r = 0; r < height; ++r) rows[r] = out.Row(height - 1 - r);  // rows from the bottom
    png_read_image(png, rows.get());
  } else {
    for (png_uint_32 r = 0; r < height; ++r) png_read_row(png, nullptr, nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

bool WritePng(png_structp png, png_infop info, FILE* file, const BitmapView& image,
              std::vector<png_bytep>& rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, image.Width, image.Height, 8,
               image.HasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_bgr(png);
  if (!image.HasAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // the fourth byte is dropped
  rows.resize(image.Height);
  for (std::uint32_t r = 0; r < image.Height; ++r)
    rows[r] = const_cast<png_bytep>(image.Row(image.Height - 1 - r));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool DecodePng(const std::uint8_t* bytes, std::size_t size, Bitmap& out) {
  if (size < 8 || png_sig_cmp(bytes, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, FailDecode, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  PngSource source{bytes, size, 0};
  std::unique_ptr<png_bytep[]> rows;
  bool decoded = ReadPng(png, info, source, out, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return decoded;
}

bool EncodePng(const BitmapView& image, FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, FailDecode, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows;
  bool written = WritePng(png, info, file, image, rows);
  png_destroy_write_struct(&png, &info);
  return written && std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace imagekit
