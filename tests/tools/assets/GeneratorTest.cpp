// The generator gives the same bytes on every run, and fails cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/assets/DataFiles.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

const char* const kFiles[] = {"panel.tga", "sprites.tga", "background1.tga", "background2.tga",
                              "down.ogg",  "break.ogg",   "wall.ogg",        "gameover.ogg"};

class Generator : public ::testing::Test {
 protected:
  // The generator's exit code; it is stopped, and the test fails, when it has
  // not ended within RunSeconds.
  static int Run(const std::string& arguments) {
    constexpr int RunSeconds = 60;
    std::string command = "timeout " + std::to_string(RunSeconds) + " '" + TUMBLEWALL_ASSETGEN + "' " + arguments +
                          " 2>/dev/null";
    int status = std::system(command.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 124) ADD_FAILURE() << "the generator did not end within " << RunSeconds << " s: " << arguments;
    return code;
  }
  static std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

  testsupport::TempFolder folder_{"assetgen"};
};

TEST_F(Generator, GivesTheSameBytesAsTheBuildEveryTime) {
  for (const char* run : {"a", "b"}) {
    fs::path out = folder_ / run / "data";
    ASSERT_EQ(Run(Quote(out) + " " + Quote(TARN_DEJAVU_DIR)), 0);
    for (const char* name : kFiles) {
      SCOPED_TRACE(name);
      std::vector<std::uint8_t> made = ReadBytes((out / name).string());
      ASSERT_FALSE(made.empty());
      EXPECT_TRUE(made == ReadBytes(DataPath(name)));
    }
  }
  // Nothing else is written.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "a" / "data"), fs::directory_iterator()), 8);
}

TEST_F(Generator, FailsCleanlyOnBadArguments) {
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run(Quote(folder_)), 2);
  // No fonts there.
  EXPECT_EQ(Run(Quote(folder_ / "out") + " " + Quote(folder_)), 1);
  // A data folder that cannot be made: a file stands in its way.
  fs::path blocker = folder_ / "file";
  { std::ofstream(blocker.string()) << "x"; }
  EXPECT_EQ(Run(Quote(blocker / "data") + " " + Quote(TARN_DEJAVU_DIR)), 1);
}

}  // namespace
