// The game finds every data file under the names it asks for, beside its
// executable, through the engine's own path and picture loading.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine/PictureFile.h"
#include "engine/Services.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "tools/assets/DataFiles.h"

namespace {

class GameFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::path game = std::filesystem::path(TUMBLEWALL_DATA_DIR).parent_path();
    PlatformTest::SetModuleFileName((game / "tumblewall").string());
    InitProgramFolder();
  }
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
    EXPECT_EQ(std::memcmp(magic, "OggS", 4), 0);
    std::fclose(file);
  }
}

}  // namespace
