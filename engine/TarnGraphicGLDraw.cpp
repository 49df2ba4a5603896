// The OpenGL picture's drawing: immediate-mode quads, lines and points. Each
// operation leaves its state behind for the next (see the header of each).
#include <cstdint>
#include <utility>

#include "engine/TarnGraphicGL.h"
#include "engine/Truncation.h"
#include "platform/OpenGL.h"

namespace {

// Floats become integers toward zero. A float that no GLint holds makes its
// operation draw nothing, before any call, so callers test first.
GLint Trunc(float v) { return static_cast<GLint>(v); }

// Whether a region's width and height, and so its half sizes, truncate.
bool RegionTruncates(float sx1, float sy1, float sx2, float sy2) { return TruncatesToInt32({sx2 - sx1, sy2 - sy1}); }

// The callers' top-down y in GL's bottom-up space, in 16-bit arithmetic.
std::int16_t FlipY16(std::int16_t y) { return static_cast<std::int16_t>(TarnGraphicGL::ScreenHeight - y); }
float FlipY(float y) { return static_cast<float>(TarnGraphicGL::ScreenHeight) - y; }

// The picture's texture, its blend pair, and its tint colour (white while off).
void BindBlendedWithTint(TarnGraphicGL& picture) {
  picture.BindTexture();
  glEnable(GL_BLEND);
  glBlendFunc(picture.BlendSource, picture.BlendDest);
  if (picture.TintOn)
    glColor4f(picture.TintRed, picture.TintGreen, picture.TintBlue, picture.TintAlpha);
  else
    glColor4f(1, 1, 1, 1);
}

}  // namespace

void TarnGraphicGL::EmitRegionQuad(float sx1, float sy1, float sx2, float sy2, std::int16_t x, std::int16_t y,
                                   bool flipH, bool flipV) {
  const std::int16_t w = static_cast<std::int16_t>(Trunc(sx2 - sx1));
  const std::int16_t h = static_cast<std::int16_t>(Trunc(sy2 - sy1));
  float s1 = sx1 / TextureWidth, s2 = sx2 / TextureWidth;
  float t1 = sy1 / TextureHeight, t2 = sy2 / TextureHeight;
  if (flipH) std::swap(s1, s2);
  if (flipV) std::swap(t1, t2);
  const GLint left = x, right = x + w, top = y, bottom = y - h;
  glBegin(GL_QUADS);
  glTexCoord2f(s1, t1);
  glVertex3i(left, top, 0);
  glTexCoord2f(s1, t2);
  glVertex3i(left, bottom, 0);
  glTexCoord2f(s2, t2);
  glVertex3i(right, bottom, 0);
  glTexCoord2f(s2, t1);
  glVertex3i(right, top, 0);
  glEnd();
}

void TarnGraphicGL::EmitStretchedQuad(float sx1, float sy1, float sx2, float sy2, float x1, float y1, float x2,
                                      float y2) {
  const float s1 = sx1 / TextureWidth, s2 = sx2 / TextureWidth;
  const float t1 = sy1 / TextureHeight, t2 = sy2 / TextureHeight;
  glBegin(GL_QUADS);
  glTexCoord2f(s1, t1);
  glVertex3i(Trunc(x1), Trunc(y1), 0);
  glTexCoord2f(s1, t2);
  glVertex3i(Trunc(x1), Trunc(y2), 0);
  glTexCoord2f(s2, t2);
  glVertex3i(Trunc(x2), Trunc(y2), 0);
  glTexCoord2f(s2, t1);
  glVertex3i(Trunc(x2), Trunc(y1), 0);
  glEnd();
}

void TarnGraphicGL::EmitFourPointQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                      float sy4, float x1, float y1, float x2, float y2, float x3, float y3,
                                      float x4, float y4) {
  glBegin(GL_QUADS);
  glTexCoord2f(sx1 / TextureWidth, sy1 / TextureHeight);
  glVertex3i(Trunc(x1), Trunc(y1), 0);
  glTexCoord2f(sx2 / TextureWidth, sy2 / TextureHeight);
  glVertex3i(Trunc(x2), Trunc(y2), 0);
  glTexCoord2f(sx3 / TextureWidth, sy3 / TextureHeight);
  glVertex3i(Trunc(x3), Trunc(y3), 0);
  glTexCoord2f(sx4 / TextureWidth, sy4 / TextureHeight);
  glVertex3i(Trunc(x4), Trunc(y4), 0);
  glEnd();
}

