/*
 * Renders a line of text with FreeType into a coverage mask cropped to its ink. Open starts the
 * library once and loads a face, both held in Impl and freed by the destructor. Render returns an
 * empty image until a face is loaded. It draws each glyph at a moving pen into an oversized
 * scratch mask, then crops to the nonzero pixels.
 */
#include "raster/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>

namespace raster {

struct Font::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Font::Font() : impl_(new Impl) {}

Font::~Font() {
  if (impl_->face) FT_Done_Face(impl_->face);
  if (impl_->library) FT_Done_FreeType(impl_->library);
  delete impl_;
}

bool Font::Open(const std::string& path) {
  if (!impl_->library && FT_Init_FreeType(&impl_->library) != 0) {
    error_ = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
    impl_->face = nullptr;
    error_ = "cannot read the font " + path;
    return false;
  }
  return true;
}

TextImage Font::Render(const std::string& text, int pixelSize, float squeeze, int tracking) const {
  TextImage out;
  FT_Face face = impl_->face;
  if (!face) return out;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  // 16.16 fixed point: only x is scaled, e.g. squeeze 0.8 gives 52429, while 0x10000 keeps the
  // height.
  FT_Matrix matrix{static_cast<FT_Fixed>(std::lround(squeeze * 65536.0f)), 0, 0, 0x10000};
  FT_Set_Transform(face, &matrix, nullptr);

  // Glyphs are blitted into a generous scratch mask, then cropped to the ink.
  const int margin = pixelSize;
  // Each character gets pixelSize + tracking + 2 pixels plus margins: 5 characters at size 20 give
  // 5·22+40 = 150.
  const int width = static_cast<int>(text.size()) * (pixelSize + tracking + 2) + 2 * margin;
  const int height = 3 * pixelSize;
  const int baseline = 2 * pixelSize;
  Mask scratch(width, height);
  int pen = margin;
  FT_UInt previous = 0;
  for (unsigned char ch : text) {
    FT_UInt index = FT_Get_Char_Index(face, ch);
    if (previous && index && FT_HAS_KERNING(face)) {
      FT_Vector kern;
      if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &kern) == 0)
        pen += static_cast<int>(std::lround(kern.x * squeeze / 64.0f));
    }
    // A glyph that fails to load is skipped without moving the pen or becoming the kerning
    // predecessor.
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        int x = pen + slot->bitmap_left + static_cast<int>(col);
        int y = baseline - slot->bitmap_top + static_cast<int>(row);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        float v = bitmap.buffer[row * bitmap.pitch + col] / 255.0f;
        // Taking the maximum keeps overlapping glyphs from exceeding full coverage.
        scratch.Ref(x, y) = std::max(scratch.At(x, y), v);
      }
    pen += static_cast<int>(std::lround(slot->advance.x / 64.0f)) + tracking;
    previous = index;
  }
  // The tracking added after the last glyph is taken back out.
  out.advance = pen - margin - (text.empty() ? 0 : tracking);

  int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (scratch.At(x, y) > 0) {
        x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
      }
  // Empty text or text without ink returns an empty mask with only advance set.
  if (x1 > x2) return out;
  out.mask = Mask(x2 - x1 + 1, y2 - y1 + 1);
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) out.mask.Ref(x - x1, y - y1) = scratch.At(x, y);
  out.left = x1 - margin;
  out.top = y1 - baseline;
  return out;
}

}  // namespace raster
