// The game's frame, made of the generated pictures, drawn through the OpenGL
// back end (Mesa) and through the Direct3D back end (the software device):
// the same pixels, but for what the two back ends are meant to do differently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "engine/direct3d/TarnWindowDX.h"
#include "game/Game.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"

namespace {

constexpr int W = 640, H = 480;

// The overlay (289 x 88 at (130, 150)): the Direct3D picture truncates the
// centre of a region of odd width when it turns one, so at angle 0 and zoom 1
// its overlay lands one pixel left of the OpenGL one.
constexpr int OverlayLeft = 129, OverlayRight = 420, OverlayTop = 150, OverlayBottom = 238;
// The row-timer bar ends at a fractional x (583.85 here, as it mostly does in
// play): the OpenGL picture truncates it to 583, the Direct3D picture fills
// the pixels whose centres lie left of it, so its bar has one more column.
constexpr int BarExtraColumn = 583, BarTop = 409, BarBottom = 424;

struct Frame {
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(W * H * 3);
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * W + x) * 3]; }
  std::uint8_t* at(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * W + x) * 3]; }
};

std::string Data(const char* name) { return std::string(TUMBLEWALL_DATA_DIR) + "/" + name; }

struct Pictures {
  std::unique_ptr<TarnGraphic> panel, sprites, background;
  void Load() {
    panel.reset(NewPicture());
    sprites.reset(NewPicture());
    background.reset(NewPicture());
    ASSERT_TRUE(panel->LoadImageFile(Data("panel.tga").c_str(), true, true));
    ASSERT_TRUE(sprites->LoadImageFile(Data("sprites.tga").c_str(), true, true));
    ASSERT_TRUE(background->LoadImageFile(Data("background1.tga").c_str(), true, true));
  }
};

// Back to front, as the game's frame loop builds it (ball style 0, brick colour 2).
void DrawGameFrame(Pictures& p, bool withOverlayOnly) {
  SpriteSheet = p.sprites.get();
  if (!withOverlayOnly) {
    p.background->BlendRegion(0, 0, p.background->Width(), p.background->Height(), 20, 23, false, false);
    for (int row = 0; row < 6; ++row)
      for (int column = 0; column < 12; ++column) {
        const int style = (row + column) % 9;
        p.sprites->BlendRegion(80, 15 * style, 121, 15 * style + 15, static_cast<std::int16_t>(20 + 40 * column),
                               static_cast<std::int16_t>(20 + 15 * row), false, false);
      }
    p.sprites->BlendRegion(205, 132, 222, 146, 200, 300, false, false);  // ball
    p.sprites->BlendRegion(165, 3, 239, 29, 150, 440, false, false);     // paddle
    p.panel->BlendRegion(0, 0, 640, 480, 0, 0, false, false);
    p.sprites->FillRectangle(549, 409, 549 + 85 * 0.41f, 424, 1, 0.8f, 0.8f, 0.5f);  // row timer
    DrawNumber(1234, 635, 333);
    DrawNumber(98765, 635, 259);
  }
  p.sprites->BlendRegionTransformed(0, 174, 289, 262, 130, 150, 0, 1, 0.5f, false, false);
  SpriteSheet = nullptr;
}

Frame DrawThroughOpenGL(bool overlayOnly) {
  Frame frame;
  std::unique_ptr<TarnWindow> window(NewWindow(RendererOpenGL, false));
  EXPECT_TRUE(window->OpenWindow(W, H, -1, true, "OpenGL frame"));
  window->SetBackgroundColor(0, 0, 0, 1);
  window->SetView(0, 0, 0, 1, true);
  {
    Pictures p;
    p.Load();
    DrawGameFrame(p, overlayOnly);
    std::vector<std::uint8_t> rgba(W * H * 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < H; ++y)  // OpenGL rows count from the bottom
      for (int x = 0; x < W; ++x)
        std::memcpy(frame.at(x, H - 1 - y), &rgba[(static_cast<std::size_t>(y) * W + x) * 4], 3);
  }
  return frame;
}

