// Text through FreeType, rendered into coverage masks.
#pragma once

#include <string>

#include "raster/Canvas.h"

namespace raster {

// A line of text rendered tight around its ink.
struct TextImage {
  Mask mask;
  int left = 0;     // ink's left edge from the pen's start
  int top = 0;      // ink's top edge from the baseline (negative above it)
  int advance = 0;  // pen travel of the whole line
};

class Font {
 public:
  Font();
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // False (with error() saying why) when the file cannot be read as a font.
  bool Open(const std::string& path);
  const std::string& Error() const { return error_; }

  // squeeze < 1 narrows the glyphs; tracking adds pixels between letters.
  TextImage Render(const std::string& text, int pixelSize, float squeeze = 1.0f, int tracking = 0) const;

 private:
  struct Impl;
  Impl* impl_;
  std::string error_;
};

}  // namespace raster
