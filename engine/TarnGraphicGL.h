// The OpenGL picture: one GL_TEXTURE_2D texture and the state its drawing
// reads. All pictures and the OpenGL window share one context.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/TarnGraphic.h"

class TarnGraphicGL : public TarnGraphic {
 public:
  // Process-wide: the drawing area, handed over by the OpenGL window, and the
  // texture bound last (-1: unknown, the next bind is forced).
  static std::int16_t ScreenWidth;
  static std::int16_t ScreenHeight;
  static std::int32_t BoundTexture;

  // Stores the screen size and turns on 2-D texturing and flat shading in the
  // current context. depth is not used.
  static void SetScreenSize(std::int16_t width, std::int16_t height, std::int16_t depth);

  // Largest texture side a load makes (its staging square is then 256 MiB);
  // a picture needing more, or more than the driver's maximum, fails to load.
  static constexpr std::int32_t TextureSideCeiling = 8192;

  TarnGraphicGL();
  ~TarnGraphicGL() override;
  TarnGraphicGL(const TarnGraphicGL&) = delete;
  TarnGraphicGL& operator=(const TarnGraphicGL&) = delete;

  bool LoadImageFile(const char* file, bool highQuality, bool keepAlpha) override;
  void Release() override;
  float Width() override;
  float Height() override;
  void SetSmoothing(bool linear) override;
  void FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                     float alpha) override;
  void DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                   float alpha) override;
  void DrawPoint(float x, float y, float red, float green, float blue, float alpha) override;
  void CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                  bool flipV) override;
  void CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                             float angle, float zoom, bool flipH, bool flipV) override;
  void BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                   bool flipV) override;
  void BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                              float angle, float zoom, float alpha, bool flipH, bool flipV) override;
  void FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                 float angle) override;
  void BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4, float dx1,
                 float dy1, float dx2, float dy2, float dx3, float dy3, float dx4, float dy4) override;
  void SetBlendMode(std::int32_t mode) override;
  void BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                            float alpha, float angle) override;
  bool CaptureBackBuffer(TarnPixelCallback callback) override;
  bool CaptureFrontBuffer() override;
  void SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void SetWrap(bool repeat) override;
  bool WriteScreenshot(const char* file, std::int32_t format, std::int32_t width, std::int32_t height) override;
  void SetTint(float red, float green, float blue, float alpha) override;
  bool CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height, bool highQuality) override;
  void RefreshFromPixels() override;
  void UseRepeatWrap() override;

  // Makes the texture current unless BoundTexture says it already is.
  void BindTexture();

  // Fields, in the order the drawing reads them.
  bool TintOn = false;
  float TintRed = 1, TintGreen = 1, TintBlue = 1, TintAlpha = 1;
  std::uint32_t TextureName = 0;
  std::uint16_t BlendSource = 0;
  std::uint16_t BlendDest = 0;
  float TextureWidth = 0;
  float TextureHeight = 0;
  bool RepeatWrap = false;
  bool TransparentOn = false;
  std::uint8_t TransparentRed = 0, TransparentGreen = 0, TransparentBlue = 0;
  float PictureWidth = 0;
  float PictureHeight = 0;
  std::uint32_t* CallerPixels = nullptr;

 private:
  // The quads behind the region operations, in GL coordinates; they set no state.
  void EmitRegionQuad(float sx1, float sy1, float sx2, float sy2, std::int16_t x, std::int16_t y, bool flipH,
                      bool flipV);
  void EmitStretchedQuad(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2, float y2);
  void EmitFourPointQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                         float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  // Reads the drawing area into a new clamped side x side texture; shared by
  // the two captures. With frame given, the pixels read (bottom row first,
  // alpha as read) are handed over there.
  bool Capture(bool front, TarnPixelCallback callback, std::unique_ptr<std::uint8_t[]>* frame = nullptr);
  // The wrap of S and T on the bound texture.
  static void ApplyWrap(bool repeat);
};

// The smallest power of two that is at least size, and never below 4.
std::int32_t TextureSide(std::int32_t size);
