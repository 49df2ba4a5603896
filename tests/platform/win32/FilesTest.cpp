#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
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

TEST_F(FilesTest, ReadingTakesOnlyARegularFile) {
  // The test holds the FIFO open both ways, so no open of it can wait here.
  ASSERT_EQ(mkfifo((root / "Fifo").c_str(), 0600), 0);
  const int fifo = open((root / "Fifo").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fifo, 0);
  fs::create_symlink("/dev/urandom", root / "Device");
  fs::create_symlink(root / "Data" / "Sub" / "Panel.TGA", root / "Link.tga");
  struct ReadCase {
    const char* name;
    bool opens;
  };
  const ReadCase cases[] = {
      {"data", false}, {"Data\\Sub", false}, {"fifo", false}, {"Device", false},
      {"link.tga", true},  // a link to a file reads the file
  };
  for (const ReadCase& c : cases) {
    FILE* f = OpenStream((Windows(root) + "\\" + c.name).c_str(), "rb");
    EXPECT_EQ(f != nullptr, c.opens) << c.name;
    // Only the file is read: the FIFO would wait for bytes from its writer.
    if (f && c.opens) {
      EXPECT_EQ(ReadAll(f), "panel");
    } else if (f) {
      std::fclose(f);
    }
  }
  EXPECT_EQ(OpenStream((Windows(root) + "\\Data").c_str(), "wb"), nullptr);
  close(fifo);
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
