// WinMain over the simulated platform: set-up, the frame loop and teardown,
// with headless windows, the recording GL driver and a pulled sound output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "game/Game.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

namespace fs = std::filesystem;

int Presented() {
  int swaps = 0;
  for (const PlatformTest::GLCall& call : PlatformTest::GLCalls()) swaps += call.name == "SwapBuffers";
  return swaps;
}

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    PlatformTest::ResetSound();
    PlatformTest::ResetGL();
    PlatformTest::UseHeadlessWindows(true);
    PlatformTest::UseManualSoundOutput(true);
    PlatformTest::UseRecordingGL(true);
    PlatformTest::SetSwapPacing(false);
    PlatformTest::CaptureMessageBoxes(true);
    folder = fs::temp_directory_path() / ("tumblewall-entry-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    PlatformTest::SetModuleFileName((folder / "tumblewall").string());
    ProgramFolder[0] = '\0';
  }
  void TearDown() override {
    fs::remove_all(folder);
    PlatformTest::ResetGL();
    PlatformTest::ResetSound();
    PlatformTest::ResetSystem();
    ProgramFolder[0] = '\0';
  }

  static int RunGame() {
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  }
  // Every frame on the game-over screen, and during the overlay's fade-out,
  // polls ESC, SPACE and the left button once each.
  static constexpr int PollsPerFrame = 3;
  // The close box, clicked while the game polls in that frame.
  static void CloseInFrame(int frame) {
    PlatformTest::AfterKeyPolls(PollsPerFrame * frame, [] { PlatformTest::RequestClose(GetForegroundWindow()); });
  }

  void CopyData() { fs::copy(TUMBLEWALL_DATA_FOLDER, folder / "data", fs::copy_options::recursive); }
  std::vector<unsigned char> ScoreFile() const {
    std::ifstream in(folder / "scores.raw", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<unsigned char> Record(int best, int runs) {
    return {static_cast<unsigned char>(best), 0, 0, 0, static_cast<unsigned char>(runs), 0, 0, 0};
  }
  bool Told(const std::string& text) const {
    for (const PlatformTest::MessageBoxRecord& box : PlatformTest::MessageBoxes())
      if (box.text.find(text) != std::string::npos) return true;
    return false;
  }

  fs::path folder;
};

TEST_F(EntryTest, WithoutAWindowTheGameSaysSoAndEndsWithAFailure) {
  PlatformTest::FailWindowCreation(true);
  EXPECT_EQ(RunGame(), 1);
  EXPECT_TRUE(Told("could not open its window"));
  EXPECT_EQ(GameWindow, nullptr);
  EXPECT_EQ(DownSound, nullptr);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
  EXPECT_FALSE(fs::exists(folder / "scores.raw")) << "no run was played";
}

TEST_F(EntryTest, SetsUpFromTheDataFolderRunsUntilTheCloseBoxAndTearsDown) {
  CopyData();
  std::ofstream(folder / "scores.raw", std::ios::binary).write("\x2a\0\0\0\x03\0\0\0", 8);
  bool checked = false;
  PlatformTest::AfterKeyPolls(PollsPerFrame * 2, [&] {
    checked = true;
    EXPECT_EQ(BestScore, 42);
    ASSERT_NE(GameWindow, nullptr);
    EXPECT_EQ(GameWindow->Width(), 640);
    EXPECT_EQ(GameWindow->Height(), 480);
    char title[64] = {};
    GetWindowTextA(GameWindow->NativeHandle(), title, sizeof title);
    EXPECT_STREQ(title, "Tumblewall");
    EXPECT_EQ(PanelPicture->Width(), 640);
    EXPECT_EQ(PanelPicture->Height(), 480);
    EXPECT_GT(SpriteSheet->Width(), 0);
    EXPECT_GT(BackgroundPicture->Width(), 0);
    EXPECT_TRUE(BallStyle == 0 || BallStyle == 57);
    EXPECT_GE(BrickColor, 0);
    EXPECT_LE(BrickColor, 3);
    for (TarnSound* sound : {DownSound, BreakSound, WallSound, GameOverSound}) {
      ASSERT_NE(sound, nullptr);
      EXPECT_GT(sound->SampleBytes, 0);
    }
    EXPECT_EQ(BreakSound->Volume, 50);
    EXPECT_EQ(DownSound->Volume, 100);
    EXPECT_TRUE(DownSound->IsPlaying()) << "the first wall came in";
    EXPECT_TRUE(GameOver);
    EXPECT_EQ(Score, 0);
  });
  CloseInFrame(5);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(checked);
  // The frame of the close was finished and shown; the window's own first
  // present comes before the five.
  EXPECT_EQ(Presented(), 1 + 5);
  EXPECT_EQ(ScoreFile(), Record(42, 4));
  EXPECT_TRUE(PlatformTest::MessageBoxes().empty());
  EXPECT_EQ(GameWindow, nullptr);
  EXPECT_EQ(SpriteSheet, nullptr);
  EXPECT_EQ(GameOverSound, nullptr);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0) << "the last sound released the device";
  EXPECT_EQ(PlatformTest::LiveSoundBuffers(), 0);
  EXPECT_EQ(PlatformTest::GLLiveTextures(), 0);
}

