#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Testing.h"
#include "platform/Win32.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("tarn-files-" + std::to_string(getpid()));
    fs::create_directories(root / "Data" / "Sub");
    std::ofstream(root / "Data" / "Sub" / "Panel.TGA") << "panel";
  }
  void TearDown() override {
    fs::remove_all(root);
    PlatformTest::ResetSystem();
  }
  std::string Windows(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  std::string ReadAll(FILE* f) {
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  }
  fs::path root;
};

TEST_F(FilesTest, ReadingMatchesEveryComponentWithoutRegardToCase) {
  for (const char* name : {"Data\\Sub\\Panel.TGA", "data\\sub\\panel.tga", "DATA/SUB/PANEL.tga"}) {
    FILE* f = OpenStream((Windows(root) + "\\" + name).c_str(), "rb");
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(ReadAll(f), "panel");
  }
  EXPECT_EQ(OpenStream((Windows(root) + "\\data\\sub\\missing.tga").c_str(), "rb"), nullptr);
  EXPECT_EQ(OpenStream("", "rb"), nullptr);
}

TEST_F(FilesTest, DriveLettersStandForTheRoot) {
  FILE* f = OpenStream(("C:" + Windows(root) + "\\data\\sub\\panel.tga").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ReadAll(f), "panel");
}

TEST_F(FilesTest, WritingKeepsTheExactNameAndMatchesOnlyFolders) {
  FILE* f = OpenStream((Windows(root) + "\\data\\SUB\\Scores.raw").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("8", f);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / "Data" / "Sub" / "Scores.raw"));
  // A second name differing in case only is a new file, not the old one.
  f = OpenStream((Windows(root) + "\\Data\\Sub\\panel.tga").c_str(), "wt");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(root / "Data" / "Sub" / "panel.tga"));
  EXPECT_EQ(fs::file_size(root / "Data" / "Sub" / "Panel.TGA"), 5u);
}

TEST_F(FilesTest, ModuleFileNameIsInWindowsForm) {
  char name[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(name[0], '\\');
  EXPECT_EQ(std::string(name).find('/'), std::string::npos);

  PlatformTest::SetModuleFileName("/home/u/tw/tumblewall");
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, MAX_PATH), 21u);
  EXPECT_STREQ(name, "\\home\\u\\tw\\tumblewall");
  // Too small a buffer: cut, terminated, and the size answered.
  char small[8];
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
  EXPECT_STREQ(small, "\\home\\u");
  PlatformTest::FailModuleFileName();
  EXPECT_EQ(GetModuleFileNameA(nullptr, name, MAX_PATH), 0u);
}

}  // namespace