// Unblended, in the current colour.
void TarnGraphicGL::CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                               bool flipH, bool flipV) {
  if (!RegionTruncates(sx1, sy1, sx2, sy2)) return;
  BindTexture();
  glDisable(GL_BLEND);
  EmitRegionQuad(sx1, sy1, sx2, sy2, dx, FlipY16(dy), flipH, flipV);
}

// Leaves blending on and the tint colour current.
void TarnGraphicGL::BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                bool flipH, bool flipV) {
  if (!RegionTruncates(sx1, sy1, sx2, sy2)) return;
  BindBlendedWithTint(*this);
  EmitRegionQuad(sx1, sy1, sx2, sy2, dx, FlipY16(dy), flipH, flipV);
}

// Turned and scaled about the centre of the unscaled destination, always
// through the matrix; unblended, in the current colour.
void TarnGraphicGL::CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx,
                                          std::int16_t dy, float angle, float zoom, bool flipH, bool flipV) {
  if (zoom == 0 || !RegionTruncates(sx1, sy1, sx2, sy2)) return;
  const float hw = (sx2 - sx1) / 2, hh = (sy2 - sy1) / 2;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(dx + hw, FlipY16(dy) - hh, 0);
  glRotatef(angle, 0, 0, 1);
  glScalef(zoom, zoom, 0);
  BindTexture();
  glDisable(GL_BLEND);
  EmitRegionQuad(sx1, sy1, sx2, sy2, static_cast<std::int16_t>(Trunc(-hw)), static_cast<std::int16_t>(Trunc(hh)),
                 flipH, flipV);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Leaves blending on and opaque white current.
void TarnGraphicGL::BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx,
                                           std::int16_t dy, float angle, float zoom, float alpha, bool flipH,
                                           bool flipV) {
  if (zoom == 0 || alpha <= 0 || !RegionTruncates(sx1, sy1, sx2, sy2)) return;
  const float hw = (sx2 - sx1) / 2, hh = (sy2 - sy1) / 2;
  glPushMatrix();
  const bool transformed = angle != 0 || zoom != 1;
  if (transformed) {
    glTranslatef(dx + hw, FlipY16(dy) - hh, 0);
    if (angle != 0) glRotatef(angle, 0, 0, 1);
    if (zoom != 1) glScalef(zoom, zoom, 0);
  }
  if (TintOn)
    glColor4f(TintRed, TintGreen, TintBlue, TintAlpha * alpha);
  else
    glColor4f(1, 1, 1, alpha);
  BindTexture();
  glEnable(GL_BLEND);
  glBlendFunc(BlendSource, BlendDest);
  if (transformed)
    EmitRegionQuad(sx1, sy1, sx2, sy2, static_cast<std::int16_t>(Trunc(-hw)), static_cast<std::int16_t>(Trunc(hh)),
                   flipH, flipV);
  else
    EmitRegionQuad(sx1, sy1, sx2, sy2, dx, FlipY16(dy), flipH, flipV);
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}

// Leaves blending on and opaque white current.
void TarnGraphicGL::BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                         float dx2, float dy2, float alpha, float angle) {
  const float hw = (dx2 - dx1) / 2, hh = (dy2 - dy1) / 2;
  const float y1 = FlipY(dy1), y2 = FlipY(dy2);
  if (!(angle != 0 ? TruncatesToInt32({-hw, hh, hw, -hh}) : TruncatesToInt32({dx1, y1, dx2, y2}))) return;
  BindTexture();
  glEnable(GL_BLEND);
  glBlendFunc(BlendSource, BlendDest);
  if (TintOn)
    glColor4f(TintRed, TintGreen, TintBlue, TintAlpha * alpha);
  else if (alpha >= 0 && alpha != 1)
    glColor4f(1, 1, 1, alpha);
  else
    glColor4f(1, 1, 1, 1);
  glPushMatrix();
  if (angle != 0) {
    glTranslatef(dx1 + hw, y1 - hh, 0);
    glRotatef(angle, 0, 0, 1);
    EmitStretchedQuad(sx1, sy1, sx2, sy2, -hw, hh, hw, -hh);
  } else {
    EmitStretchedQuad(sx1, sy1, sx2, sy2, dx1, y1, dx2, y2);
  }
  glColor4f(1, 1, 1, 1);
  glPopMatrix();
}

