// WinMain over the simulated platform: set-up, the frame loop and teardown,
// with headless windows, the recording GL driver and a pulled sound output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "game/Game.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Stands in for a sound's one voice and notes, when the sound lets it go at
// teardown, what the teardown has done by then.
class VoiceWatch : public IDirectSoundBuffer {
 public:
  VoiceWatch(IDirectSoundBuffer* voice, std::string name, std::function<std::string()> state,
             std::vector<std::string>& notes)
      : voice_(voice), name_(std::move(name)), state_(std::move(state)), notes_(notes) {}

  HRESULT QueryInterface(REFIID riid, void** object) override { return voice_->QueryInterface(riid, object); }
  ULONG AddRef() override { return voice_->AddRef(); }
  ULONG Release() override {
    notes_.push_back(name_ + ": " + state_());
    return voice_->Release();
  }
  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override { return voice_->GetCurrentPosition(play, write); }
  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    return voice_->GetFormat(format, size, written);
  }
  HRESULT GetVolume(LPLONG volume) override { return voice_->GetVolume(volume); }
  HRESULT GetPan(LPLONG pan) override { return voice_->GetPan(pan); }
  HRESULT GetFrequency(LPDWORD frequency) override { return voice_->GetFrequency(frequency); }
  HRESULT GetStatus(LPDWORD status) override { return voice_->GetStatus(status); }
  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
               DWORD flags) override {
    return voice_->Lock(offset, bytes, part1, bytes1, part2, bytes2, flags);
  }
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override { return voice_->Play(reserved, priority, flags); }
  HRESULT SetCurrentPosition(DWORD position) override { return voice_->SetCurrentPosition(position); }
  HRESULT SetVolume(LONG volume) override { return voice_->SetVolume(volume); }
  HRESULT SetPan(LONG pan) override { return voice_->SetPan(pan); }
  HRESULT SetFrequency(DWORD frequency) override { return voice_->SetFrequency(frequency); }
  HRESULT Stop() override { return voice_->Stop(); }
  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
    return voice_->Unlock(part1, bytes1, part2, bytes2);
  }
  HRESULT Restore() override { return voice_->Restore(); }

 private:
  IDirectSoundBuffer* voice_;
  std::string name_;
  std::function<std::string()> state_;
  std::vector<std::string>& notes_;
};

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
    PlatformTest::SetModuleFileName((folder / "tumblewall").string());
    ProgramFolder[0] = '\0';
  }
  void TearDown() override {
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

  // Runs the game with a player at it: `step` runs inside every message take
  // (one a frame, in the frame's present) with the number of that frame, and
  // the close box is clicked once it returns false. WinMain's result.
  static int PlayGame(const std::function<bool(int frame)>& step) {
    auto playing = std::make_shared<bool>(true);
    int frame = 0;
    std::function<void()> next;
    next = [&, playing] {
      if (!*playing) return;
      PlatformTest::ClearGLCalls();
      if (step(++frame))
        PlatformTest::AfterMessageTakes(1, [playing, &next] {
          if (*playing) next();
        });
      else
        PlatformTest::RequestClose(GetForegroundWindow());
    };
    PlatformTest::AfterMessageTakes(1, next);
    const int result = RunGame();
    *playing = false;
    return result;
  }
  // The mouse where the paddle meets the falling ball, a little off the
  // paddle's middle (by `offset`, -20 to 20) so that the ball goes on across
  // the wall.
  static void FollowBall(int offset) {
    POINT origin{0, 0};
    ClientToScreen(GameWindow->NativeHandle(), &origin);
    PlatformTest::MoveCursor(origin.x + static_cast<int>(BallX) + 8 - 37 + offset, origin.y + 300);
  }
  static void Tap(int virtualKey) {
    if (virtualKey == VK_LBUTTON) {
      PlatformTest::PressButton(VK_LBUTTON);
      PlatformTest::ReleaseButton(VK_LBUTTON);
    } else {
      PlatformTest::PressKey(virtualKey);
      PlatformTest::ReleaseKey(virtualKey);
    }
  }
  static bool BrickInRow(int row) {
    for (const BrickCell& cell : BrickGrid[row])
      if (cell.On) return true;
    return false;
  }

  testsupport::TempFolder folder{"tumblewall-entry"};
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
  // What the teardown has done when each sound gives its voice back.
  const auto teardownState = [this] {
    return std::string(ScoreFile() == Record(42, 4) ? "scores written" : "scores not written") + ", " +
           (TarnSound::Device ? "device held, " : "device released, ") +
           std::to_string(PlatformTest::GLLiveTextures()) + " textures, window " + (GameWindow ? "kept" : "gone");
  };
  std::vector<std::string> notes;
  std::vector<std::unique_ptr<VoiceWatch>> watches;
  std::vector<double> textures;  // sprite sheet, panel, background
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
    const std::pair<TarnSound*, const char*> sounds[] = {
        {DownSound, "down"}, {BreakSound, "break"}, {WallSound, "wall"}, {GameOverSound, "game over"}};
    for (const auto& [sound, name] : sounds) {
      watches.push_back(std::make_unique<VoiceWatch>(sound->Voices[0], name, teardownState, notes));
      sound->Voices[0] = watches.back().get();
    }
    for (TarnGraphic* picture : {SpriteSheet, PanelPicture, BackgroundPicture})
      textures.push_back(static_cast<TarnGraphicGL*>(picture)->TextureName);
  });
  CloseInFrame(5);
  EXPECT_EQ(RunGame(), 0);
  EXPECT_TRUE(checked);
  // Teardown: the scores written, the sounds from the last made to the first
  // (the last one releasing the device), then the pictures, then the window.
  const std::vector<std::string> expectedNotes = {
      "game over: scores written, device held, 3 textures, window kept",
      "wall: scores written, device held, 3 textures, window kept",
      "break: scores written, device held, 3 textures, window kept",
      "down: scores written, device held, 3 textures, window kept",
  };
  EXPECT_EQ(notes, expectedNotes);
  std::vector<std::string> calls = PlatformTest::GLCallNames();
  std::vector<double> deleted;
  for (const PlatformTest::GLCall& call : PlatformTest::GLCalls())
    if (call.name == "glDeleteTextures") deleted.insert(deleted.end(), call.args.begin() + 1, call.args.end());
  EXPECT_EQ(deleted, textures);
  const auto lastDelete = std::find(calls.rbegin(), calls.rend(), "glDeleteTextures");
  const auto contextDeleted = std::find(calls.rbegin(), calls.rend(), "wglDeleteContext");
  EXPECT_TRUE(contextDeleted != calls.rend() && contextDeleted < lastDelete) << "the window goes last";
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
  // The two backgrounds told apart by their widths: the panel stands in for
  // the first.
  fs::create_directories(folder / "data");
  fs::copy_file(fs::path(TUMBLEWALL_DATA_FOLDER) / "panel.tga", folder / "data" / "background1.tga");
  fs::copy_file(fs::path(TUMBLEWALL_DATA_FOLDER) / "background2.tga", folder / "data" / "background2.tga");
  struct SeedCase {
    std::uint32_t seed;
    int ballStyle;  // what the seed gives, so that both backgrounds are taken
    float backgroundWidth;
  };
  const SeedCase cases[] = {{123456789, 0, 640}, {987654321, 57, 480}};
  for (const SeedCase& c : cases) {
    // A clock standing still gives the seed the game takes from it.
    PlatformTest::SimulateClock(true);
    PlatformTest::SetClockStep(0);
    PlatformTest::SetCounterTicks(c.seed * std::int64_t{10000});
    std::srand(c.seed);
    const int color = std::rand() % 4;
    const int ballStyle = std::rand() % 2 == 0 ? 57 : 0;
    ASSERT_EQ(ballStyle, c.ballStyle) << c.seed;
    int styles[5];
    for (int& style : styles) style = std::rand() % 9;
    const float step = static_cast<float>(std::rand() % 100 - 50) / 20;
    bool checked = false;
    PlatformTest::AfterKeyPolls(1, [&] {
      checked = true;
      EXPECT_EQ(BrickColor, color);
      EXPECT_EQ(BallStyle, ballStyle);
      EXPECT_EQ(BackgroundPicture->Width(), c.backgroundWidth) << "ball style " << ballStyle;
      EXPECT_EQ(BallDX, step);
      // The first frame has slid the wall up one row: rows 0..3 hold pushes 4..1.
      for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(BrickGrid[r][0].SrcY1, 15 * styles[3 - r]) << "row " << r;
        EXPECT_EQ(BrickGrid[r][11].SrcX1, 40 * color) << "row " << r;
      }
    });
    CloseInFrame(1);
    EXPECT_EQ(RunGame(), 0);
    EXPECT_TRUE(checked) << c.seed;
  }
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

