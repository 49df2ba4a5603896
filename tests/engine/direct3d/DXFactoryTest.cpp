#include <gtest/gtest.h>

#include <memory>

#include "engine/Tarn.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "engine/direct3d/TarnWindowDX.h"

namespace {

TEST(DXFactoryTest, RendererZeroBuildsTheDirect3DClasses) {
  // Before any window the renderer type is 0, so pictures are Direct3D ones.
  std::unique_ptr<TarnGraphic> early(NewPicture());
  EXPECT_NE(dynamic_cast<TarnGraphicDX*>(early.get()), nullptr);
  std::unique_ptr<TarnWindow> window(NewWindow(RendererDirectX, true));
  ASSERT_NE(dynamic_cast<TarnWindowDX*>(window.get()), nullptr);
  EXPECT_EQ(window->NativeHandle(), nullptr);  // not opened
  std::unique_ptr<TarnGraphic> picture(NewPicture());
  EXPECT_NE(dynamic_cast<TarnGraphicDX*>(picture.get()), nullptr);
  EXPECT_EQ(picture->Width(), 0.0f);
}

}  // namespace
