// The generated pictures assembled into the game's screen by the game's own
// drawing, through the OpenGL back end on the real driver (Mesa under Xvfb).
// Each test leaves its screenshot in this test's build folder to be looked at,
// wherever the program is started from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "engine/sound/TarnSound.h"
#include "game/Game.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "tools/assets/DataFiles.h"

namespace {

struct Look {
  const char* background;
  std::int32_t ballStyle;
  std::int32_t brickColour;
  const char* screenshot;
};

class AssembledScreen : public ::testing::TestWithParam<Look> {
 protected:
  static void SetUpTestSuite() {
    PlatformTest::ResetSystem();
    PlatformTest::ResetGL();
    PlatformTest::SetSwapPacing(false);
    PlatformTest::ResetSound();
    PlatformTest::UseManualSoundOutput(true);
    std::string game = std::string(TUMBLEWALL_DATA_DIR) + "/../tumblewall";
    PlatformTest::SetModuleFileName(game);
    InitProgramFolder();
    GameWindow = NewWindow(RendererOpenGL, false);
    opened = GameWindow->OpenWindow(640, 480, -1, true, "Tumblewall");
    GameWindow->SetDrawnCursor(false);
    PanelPicture = Load("data\\panel.tga");
    SpriteSheet = Load("data\\sprites.tga");
    TarnSound** sounds[] = {&DownSound, &BreakSound, &WallSound, &GameOverSound};
    const char* names[] = {"data\\down.ogg", "data\\break.ogg", "data\\wall.ogg", "data\\gameover.ogg"};
    for (int i = 0; i < 4; ++i) {
      *sounds[i] = new TarnSound();
      (*sounds[i])->Load(ResolveProgramPath(names[i]), 100, false, 1);
    }
  }
  static void TearDownTestSuite() {
    for (TarnSound** sound : {&GameOverSound, &WallSound, &BreakSound, &DownSound}) {
      delete *sound;
      *sound = nullptr;
    }
    for (TarnGraphic** picture : {&SpriteSheet, &PanelPicture, &BackgroundPicture}) {
      delete *picture;
      *picture = nullptr;
    }
    delete GameWindow;
    GameWindow = nullptr;
    PlatformTest::ResetSound();
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
  }

  static TarnGraphic* Load(const char* name) {
    TarnGraphic* picture = NewPicture();
    picture->LoadImageFile(ResolveProgramPath(name), true, true);
    return picture;
  }

  // A wall of twelve rows, one style a row, with a few bricks already broken.
  static void BuildWall(std::int32_t colour) {
    BrickColor = colour;
    for (int r = 0; r < BrickRows; ++r)
      for (int c = 0; c < BrickColumns; ++c) {
        BrickCell& cell = BrickGrid[r][c];
        const int style = r % 9;
        cell.On = r < 12 && !(r >= 9 && c % 4 == 1);
        cell.SrcX1 = static_cast<std::int16_t>(40 * colour);
        cell.SrcY1 = static_cast<std::int16_t>(15 * style);
        cell.SrcX2 = static_cast<std::int16_t>(40 * colour + 41);
        cell.SrcY2 = static_cast<std::int16_t>(15 * style + 15);
      }
  }

  // One frame in the frame loop's order, up to the present: a game in play
  // with the overlay still fading out over it.
  static void DrawScreen() {
    GameWindow->SetBackgroundColor(1, 0, 1, 1);  // magenta shows wherever nothing is drawn
    GameWindow->SetView(0, 0, 0, 1, true);
    DrawFrame();
  }

