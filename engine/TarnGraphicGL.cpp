// The OpenGL picture: construction, shared state, setters, and textures made
// from a caller's pixels.
#include "engine/TarnGraphicGL.h"

#include "engine/Services.h"
#include "platform/OpenGL.h"

std::int16_t TarnGraphicGL::ScreenWidth = 0;
std::int16_t TarnGraphicGL::ScreenHeight = 0;
std::int32_t TarnGraphicGL::BoundTexture = -1;

std::int32_t TextureSide(std::int32_t size) {
  std::int32_t side = 4;
  while (side < size) side *= 2;
  return side;
}

void TarnGraphicGL::SetScreenSize(std::int16_t width, std::int16_t height, std::int16_t) {
  ScreenWidth = width;
  // Pictures made before this runs get a warning box from their constructor, since it only checks
  // that ScreenWidth is still 0.
  ScreenHeight = height;
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_FLAT);
}

TarnGraphicGL::TarnGraphicGL() {
  if (ScreenWidth == 0)
    ShowErrorBox("Screen Dimensions not specified, you will not see anything",
                 "TarnGraphicGL::SetScreenSize Not Called!");
  // The default pair: source alpha over one minus source alpha.
  SetBlendMode(BlendAlpha);
}

TarnGraphicGL::~TarnGraphicGL() { Release(); }

void TarnGraphicGL::BindTexture() {
  // Skips the bind when the cache matches. The untextured drawing sets BoundTexture to -1, which
  // forces the next bind.
  if (BoundTexture == static_cast<std::int32_t>(TextureName)) return;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TextureName);
  BoundTexture = static_cast<std::int32_t>(TextureName);
}

void TarnGraphicGL::ApplyWrap(bool repeat) {
  const GLint wrap = repeat ? GL_REPEAT : GL_CLAMP;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

void TarnGraphicGL::Release() {
  if (TextureName != 0) {
    glDeleteTextures(1, &TextureName);
    TextureName = 0;
  }
  // TextureWidth and TextureHeight keep their old values. With CallerPixels cleared,
  // RefreshFromPixels does nothing until another CreateFromPixels.
  PictureWidth = PictureHeight = 0;
  CallerPixels = nullptr;
}

float TarnGraphicGL::Width() { return PictureWidth; }
float TarnGraphicGL::Height() { return PictureHeight; }

void TarnGraphicGL::SetSmoothing(bool linear) {
  // The filters are set on whatever texture is bound, so this picture's texture is bound first.
  BindTexture();
  const GLfloat filter = linear ? GL_LINEAR : GL_NEAREST;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
}

void TarnGraphicGL::SetWrap(bool repeat) {
  RepeatWrap = repeat;
  BindTexture();
  ApplyWrap(RepeatWrap);
}

// RepeatWrap is left unchanged, so a later LoadImageFile applies the stored flag, not repeat.
void TarnGraphicGL::UseRepeatWrap() {
  glEnable(GL_TEXTURE_2D);
  BindTexture();
  ApplyWrap(true);
}

void TarnGraphicGL::SetBlendMode(std::int32_t mode) {
  switch (mode) {
    case BlendDestAlpha: BlendSource = GL_SRC_ALPHA, BlendDest = GL_DST_ALPHA; break;
    case BlendAlpha: BlendSource = GL_SRC_ALPHA, BlendDest = GL_ONE_MINUS_SRC_ALPHA; break;
    case BlendPremultiplied: BlendSource = GL_ONE, BlendDest = GL_ONE_MINUS_SRC_ALPHA; break;
    case BlendErase: BlendSource = GL_ZERO, BlendDest = GL_ONE_MINUS_SRC_ALPHA; break;
    // An unknown mode leaves the pair the constructor or an earlier call set.
    default: break;  // other modes keep the pair
  }
}

void TarnGraphicGL::SetTint(float red, float green, float blue, float alpha) {
  // Only an exact all-ones call turns the tint off. The stored tint values stay, but
  // BindBlendedWithTint then uses white.
  if (red == 1 && green == 1 && blue == 1 && alpha == 1) {
    TintOn = false;
    return;
  }
  // Above 1 first, then below 0; a NaN passes both tests unchanged.
  auto clamp = [](float v) {
    if (v > 1) v = 1;
    if (v < 0) v = 0;
    return v;
  };
  TintRed = clamp(red);
  TintGreen = clamp(green);
  TintBlue = clamp(blue);
  TintAlpha = clamp(alpha);
  TintOn = true;
}

// The key takes effect only on the next load, CreateFromPixels or back-buffer capture, not on the
// current texture.
void TarnGraphicGL::SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  TransparentOn = enable;
  TransparentRed = red;
  TransparentGreen = green;
  TransparentBlue = blue;
}

bool TarnGraphicGL::CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height,
                                     bool highQuality) {
  if (!pixels || width <= 0 || height <= 0) return false;
  if (TransparentOn) {
    // Red sits in the lowest byte, so red 255, green 0, blue 255 gives 0xFF00FF. Matching pixels
    // become 0 (transparent black) in the caller's own buffer, with alpha ignored in the compare.
    const std::uint32_t key = TransparentRed + 256u * TransparentGreen + 65536u * TransparentBlue;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    for (std::size_t i = 0; i < count; ++i)
      if ((pixels[i] & 0xFFFFFFu) == key) pixels[i] = 0;
  }
  // Only the pointer is kept. RefreshFromPixels reads it again, so the buffer must stay alive and
  // keep this size.
  CallerPixels = pixels;
  glLoadIdentity();
  glFlush();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // There is no power-of-two padding here, so s and t run from 0 to 1 across exactly the picture.
  PictureWidth = TextureWidth = static_cast<float>(width);
  PictureHeight = TextureHeight = static_cast<float>(height);
  if (TextureName != 0) glDeleteTextures(1, &TextureName);
  glLoadIdentity();
  glGenTextures(1, &TextureName);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, TextureName);
  // Recorded so that SetSmoothing's BindTexture call does not bind again.
  BoundTexture = static_cast<std::int32_t>(TextureName);
  glTexImage2D(GL_TEXTURE_2D, 0, highQuality ? GL_RGBA8 : GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels);
  SetSmoothing(false);
  // This always clamps, whatever RepeatWrap holds, unlike LoadImageFile.
  ApplyWrap(false);
  return true;
}

void TarnGraphicGL::RefreshFromPixels() {
  if (!CallerPixels) return;
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  BindTexture();
  // Re-uploads the whole picture from the kept buffer into the existing texture, without a new
  // name or size.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(PictureWidth), static_cast<GLsizei>(PictureHeight),
                  GL_RGBA, GL_UNSIGNED_BYTE, CallerPixels);
}
