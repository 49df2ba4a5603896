// WinMain over the simulated platform: set-up, the frame loop and teardown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/Tarn.h"
#include "game/Game.h"
#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

namespace fs = std::filesystem;

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    PlatformTest::ResetSound();
    PlatformTest::UseHeadlessWindows(true);
    PlatformTest::UseManualSoundOutput(true);
    PlatformTest::CaptureMessageBoxes(true);
    folder = fs::temp_directory_path() / ("tumblewall-entry-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    PlatformTest::SetModuleFileName((folder / "tumblewall").string());
    ProgramFolder[0] = '\0';
  }
  void TearDown() override {
    fs::remove_all(folder);
    PlatformTest::ResetSound();
    PlatformTest::ResetSystem();
    ProgramFolder[0] = '\0';
  }

  static int RunGame() {
    char commandLine[] = "";
    return WinMain(nullptr, nullptr, commandLine, SW_SHOWDEFAULT);
  }

  fs::path folder;
};

TEST_F(EntryTest, WithoutAWindowTheGameSaysSoAndEndsWithAFailure) {
  PlatformTest::FailWindowCreation(true);
  EXPECT_EQ(RunGame(), 1);
  bool told = false;
  for (const PlatformTest::MessageBoxRecord& box : PlatformTest::MessageBoxes())
    told |= box.caption == "Tumblewall" && box.text.find("could not open its window") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_EQ(GameWindow, nullptr);
  EXPECT_EQ(DownSound, nullptr);
  EXPECT_EQ(PlatformTest::LiveSoundDevices(), 0);
  EXPECT_FALSE(fs::exists(folder / "scores.raw")) << "no run was played";
}

}  // namespace