// ---- Presses and the end of a game ------------------------------------------------

TEST_F(EntryTest, AClickDuringPlayLeavesTheGameOverScreenOfAWallThatReachesTheBottomRow) {
  // A player who keeps the ball in play until the wall comes down to the last
  // row, which ends the game without a sound; a click made early in that game
  // is long gone by then.
  CopyData();
  enum class Phase { Starting, Playing, Over } phase = Phase::Starting;
  int started = -1, clicked = -1, over = -1;
  bool bottomReached = false, stayed = false, silent = false;
  float overlay = 0;
  std::int32_t interval = 0;
  std::string failure;
  const int result = PlayGame([&](int frame) {
    switch (phase) {
      case Phase::Starting:
        // A quick click on the game-over screen starts the game.
        if (frame == 3) Tap(VK_LBUTTON);
        if (frame > 3 && !GameOver) {
          phase = Phase::Playing;
          started = frame;
          interval = RowInterval;
        }
        return frame < 60;
      case Phase::Playing:
        if (frame == started + 100) {
          Tap(VK_LBUTTON);
          clicked = frame;
        }
        if (GameOverSound->IsPlaying()) {
          failure = "the player lost the ball in frame " + std::to_string(frame);
          return false;
        }
        if (RowInterval > interval) {
          failure = "a new wall came in frame " + std::to_string(frame) + " without a game-over screen";
          return false;
        }
        interval = RowInterval;
        if (GameOver) {
          phase = Phase::Over;
          over = frame;
          // The game-over frame has slid the wall up one row already.
          bottomReached = BrickInRow(ScreenRows - 2);
          return true;
        }
        FollowBall((frame / 300 % 5 - 2) * 10);
        return frame < started + 40000;
      case Phase::Over:
        if (!GameOver) {
          failure = "a new game began " + std::to_string(frame - over) + " frames after the game-over screen came";
          return false;
        }
        if (frame < over + 300) return true;
        stayed = true;
        overlay = OverlayAlpha;
        silent = !GameOverSound->IsPlaying();
        return false;
    }
    return false;
  });
  EXPECT_EQ(result, 0);
  ASSERT_NE(started, -1) << "the click on the game-over screen started no game within 60 frames";
  ASSERT_NE(clicked, -1) << failure;
  ASSERT_NE(over, -1) << (failure.empty() ? "the wall did not reach the last row within 40000 frames of play"
                                          : failure);
  EXPECT_TRUE(failure.empty()) << failure;
  EXPECT_GT(over - clicked, 5000) << "frames from the click to the end of the game";
  EXPECT_TRUE(stayed) << "the game-over screen stayed 300 frames";
  EXPECT_EQ(overlay, 1);
  EXPECT_TRUE(silent) << "the wall ended the game, not the ball";
  EXPECT_TRUE(bottomReached) << "the wall came down to the last row";
}