// The whole texture, repeat times across and down, each tile turned half a
// turn; unblended, in the current colour.
void TarnGraphicGL::FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                              float angle) {
  glDisable(GL_BLEND);
  BindTexture();
  const GLint hw = width / 2, hh = height / 2;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(static_cast<float>(x + hw), static_cast<float>(FlipY16(y) - hh), 0);
  glRotatef(angle, 0, 0, 1);
  glBegin(GL_QUADS);
  glTexCoord2f(repeat, repeat);
  glVertex3i(-hw, hh, 0);
  glTexCoord2f(repeat, 0);
  glVertex3i(-hw, -hh, 0);
  glTexCoord2f(0, 0);
  glVertex3i(hw, -hh, 0);
  glTexCoord2f(0, repeat);
  glVertex3i(hw, hh, 0);
  glEnd();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// Leaves blending on and the tint colour current.
void TarnGraphicGL::BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4,
                              float dx1, float dy1, float dx2, float dy2, float dx3, float dy3, float dx4,
                              float dy4) {
  const float y1 = FlipY(dy1), y2 = FlipY(dy2), y3 = FlipY(dy3), y4 = FlipY(dy4);
  if (!TruncatesToInt32({dx1, y1, dx2, y2, dx3, y3, dx4, y4})) return;
  BindBlendedWithTint(*this);
  EmitFourPointQuad(sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4, dx1, y1, dx2, y2, dx3, y3, dx4, y4);
}

// Untextured: turns 2-D texturing off and forgets the bound texture.
void TarnGraphicGL::FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                  float alpha) {
  const float flippedY1 = FlipY(y1), flippedY2 = FlipY(y2);
  if (!TruncatesToInt32({x1, x2, flippedY1, flippedY2})) return;
  BoundTexture = -1;
  glDisable(GL_TEXTURE_2D);
  if (alpha == 1) {
    glDisable(GL_BLEND);
    glColor3f(red, green, blue);
  } else {
    glEnable(GL_BLEND);
    glColor4f(red, green, blue, alpha);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  const GLint left = Trunc(x1), right = Trunc(x2), top = Trunc(flippedY1), bottom = Trunc(flippedY2);
  glBegin(GL_QUADS);
  glVertex3i(left, top, 0);
  glVertex3i(right, top, 0);
  glVertex3i(right, bottom, 0);
  glVertex3i(left, bottom, 0);
  glEnd();
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
}

namespace {

// The untextured blended state shared by segments and points.
void BeginUntexturedBlend(float red, float green, float blue, float alpha) {
  TarnGraphicGL::BoundTexture = -1;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_TEXTURE_2D);
  glColor4f(red, green, blue, alpha);
}

void EndUntexturedBlend() {
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
}

}  // namespace

void TarnGraphicGL::DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                float alpha) {
  BeginUntexturedBlend(red, green, blue, alpha);
  // There and back, which covers both end pixels. An opaque segment blends no
  // differently where the two ways meet; a translucent one would blend those
  // pixels twice. So it first marks in the depth buffer every pixel of the
  // loop, drawing no colour, then draws the loop where a pixel is still marked,
  // each fragment unmarking its pixel: each pixel blends once.
  const bool translucent = !(alpha >= 1);
  GLint depthBits = 0;
  if (translucent) glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  auto loop = [&](GLenum mode) {
    glBegin(mode);
    glVertex2f(x1, FlipY(y1));
    glVertex2f(x2, FlipY(y2));
    glEnd();
  };
  if (!translucent) {
    loop(GL_LINE_LOOP);
  } else if (depthBits <= 0) {
    loop(GL_LINES);  // no depth buffer to mark with: once, its end pixel short
  } else {
    // The engine draws with the depth test off and never reads the depth
    // buffer: what is left there plays no part in later drawing.
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthFunc(GL_ALWAYS);
    glDepthRange(1, 1);  // marked: the far plane, whatever the view's z
    loop(GL_LINE_LOOP);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthFunc(GL_LESS);
    glDepthRange(0, 0);  // drawn nearer, so a second fragment of a pixel fails
    loop(GL_LINE_LOOP);
    glDepthRange(0, 1);
    glDisable(GL_DEPTH_TEST);
  }
  EndUntexturedBlend();
}

void TarnGraphicGL::DrawPoint(float x, float y, float red, float green, float blue, float alpha) {
  BeginUntexturedBlend(red, green, blue, alpha);
  glBegin(GL_POINTS);
  glVertex2d(x, FlipY(y));
  glEnd();
  EndUntexturedBlend();
}
