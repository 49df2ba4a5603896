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

}  // namespace