TEST_F(EntryTest, AQuickClickThatBringsTheWindowBackStartsAGame) {
  // On the game-over screen another program takes the foreground, and the game
  // waits; a quick click on its window brings it back while it waits.
  CopyData();
  int backAt = -1, started = -1;
  const int result = PlayGame([&](int frame) {
    if (frame == 5) {
      HWND game = GetForegroundWindow();
      PlatformTest::SetForeground(nullptr);
      PlatformTest::AtNextWait([game] {
        Tap(VK_LBUTTON);
        PlatformTest::SetForeground(game);
      });
    }
    if (frame > 5 && backAt < 0 && GetForegroundWindow() == GameWindow->NativeHandle()) backAt = frame;
    if (backAt > 0 && started < 0 && !GameOver) started = frame;
    return frame < 30;
  });
  EXPECT_EQ(result, 0);
  ASSERT_NE(backAt, -1) << "the window came back";
  EXPECT_EQ(PlatformTest::Waits(), 1);
  // The first frame after the wait ends with the first take that finds the
  // window back: that frame read the click.
  EXPECT_EQ(started, backAt) << "the click started a game in the first frame after the wait";
}

// A game ended in a chosen frame, and one quick press at a moment around it:
// the press acts only where the game reads that key in the frame the press
// came in (or, for a key the frame has read already, in the next).
TEST_F(EntryTest, APressActsOnlyInTheFrameItCameIn) {
  CopyData();
  enum class Moment {
    LongBefore,      // 100 frames before the game ends
    LastFrameOfPlay, // in the last frame of play, before its message take
    EndingFrame,     // in the frame that ends the game, before it reads the keys
    FrameAfter,      // in the frame after that, once it has read them
    DuringTheSound,  // while the game-over sound plays, which then ends
    AfterTheSound,   // once the game-over sound has ended
    HeldAcross,      // held from before the end until 30 frames after it
  };
  enum class Outcome { StaysOver, Restarts, Quits };
  struct Case {
    const char* name;
    int virtualKey;
    Moment moment;
    bool wall;  // the wall ends the game, with no sound; else the ball is lost
    Outcome expected;
  } cases[] = {
      {"ESC long before the ball is lost", VK_ESCAPE, Moment::LongBefore, false, Outcome::StaysOver},
      {"ESC in the last frame of play", VK_ESCAPE, Moment::LastFrameOfPlay, false, Outcome::StaysOver},
      {"ESC in the frame the ball is lost", VK_ESCAPE, Moment::EndingFrame, false, Outcome::Quits},
      {"ESC in the frame after", VK_ESCAPE, Moment::FrameAfter, false, Outcome::Quits},
      {"ESC during the game-over sound", VK_ESCAPE, Moment::DuringTheSound, false, Outcome::Quits},
      {"a click long before the wall ends the game", VK_LBUTTON, Moment::LongBefore, true, Outcome::StaysOver},
      {"a click in the last frame of play", VK_LBUTTON, Moment::LastFrameOfPlay, true, Outcome::StaysOver},
      {"a click in the frame the wall ends the game", VK_LBUTTON, Moment::EndingFrame, true, Outcome::Restarts},
      {"a click in the frame after", VK_LBUTTON, Moment::FrameAfter, true, Outcome::Restarts},
      {"the button held across the end", VK_LBUTTON, Moment::HeldAcross, true, Outcome::Restarts},
      {"SPACE long before the wall ends the game", VK_SPACE, Moment::LongBefore, true, Outcome::StaysOver},
      {"SPACE in the last frame of play", VK_SPACE, Moment::LastFrameOfPlay, true, Outcome::StaysOver},
      {"SPACE in the frame the wall ends the game", VK_SPACE, Moment::EndingFrame, true, Outcome::Restarts},
      {"a click long before the ball is lost", VK_LBUTTON, Moment::LongBefore, false, Outcome::StaysOver},
      {"a click during the game-over sound", VK_LBUTTON, Moment::DuringTheSound, false, Outcome::StaysOver},
      {"SPACE during the game-over sound", VK_SPACE, Moment::DuringTheSound, false, Outcome::StaysOver},
      {"a click after the game-over sound", VK_LBUTTON, Moment::AfterTheSound, false, Outcome::Restarts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int started = -1, last = 0;
    bool ended = false;
    const auto finishSound = [] {
      PlatformTest::PullSoundFrames(44100 * 10);
      EXPECT_FALSE(GameOverSound->IsPlaying()) << "the game-over sound played to its end";
    };
    const int result = PlayGame([&](int frame) {
      last = frame;
      if (started < 0) {
        if (frame == 3) Tap(VK_LBUTTON);
        if (frame > 3 && !GameOver) started = frame;
        return frame < 60;
      }
      // The game ends in the frame after this one's take.
      const int end = started + 150;
      if (frame < end) FollowBall(0);
      switch (c.moment) {
        case Moment::LongBefore:
          if (frame == end - 100) Tap(c.virtualKey);
          break;
        case Moment::LastFrameOfPlay:
          if (frame == end) Tap(c.virtualKey);
          break;
        case Moment::EndingFrame:
          if (frame == end) PlatformTest::AfterKeyPolls(1, [key = c.virtualKey] { Tap(key); });
          break;
        case Moment::FrameAfter:
          if (frame == end + 1) Tap(c.virtualKey);
          break;
        case Moment::DuringTheSound:
          if (frame == end + 5) {
            EXPECT_TRUE(GameOverSound->IsPlaying());
            Tap(c.virtualKey);
          }
          if (frame == end + 10) finishSound();
          break;
        case Moment::AfterTheSound:
          if (frame == end + 5) finishSound();
          if (frame == end + 10) Tap(c.virtualKey);
          break;
        case Moment::HeldAcross:
          if (frame == end - 10) PlatformTest::PressButton(c.virtualKey);
          if (frame == end + 30) PlatformTest::ReleaseButton(c.virtualKey);
          break;
      }
      if (frame == end) {
        EXPECT_FALSE(GameOver) << "still in play";
        if (c.wall) {
          BrickGrid[ScreenRows - 1][0] = BrickGrid[0][0];
          BrickGrid[ScreenRows - 1][0].On = true;
        } else {
          BallX = 100;
          BallY = 449;
          BallDX = 0;
          BallDY = 2;
        }
      }
      if (frame == end + 1) {
        EXPECT_EQ(GameOverSound->IsPlaying(), !c.wall) << "the game ended in the frame after";
        ended = true;
      }
      return frame < end + 60;
    });
    EXPECT_EQ(result, 0);
    ASSERT_NE(started, -1) << "the click on the game-over screen started no game within 60 frames";
    ASSERT_TRUE(ended) << "the game ended before it was made to, in frame " << last << " (started " << started << ")";
    const Outcome outcome = last < started + 150 + 60 ? Outcome::Quits
                            : GameOver                ? Outcome::StaysOver
                                                      : Outcome::Restarts;
    const char* const names[] = {"the game-over screen stays", "a new game starts", "the program ends"};
    EXPECT_EQ(names[static_cast<int>(outcome)], std::string(names[static_cast<int>(c.expected)]))
        << "last frame " << last;
  }
}

}  // namespace