TEST_F(EntryTest, RandomChoicesAtStartComeFromTheClockSeedInTheirOrder) {
  // A clock standing still gives the seed the game takes from it.
  PlatformTest::SimulateClock(true);
  PlatformTest::SetClockStep(0);
  PlatformTest::SetCounterTicks(123456789 * std::int64_t{10000});
  std::srand(123456789);
  const int color = std::rand() % 4;
  const int ballStyle = std::rand() % 2 == 0 ? 57 : 0;
  int styles[5];
  for (int& style : styles) style = std::rand() % 9;
  const float step = static_cast<float>(std::rand() % 100 - 50) / 20;
  bool checked = false;
  PlatformTest::AfterKeyPolls(1, [&] {
    checked = true;
    EXPECT_EQ(BrickColor, color);
    EXPECT_EQ(BallStyle, ballStyle);
    EXPECT_EQ(BallDX, step);
    // The first frame has slid the wall up one row: rows 0..3 hold pushes 4..1.
    for (int r = 0; r < 4; ++r) {
      EXPECT_EQ(BrickGrid[r][0].SrcY1, 15 * styles[3 - r]) << "row " << r;
      EXPECT_EQ(BrickGrid[r][11].SrcX1, 40 * color) << "row " << r;
    }
  });
  CloseInFrame(1);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(checked);
}

TEST_F(EntryTest, DeepFoldersFindTheDataAndWriteTheScoreFileWhole) {
  for (std::size_t length : {300u, 4000u}) {
    // Nested folders, each within the file system's name limit.
    fs::path deep = folder;
    while (deep.string().size() < length) {
      const std::size_t left = length - deep.string().size() - 1;
      deep /= std::string(std::min<std::size_t>(left > 0 ? left : 1, 200), 'd');
    }
    fs::create_directories(deep);
    fs::copy(TUMBLEWALL_DATA_FOLDER, deep / "data", fs::copy_options::recursive);
    PlatformTest::SetModuleFileName((deep / "tumblewall").string());
    ProgramFolder[0] = '\0';
    bool checked = false;
    PlatformTest::AfterKeyPolls(1, [&] {
      checked = true;
      EXPECT_EQ(PanelPicture->Width(), 640) << length;
      EXPECT_GT(SpriteSheet->Width(), 0) << length;
      EXPECT_GT(BackgroundPicture->Width(), 0) << length;
      for (TarnSound* sound : {DownSound, BreakSound, WallSound, GameOverSound}) EXPECT_GT(sound->SampleBytes, 0) << length;
    });
    CloseInFrame(1);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_TRUE(checked);
    std::ifstream in(deep / "scores.raw", std::ios::binary);
    EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}), Record(0, 1)) << length;
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(deep)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"data", "scores.raw"})) << length;
  }
}

TEST_F(EntryTest, WithNoDataTheGameStillRunsAndEndsNormally) {
  CloseInFrame(3);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_EQ(Presented(), 1 + 3);
  EXPECT_EQ(ScoreFile(), Record(0, 1));
}

TEST_F(EntryTest, EscapeOnTheGameOverScreenEndsTheProgram) {
  PlatformTest::AfterKeyPolls(PollsPerFrame * 3, [] { PlatformTest::PressKey(VK_ESCAPE); });
  EXPECT_EQ(RunGame(), 0);
  EXPECT_EQ(Presented(), 1 + 4) << "ESC is read from the next frame on";
  EXPECT_EQ(ScoreFile(), Record(0, 1));
}

TEST_F(EntryTest, ClosingInTheMiddleOfAGameWritesTheScores) {
  // A click in the third frame starts a game; the close comes two frames into it.
  PlatformTest::AfterKeyPolls(PollsPerFrame * 3, [] { PlatformTest::PressButton(VK_LBUTTON); });
  CloseInFrame(5);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_FALSE(GameOver) << "still in play";
  EXPECT_EQ(ScoreFile(), Record(0, 1));
}

TEST_F(EntryTest, AWindowWhoseGLSetUpFailedShowsItsBoxesThenRunsUntilClosed) {
  PlatformTest::FailCreateContext(true);
  CloseInFrame(2);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_FALSE(PlatformTest::MessageBoxes().empty());
  EXPECT_FALSE(Told("could not open its window"));
  EXPECT_EQ(ScoreFile(), Record(0, 1));
}

}  // namespace
