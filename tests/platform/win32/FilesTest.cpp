#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root / "Data" / "Sub");
    std::ofstream(root / "Data" / "Sub" / "Panel.TGA") << "panel";
  }
  void TearDown() override {
    PlatformTest::ResetSystem();
  }
  std::string Windows(const fs::path& p) {
    std::string s = p.string();
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  // Beside the panel file: "Fifo" (held open both ways by the test, so that
  // no open of it can wait), "Device", a link to the device given, and
  // "Link.tga", a link to the panel file. The FIFO's descriptor, to close.
  int PlantNonFilesAndALink(const char* device) {
    EXPECT_EQ(mkfifo((root / "Fifo").c_str(), 0600), 0);
    const int fifo = open((root / "Fifo").c_str(), O_RDWR | O_NONBLOCK);
    EXPECT_GE(fifo, 0);
    fs::create_symlink(device, root / "Device");
    fs::create_symlink(root / "Data" / "Sub" / "Panel.TGA", root / "Link.tga");
    return fifo;
  }
  std::string ReadAll(FILE* f) {
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
    std::fclose(f);
    return s;
  }
  testsupport::TempFolder root{"tarn-files"};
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
  const int fifo = PlantNonFilesAndALink("/dev/urandom");
  ASSERT_FALSE(HasFailure());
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

TEST_F(FilesTest, MoveReplacesOnlyAFileAndMapsPathsAsOpeningDoes) {
  const std::string sub = Windows(root) + "\\data\\SUB\\";  // folders in another case
  ASSERT_EQ(mkfifo((root / "Data" / "Sub" / "Fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/urandom", root / "Data" / "Sub" / "Device");
  fs::create_directory(root / "Data" / "Sub" / "Folder");
  struct MoveCase {
    const char* to;
    DWORD flags;
    bool moves;
    const char* file;  // what holds "fresh" afterwards (the source when nothing moved)
  };
  const MoveCase cases[] = {
      {"Panel.TGA", MOVEFILE_REPLACE_EXISTING, true, "Panel.TGA"},
      {"Panel.TGA", 0, false, "fresh.new"},
      {"Other.raw", 0, true, "Other.raw"},
      {"Other.raw", MOVEFILE_REPLACE_EXISTING, true, "Other.raw"},
      // The new name keeps its case: a name differing only in case is another file.
      {"panel.tga", MOVEFILE_REPLACE_EXISTING, true, "panel.tga"},
      {"Fifo", MOVEFILE_REPLACE_EXISTING, false, "fresh.new"},
      {"Device", MOVEFILE_REPLACE_EXISTING, false, "fresh.new"},
      {"Folder", MOVEFILE_REPLACE_EXISTING, false, "fresh.new"},
      {"Panel.TGA", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, true, "Panel.TGA"},
      {"Panel.TGA", MOVEFILE_REPLACE_EXISTING | 0x2, false, "fresh.new"},  // no other flag is provided
  };
  for (const MoveCase& c : cases) {
    std::ofstream(root / "Data" / "Sub" / "fresh.new") << "fresh";
    std::ofstream(root / "Data" / "Sub" / "Panel.TGA") << "panel";
    fs::remove(root / "Data" / "Sub" / "Other.raw");
    fs::remove(root / "Data" / "Sub" / "panel.tga");
    // The existing name is matched like a file to read.
    EXPECT_EQ(MoveFileExA((sub + "FRESH.NEW").c_str(), (sub + c.to).c_str(), c.flags), c.moves ? TRUE : FALSE)
        << c.to << " " << c.flags;
    EXPECT_EQ(fs::exists(root / "Data" / "Sub" / "fresh.new"), !c.moves) << c.to << " " << c.flags;
    std::ifstream in(root / "Data" / "Sub" / c.file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "fresh") << c.to << " " << c.flags;
  }
  EXPECT_EQ(fs::status(root / "Data" / "Sub" / "Fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status(root / "Data" / "Sub" / "Device").type(), fs::file_type::character);
  EXPECT_TRUE(fs::is_directory(root / "Data" / "Sub" / "Folder"));
  EXPECT_FALSE(MoveFileExA((sub + "missing").c_str(), (sub + "Other.raw").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(MoveFileExA("", (sub + "Other.raw").c_str(), MOVEFILE_REPLACE_EXISTING));
}

TEST_F(FilesTest, DeletingTakesAFileMatchedAsForReadingAndNeverAFolder) {
  EXPECT_FALSE(DeleteFileA((Windows(root) + "\\data\\sub").c_str()));
  EXPECT_TRUE(fs::is_directory(root / "Data" / "Sub"));
  EXPECT_TRUE(DeleteFileA((Windows(root) + "\\data\\sub\\panel.tga").c_str()));
  EXPECT_FALSE(fs::exists(root / "Data" / "Sub" / "Panel.TGA"));
  EXPECT_FALSE(DeleteFileA((Windows(root) + "\\data\\sub\\panel.tga").c_str()));
  EXPECT_FALSE(DeleteFileA(""));
}

TEST_F(FilesTest, FollowingLinksEndsAtTheNameTheyLeadTo) {
  const fs::path sub = root / "Data" / "Sub";
  fs::create_symlink(sub / "Panel.TGA", sub / "Absolute");
  fs::create_symlink("Sub/Panel.TGA", root / "Data" / "Relative");
  fs::create_symlink("../Relative", sub / "Chain");
  fs::create_symlink(sub / "Missing.raw", sub / "Dangling");
  fs::create_symlink(sub / "RoundB", sub / "RoundA");
  fs::create_symlink(sub / "RoundA", sub / "RoundB");
  struct LinkCase {
    const char* name;
    std::string leadsTo;  // empty: 0 answered
  };
  const LinkCase cases[] = {
      {"Data\\Sub\\Panel.TGA", Windows(sub / "Panel.TGA")},
      // Folders matched in any case, the last name kept as given.
      {"data\\SUB\\Panel.TGA", Windows(sub / "Panel.TGA")},
      {"data\\sub\\panel.tga", Windows(sub / "panel.tga")},
      {"Data\\Sub\\Absolute", Windows(sub / "Panel.TGA")},
      {"Data\\Relative", Windows(root / "Data" / "Sub/Panel.TGA")},
      // Each relative step from the folder of the link it came from.
      {"Data\\Sub\\Chain", Windows(sub / "../Sub/Panel.TGA")},
      {"Data\\Sub\\Dangling", Windows(sub / "Missing.raw")},
      {"Data\\Sub\\RoundA", ""},
  };
  for (const LinkCase& c : cases) {
    char buffer[MAX_PATH];
    const DWORD length = FollowLinks((Windows(root) + "\\" + c.name).c_str(), buffer, sizeof buffer);
    EXPECT_EQ(length, c.leadsTo.size()) << c.name;
    if (length > 0) {
      EXPECT_EQ(std::string(buffer), c.leadsTo) << c.name;
      // What it leads to opens as the file the link names.
      if (c.leadsTo.find("Panel.TGA") != std::string::npos) {
        FILE* f = OpenStream(buffer, "rb");
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(ReadAll(f), "panel");
      }
    }
  }
  // A result that does not fit is not cut.
  const std::string whole = Windows(sub / "Panel.TGA");
  char small[MAX_PATH];
  EXPECT_EQ(FollowLinks((Windows(root) + "\\Data\\Sub\\Absolute").c_str(), small,
                        static_cast<DWORD>(whole.size())),
            0u);
  EXPECT_EQ(FollowLinks((Windows(root) + "\\Data\\Sub\\Absolute").c_str(), small,
                        static_cast<DWORD>(whole.size() + 1)),
            whole.size());
  EXPECT_EQ(FollowLinks("", small, sizeof small), 0u);
}

TEST_F(FilesTest, UpdatingOpensOnlyAnExistingRegularFileAndNeitherEmptiesNorMakesIt) {
  const int fifo = PlantNonFilesAndALink("/dev/null");
  ASSERT_FALSE(HasFailure());
  for (const char* name : {"Data", "Fifo", "Device", "Missing.raw"}) {
    FILE* f = OpenStream((Windows(root) + "\\" + name).c_str(), "r+b");
    EXPECT_EQ(f, nullptr) << name;
    if (f) std::fclose(f);
  }
  EXPECT_FALSE(fs::exists(root / "Missing.raw")) << "made";
  for (const char* name : {"data\\sub\\panel.tga", "Link.tga"}) {
    std::ofstream(root / "Data" / "Sub" / "Panel.TGA") << "panel";
    FILE* f = OpenStream((Windows(root) + "\\" + name).c_str(), "r+b");
    ASSERT_NE(f, nullptr) << name;
    std::fputc('P', f);
    std::fclose(f);
    std::ifstream in(root / "Data" / "Sub" / "Panel.TGA");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Panel") << name;
  }
  EXPECT_TRUE(fs::is_symlink(root / "Link.tga"));
  close(fifo);
}

TEST_F(FilesTest, ChangingTheSizeCutsTheDescriptorsFile) {
  FILE* f = OpenStream((Windows(root) + "\\Data\\Sub\\Panel.TGA").c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(_chsize(_fileno(f), 2), 0);
  std::fclose(f);
  EXPECT_EQ(fs::file_size(root / "Data" / "Sub" / "Panel.TGA"), 2u);
  EXPECT_EQ(_chsize(-1, 0), -1);
}

// The user an ordinary player is, for a test that runs as root, where
// permissions would not bite: nobody.
constexpr uid_t UnprivilegedId = 65534;

TEST_F(FilesTest, AccessIsJudgedByTheIdsTheProcessActsWith) {
  const fs::path file = root / "Data" / "Sub" / "Panel.TGA";
  const fs::path shared = root / "Data" / "Shared.raw";
  std::ofstream(shared) << "shared";
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(shared, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  for (const fs::path& folder : {root.path(), root / "Data", root / "Data" / "Sub"}) fs::permissions(folder, open);
  const std::string name = Windows(file);
  EXPECT_EQ(_access((Windows(root) + "\\data\\sub\\panel.tga").c_str(), 0), 0) << "matched as for reading";
  EXPECT_EQ(_access((Windows(root) + "\\Missing.raw").c_str(), 0), -1);
  EXPECT_EQ(_access((Windows(root) + "\\Data").c_str(), 0), 0);
  EXPECT_EQ(_access(name.c_str(), 4), 0);
  EXPECT_EQ(_access(name.c_str(), 1), -1) << "no such mode";
  // Root may write whatever the mode says; anyone else not a read-only file.
  const bool root_ = geteuid() == 0;
  EXPECT_EQ(_access(name.c_str(), 2), root_ ? 0 : -1);
  EXPECT_EQ(_access(name.c_str(), 6), root_ ? 0 : -1);
  if (!root_) GTEST_SKIP() << "the rest acts as another user, which needs root";

  // As an unprivileged user, in a child that changes only its effective ids
  // (its real ones stay root's): a read-only file, a root's file everyone may
  // write, and root's folder, which takes no new name from that user.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setegid(UnprivilegedId) != 0 || seteuid(UnprivilegedId) != 0) _exit(10);
    if (_access(name.c_str(), 4) != 0) _exit(11);
    if (_access(name.c_str(), 2) != -1) _exit(12);
    if (_access(Windows(shared).c_str(), 6) != 0) _exit(13);
    if (_access(Windows(root / "Data").c_str(), 2) != -1) _exit(14);
    if (_access(Windows(root / "Data").c_str(), 0) != 0) _exit(15);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the ids could not be changed; 11 to 15: the check that failed";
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