  static bool opened;
};

bool AssembledScreen::opened = false;

struct Shot {
  std::unique_ptr<KitImage> image;
  KitPixel At(int x, int y) const { return image->PixelColor(x, static_cast<int>(image->Height()) - 1 - y, false); }
};

::testing::AssertionResult Near(const KitPixel& a, const KitPixel& b, int tolerance = 3) {
  if (std::abs(a.Red - b.Red) > tolerance || std::abs(a.Green - b.Green) > tolerance ||
      std::abs(a.Blue - b.Blue) > tolerance)
    return ::testing::AssertionFailure() << "(" << int(a.Red) << ", " << int(a.Green) << ", " << int(a.Blue)
                                         << ") is not (" << int(b.Red) << ", " << int(b.Green) << ", "
                                         << int(b.Blue) << ")";
  return ::testing::AssertionSuccess();
}

// What the screen shows where a sprite pixel is blended over another.
KitPixel Over(const KitPixel& top, const KitPixel& under) {
  auto mix = [&](int a, int b) { return static_cast<std::uint8_t>((a * top.Alpha + b * (255 - top.Alpha)) / 255); };
  return KitPixel{mix(top.Blue, under.Blue), mix(top.Green, under.Green), mix(top.Red, under.Red), 255};
}

TEST_P(AssembledScreen, ShowsEveryPieceWhereTheGameDrawsIt) {
  ASSERT_TRUE(opened);
  const Look& look = GetParam();
  delete BackgroundPicture;
  BackgroundPicture = Load(look.background);
  BallStyle = look.ballStyle;
  BuildWall(look.brickColour);
  GameOver = false;
  RowTimer = 300, RowInterval = 500;
  Score = 1230, BestScore = 456789;
  OverlayAlpha = 1.0f;  // drawn at 0.9 while fading out
  BallX = 300, BallY = 330, BallDX = 1, BallDY = -1;
  POINT origin{0, 0};
  ClientToScreen(GameWindow->NativeHandle(), &origin);
  PlatformTest::MoveCursor(origin.x + 200, origin.y + 300);
  DrawScreen();
  // Written under a name of this run's own and then put in place, so that runs
  // side by side never read each other's half-written file.
  const std::string kept = std::string(TARN_SCREENSHOT_DIR) + "/" + look.screenshot;
  const std::string written = kept + "." + std::to_string(getpid());
  ASSERT_TRUE(SpriteSheet->WriteScreenshot(written.c_str(), ScreenshotPNG, 0, 0));

  std::vector<std::uint8_t> bytes = ReadBytes(written);
  EXPECT_EQ(std::rename(written.c_str(), kept.c_str()), 0) << kept;
  Shot shot{std::make_unique<KitImage>(bytes.data(), bytes.size(), KitFormatPng)};
  ASSERT_EQ(shot.image->Width(), 640u);
  ASSERT_EQ(shot.image->Height(), 480u);

  // Nothing of the cleared frame shows: the panel and the background cover it all.
  int uncovered = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      KitPixel p = shot.At(x, y);
      uncovered += p.Red == 255 && p.Green == 0 && p.Blue == 255;
    }
  EXPECT_EQ(uncovered, 0);

  Picture panel("panel.tga"), sheet("sprites.tga");
  Picture background(look.background + 5);  // without "data\"
  // The frame, the background in a hole of the wall, and a brick's face.
  EXPECT_TRUE(Near(shot.At(600, 160), panel.At(600, 160)));
  EXPECT_TRUE(Near(shot.At(80, 390), background.At(60, 367)));
  EXPECT_TRUE(Near(shot.At(20 + 40 * 3 + 20, 20 + 15 * 2 + 7),
                   Over(sheet.At(40 * look.brickColour + 20, 15 * 2 + 7), background.At(140, 34))));
  // The brick of row 9 in column 1 is broken: the background shows there.
  EXPECT_TRUE(Near(shot.At(20 + 40 + 20, 20 + 15 * 9 + 7), background.At(40 + 20, 135 + 7 - 3)));
  // The ball moved one step to (301, 329); the paddle's body at x 200.
  EXPECT_TRUE(Near(shot.At(301 + 8, 329 + 7),
                   Over(sheet.At(205 + look.ballStyle + 8, 132 + 7), background.At(289, 313))));
  EXPECT_TRUE(Near(shot.At(200 + 37, 440 + 12), Over(sheet.At(165 + 37, 3 + 12), background.At(217, 429))));
  // The last digit of the score, "0", ends at x 635.
  for (int x = 622; x < 635; ++x)
    EXPECT_TRUE(Near(shot.At(x, 333 + 9), Over(sheet.At(10 + x - 622, 154 + 9), panel.At(x, 333 + 9)))) << x;
}

INSTANTIATE_TEST_SUITE_P(Looks, AssembledScreen,
                         ::testing::Values(Look{"data\\background1.tga", 0, 2, "assembled-screen-1.png"},
                                           Look{"data\\background2.tga", 57, 0, "assembled-screen-2.png"}),
                         [](const ::testing::TestParamInfo<Look>& param) {
                           return std::string("Background") + std::to_string(param.index + 1);
                         });

}  // namespace
