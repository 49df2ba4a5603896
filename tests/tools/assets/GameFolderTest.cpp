// The game finds every data file under the names it asks for, beside its
// executable, through the engine's own path and picture loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/PictureFile.h"
#include "engine/sound/TarnSound.h"
#include "engine/Services.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "tools/assets/DataFiles.h"

namespace {

class GameFolder : public ::testing::Test {
 protected:
  // Naming the module tumblewall beside the data folder makes InitProgramFolder take the data
  // folder's parent as the game folder, so ResolveProgramPath finds the data names there.
  void SetUp() override {
    std::filesystem::path game = std::filesystem::path(TUMBLEWALL_DATA_DIR).parent_path();
    PlatformTest::SetModuleFileName((game / "tumblewall").string());
    InitProgramFolder();
  }
  // Restores the real module file name so later tests see the actual executable.
  void TearDown() override { PlatformTest::UseRealModuleFileName(); }
};

TEST_F(GameFolder, PicturesLoadUnderTheGamesNames) {
  struct Case {
    const char* name;
    unsigned width, height;
  } const cases[] = {{"data\\panel.tga", 640, 480},
                     {"data\\sprites.tga", 320, 264},
                     {"data\\background1.tga", 480, 448},
                     {"data\\background2.tga", 480, 448}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[TarnPathLimit];
    // Names are given with backslashes, as the game asks for them.
    std::strcpy(name, ResolveProgramPath(c.name));
    std::unique_ptr<KitImage> image(TarnGLPictures::DecodePictureFile(name));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), c.width);
    EXPECT_EQ(image->Height(), c.height);
    EXPECT_EQ(image->ColorType(), KitColorTypeAlpha);
  }
}

TEST_F(GameFolder, SoundsOpenUnderTheGamesNames) {
  for (const char* name : {"data\\down.ogg", "data\\break.ogg", "data\\wall.ogg", "data\\gameover.ogg"}) {
    SCOPED_TRACE(name);
    std::FILE* file = OpenStream(ResolveProgramPath(name), "rb");
    ASSERT_NE(file, nullptr);
    char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, file), 4u);
    // OggS is the capture pattern that opens every Ogg page, so the file starts as an Ogg stream.
    EXPECT_EQ(std::memcmp(magic, "OggS", 4), 0);
    std::fclose(file);
  }
}

TEST_F(GameFolder, SoundsPlayThroughTheGamesLoaderForTheirLength) {
  // Reset on both ends so no sound of an earlier test is mixed in and none is left for a later
  // one.
  PlatformTest::ResetSound();
  PlatformTest::UseManualSoundOutput(true);
  // Loaded and played as the game does; the game-over phrase holds a restart
  // back for as long as it plays.
  struct Case {
    const char* name;
    int volume;
    double minSeconds, maxSeconds;
  } const cases[] = {{"data\\down.ogg", 100, 0.2, 0.5},
                     {"data\\break.ogg", 50, 0.12, 0.4},
                     {"data\\wall.ogg", 100, 0.05, 0.2},
                     {"data\\gameover.ogg", 100, 1.35, 1.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TarnSound sound;
    ASSERT_TRUE(sound.Load(ResolveProgramPath(c.name), 100, false, 1));
    sound.SetVolume(c.volume);
    ASSERT_NE(sound.Format, nullptr);
    EXPECT_EQ(sound.Format->nChannels, 1);
    EXPECT_EQ(sound.Format->nSamplesPerSec, 44100u);
    sound.Play();
    const int step = 441;  // 10 ms
    int frames = 0, peak = 0;
    // Output is pulled 441 frames at a time while the sound plays, capped at 3 seconds; a 1.5 s
    // sound stops after 150 pulls, 66150 frames.
    while (sound.IsPlaying() && frames < 3 * PlatformTest::SoundOutputRate) {
      std::vector<std::int16_t> mixed = PlatformTest::PullSoundFrames(step);
      for (std::int16_t v : mixed) peak = std::max(peak, std::abs(static_cast<int>(v)));
      frames += step;
    }
    // Length is counted in whole 10 ms steps, so it can run up to one step past the sound's end.
    double seconds = static_cast<double>(frames) / PlatformTest::SoundOutputRate;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    // A peak above 3000 of the 16-bit range shows the mix is audible rather than near silent.
    EXPECT_GT(peak, 3000);
  }
  PlatformTest::ResetSound();
}

}  // namespace
