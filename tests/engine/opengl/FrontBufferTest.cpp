// CaptureFrontBuffer on the real driver. Run with softpipe, whose front-buffer
// reads give what was presented (llvmpipe reads them as black).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"

namespace {

TEST(FrontBufferTest, CaptureCopiesTheFramePresentedLast) {
  PlatformTest::SetSwapPacing(false);
  std::unique_ptr<TarnWindow> window(NewWindow(RendererOpenGL, false));
  ASSERT_TRUE(window->OpenWindow(320, 240, -1, true, "Tarn front buffer"));
  window->SetBackgroundColor(1, 0.5f, 0, 1);
  window->SetView(0, 0, 0, 1, true);
  window->PresentFrame(false, true);
  // The back buffer now holds something else.
  window->SetBackgroundColor(0, 0, 1, 1);
  window->SetView(0, 0, 0, 1, true);

  TarnGraphicGL picture;
  picture.SetTransparentColor(true, 255, 128, 0);  // ignored by the front capture
  ASSERT_TRUE(picture.CaptureFrontBuffer());
  EXPECT_EQ(picture.Width(), 320);
  EXPECT_EQ(picture.TextureWidth, 512);
  std::vector<std::uint8_t> texels(512 * 512 * 4);
  glBindTexture(GL_TEXTURE_2D, picture.TextureName);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  GLint format = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ(format, static_cast<GLint>(GL_RGB));  // no alpha
  for (std::size_t at : {std::size_t{0}, std::size_t{(239 * 512 + 319) * 4}}) {
    EXPECT_EQ(texels[at], 255);
    EXPECT_NEAR(texels[at + 1], 128, 1);
    EXPECT_EQ(texels[at + 2], 0);
    EXPECT_EQ(texels[at + 3], 255);
  }
  PlatformTest::ResetGL();
}

}  // namespace
