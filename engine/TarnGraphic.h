// The abstract picture: one texture of the rendering back end with the
// settings its drawing uses. Users get pictures from NewPicture.
//
// Screen positions are client pixels, origin top left, y down. Source
// rectangles are picture pixels, row 0 the top row of the image. Colours and
// alpha are 0..1, angles degrees counter-clockwise, zoom a factor.
#pragma once

#include <cstdint>

// Result = source * source factor + destination * destination factor.
enum TarnBlendMode : std::int32_t {
  BlendDestAlpha = 0,      // source alpha, destination alpha
  BlendAlpha = 1,          // source alpha, 1 - source alpha (every new picture)
  BlendPremultiplied = 2,  // 1, 1 - source alpha
  BlendErase = 3,          // 0, 1 - source alpha
};

enum TarnScreenshotFormat : std::int32_t {
  ScreenshotBMP = 0,
  ScreenshotJPG = 1,
  ScreenshotTGA = 2,
  ScreenshotPNG = 3,
};

// Called once for every pixel of a capture with its position and its colour
// (0..255), which it may change.
using TarnPixelCallback = void (*)(std::int32_t x, std::int32_t y, std::int32_t* red, std::int32_t* green,
                                   std::int32_t* blue);

class TarnGraphic {
 public:
  // The slot order is fixed: back ends and callers rely on it.
  virtual ~TarnGraphic() {}
  virtual bool LoadImageFile(const char* file, bool highQuality, bool keepAlpha) = 0;
  virtual void Release() = 0;
  virtual float Width() = 0;
  virtual float Height() = 0;
  virtual void SetSmoothing(bool linear) = 0;
  virtual void FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                             float alpha) = 0;
  virtual void DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                           float alpha) = 0;
  virtual void DrawPoint(float x, float y, float red, float green, float blue, float alpha) = 0;
  virtual void CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                          bool flipV) = 0;
  virtual void CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                     float angle, float zoom, bool flipH, bool flipV) = 0;
  virtual void BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                           bool flipV) = 0;
  virtual void BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                      float angle, float zoom, float alpha, bool flipH, bool flipV) = 0;
  virtual void FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                         float angle) = 0;
  virtual void BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                         float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4, float dy4) = 0;
  // Modes outside 0..3 leave the mode as it was.
  virtual void SetBlendMode(std::int32_t mode) = 0;
  virtual void BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2,
                                    float dy2, float alpha, float angle) = 0;
  virtual bool CaptureBackBuffer(TarnPixelCallback callback) = 0;
  virtual bool CaptureFrontBuffer() = 0;
  virtual void SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) = 0;
  virtual void SetWrap(bool repeat) = 0;
  // Saves the back buffer; width and height both 1 or more scale it first.
  virtual bool WriteScreenshot(const char* file, std::int32_t format, std::int32_t width, std::int32_t height) = 0;
  // (1, 1, 1, 1) turns the tint off.
  virtual void SetTint(float red, float green, float blue, float alpha) = 0;
  // Rows from the top; each word red in its lowest byte, then green, blue, alpha.
  // The buffer stays the caller's.
  virtual bool CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                bool highQuality) = 0;
  virtual void RefreshFromPixels() = 0;
  virtual void UseRepeatWrap() = 0;
};