Frame DrawThroughDirect3D(bool overlayOnly) {
  Frame frame;
  std::unique_ptr<TarnWindow> window(NewWindow(RendererDirectX, false));
  EXPECT_TRUE(window->OpenWindow(W, H, -1, true, "Direct3D frame"));
  window->PresentFrame(false, true);  // into the first frame's scene
  window->SetBackgroundColor(0, 0, 0, 1);
  window->SetView(0, 0, 0, 1, true);
  {
    Pictures p;
    p.Load();
    DrawGameFrame(p, overlayOnly);
    IDirectDrawSurface7* back = static_cast<TarnWindowDX*>(window.get())->BackBuffer;
    DDSURFACEDESC2 desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = 124;
    EXPECT_TRUE(SUCCEEDED(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr)));
    EXPECT_EQ(desc.ddpfPixelFormat.dwRGBBitCount, 32u);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const std::uint8_t* p32 = static_cast<const std::uint8_t*>(desc.lpSurface) + y * desc.lPitch + x * 4;
        std::uint8_t* out = frame.at(x, y);
        out[0] = p32[2], out[1] = p32[1], out[2] = p32[0];
      }
    back->Unlock(nullptr);
  }
  return frame;
}

struct Area {
  int x1, y1, x2, y2;
  bool Holds(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
};

// Pixels of a and b (b shifted by dx) inside the area and outside every
// excluded one that differ by more than 2 in a channel.
int CountDifferences(const Frame& a, const Frame& b, Area area, std::vector<Area> excluded, int dx,
                     bool report = true) {
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      bool skip = !area.Holds(x, y) || x + dx < 0 || x + dx >= W;
      for (const Area& e : excluded) skip |= e.Holds(x, y);
      if (skip) continue;
      const std::uint8_t *p = a.at(x, y), *q = b.at(x + dx, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - q[c]) > 2) {
          if (++differing <= 5 && report)
            ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": " << int(p[c]) << " vs "
                          << int(q[c]);
          break;
        }
    }
  return differing;
}

TEST(BackEndsFrameTest, BothBackEndsDrawTheGamesFrameAlike) {
  PlatformTest::ResetSystem();
  PlatformTest::CaptureMessageBoxes(true);
  PlatformTest::SetSwapPacing(false);
  PlatformTest::SetRetrace(false);
  const Frame gl = DrawThroughOpenGL(false);
  const Frame dx = DrawThroughDirect3D(false);
  const Area whole{0, 0, W, H};
  const Area overlay{OverlayLeft, OverlayTop, OverlayRight, OverlayBottom};
  const Area barColumn{BarExtraColumn, BarTop, BarExtraColumn + 1, BarBottom};
  // Everything alike but the overlay's rectangle and the bar's extra column.
  EXPECT_EQ(CountDifferences(gl, dx, whole, {overlay, barColumn}, 0), 0);
  // That column is the bar's in the Direct3D frame only.
  EXPECT_EQ(CountDifferences(gl, dx, barColumn, {}, 0, false), BarBottom - BarTop);
  // The overlay itself, alone on black: alike once its shift is allowed for.
  const Frame glOverlay = DrawThroughOpenGL(true);
  const Frame dxOverlay = DrawThroughDirect3D(true);
  EXPECT_EQ(CountDifferences(glOverlay, dxOverlay, whole, {}, -1), 0);
  // The shift is real: unshifted, the overlays differ.
  EXPECT_GT(CountDifferences(glOverlay, dxOverlay, whole, {}, 0, false), 1000);
  // And the frames are not trivially black.
  int lit = 0;
  for (std::uint8_t v : dx.rgb) lit += v > 16;
  EXPECT_GT(lit, W * H);
  const std::uint8_t* centre = glOverlay.at(130 + 144, 150 + 44);
  EXPECT_GT(centre[0] + centre[1] + centre[2], 0);
  PlatformTest::ResetSystem();
}

}  // namespace
