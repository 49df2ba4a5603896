/*
 * Tests the program-path, clock, error-box and log services against the simulated platform layer.
 * ResolveProgramPath fills ProgramFolder from the module name when the folder is empty and keeps
 * it afterwards, so every test starts and ends with a reset system and an emptied folder. The path
 * tests cover separator handling, buffer limits and a failing module name. The clock tests drive
 * the counter and timer paths through simulated ticks. The log test checks which streams each mode
 * opens and that the destructor closes them.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/TempFolder.h"

namespace {

class ServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    // Emptying the folder makes the next resolve read the module name again; without it a folder
    // left by an earlier test would be reused.
    ProgramFolder[0] = '\0';
  }
  void TearDown() override {
    PlatformTest::ResetSystem();
    ProgramFolder[0] = '\0';
  }
};

struct PathCase {
  const char* name;
  const char* expected;
};

// Separators become backslashes and one leading '/', '\\' or ':' is dropped, so "//x.tga" keeps
// its second slash as a doubled backslash. A drive letter, even after one leading backslash, makes
// the name absolute. An empty name yields the folder plus a backslash.
TEST_F(ServicesTest, ResolvesNamesAgainstAWindowsFormProgramFolder) {
  PlatformTest::SetModuleFileNameRaw("C:\\Games\\Wall\\game.exe");
  const PathCase cases[] = {
      {"data\\panel.tga", "C:\\Games\\Wall\\data\\panel.tga"},
      {"data/snd/a.ogg", "C:\\Games\\Wall\\data\\snd\\a.ogg"},
      {"/scores.raw", "C:\\Games\\Wall\\scores.raw"},
      {"\\scores.raw", "C:\\Games\\Wall\\scores.raw"},
      {":scores.raw", "C:\\Games\\Wall\\scores.raw"},
      {"//x.tga", "C:\\Games\\Wall\\\\x.tga"},
      {"D:/pics/a.png", "D:\\pics\\a.png"},
      {"\\D:\\a.png", "D:\\a.png"},
      {"", "C:\\Games\\Wall\\"},
      {"a\\\\b", "C:\\Games\\Wall\\a\\\\b"},
  };
  for (const PathCase& c : cases) EXPECT_STREQ(ResolveProgramPath(c.name), c.expected) << c.name;
  // Resolving alone filled the folder, without "\\game.exe" and without a trailing backslash.
  EXPECT_STREQ(ProgramFolder, "C:\\Games\\Wall");
}

// Every result is the shared PathBuffer, so a caller must copy a result before resolving again;
// here the first pointer already reads "two".
TEST_F(ServicesTest, EveryResultSharesOneBuffer) {
  PlatformTest::SetModuleFileNameRaw("C:\\Games\\Wall\\game.exe");
  char* first = ResolveProgramPath("one");
  char* second = ResolveProgramPath("two");
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, PathBuffer);
  EXPECT_STREQ(first, "C:\\Games\\Wall\\two");
}

// "a\\b\\" is cut at its trailing backslash. A name without a backslash past index 0 is kept whole
// as the folder.
TEST_F(ServicesTest, FolderCutsAtTheLastBackslashButNeverAtIndexZero) {
  const PathCase cases[] = {
      {"\\home\\u\\tw\\tumblewall", "\\home\\u\\tw"},
      {"\\tumblewall", "\\tumblewall"},  // index 0 is not examined
      {"game.exe", "game.exe"},
      {"a\\b\\", "a\\b"},
  };
  for (const PathCase& c : cases) {
    PlatformTest::SetModuleFileNameRaw(c.name);
    InitProgramFolder();
    EXPECT_STREQ(ProgramFolder, c.expected) << c.name;
  }
}

// After a failed module name the folder stays empty, so "scores.raw" resolves to "\\scores.raw".
// The next resolve retries, and a later failing InitProgramFolder leaves the folder it had found.
TEST_F(ServicesTest, FailedModuleNameKeepsTheFolderAndRetries) {
  PlatformTest::FailModuleFileName();
  EXPECT_STREQ(ResolveProgramPath("scores.raw"), "\\scores.raw");
  PlatformTest::SetModuleFileNameRaw("C:\\Games\\Wall\\game.exe");
  EXPECT_STREQ(ResolveProgramPath("scores.raw"), "C:\\Games\\Wall\\scores.raw");
  PlatformTest::FailModuleFileName();
  InitProgramFolder();
  EXPECT_STREQ(ProgramFolder, "C:\\Games\\Wall");
}

TEST_F(ServicesTest, LongPathsAreCutAtTheBufferWithoutOverflow) {
  // The limit is Linux's: a folder of 4000 characters still resolves whole.
  const std::size_t longest = TarnPathLimit - 1;
  // TarnPathLimit is 4096, leaving 4095 characters before the terminator.
  ASSERT_EQ(longest, 4095u);
  std::string folder = "C:\\" + std::string(4000, 'f');
  PlatformTest::SetModuleFileNameRaw(folder + "\\game.exe");
  // 4003 folder characters plus "\\scores.raw" make 4014, under the limit.
  EXPECT_EQ(ResolveProgramPath("scores.raw"), folder + "\\scores.raw");
  std::string name(400, 'n');
  // 4003 + 1 + 400 = 4404 characters are cut to 4095.
  char* path = ResolveProgramPath(name.c_str());
  EXPECT_EQ(std::strlen(path), longest);
  EXPECT_EQ(std::string(path).substr(0, folder.size() + 1), folder + "\\");

  // A module name beyond the path limit is cut too, then cut at its last
  // backslash within the limit.
  PlatformTest::SetModuleFileNameRaw(folder + "\\" + std::string(300, 'x') + "\\g.exe");
  // The name of 4310 characters is cut to 4095; its second backslash, at index 4304, lies past the
  // cut, so the last backslash left is the one after the folder.
  InitProgramFolder();
  EXPECT_EQ(ProgramFolder, folder);
  std::string drive = "D:" + std::string(4200, 'd');
  // A drive name is absolute, and its 4202 characters are also cut to 4095.
  EXPECT_EQ(std::strlen(ResolveProgramPath(drive.c_str())), longest);
}

TEST_F(ServicesTest, RealExecutableFolderFindsFilesBesideIt) {
  // The real module name is a Linux path in Windows form; opening a resolved
  // name must reach the file beside the executable.
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(length, 0);
  // readlink does not terminate what it writes.
  exe[length] = '\0';
  std::filesystem::path folder = std::filesystem::path(exe).parent_path();
  std::filesystem::create_directories(folder / "services-fixture");
  FILE* out = std::fopen((folder / "services-fixture" / "Panel.TGA").c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fputs("x", out);
  std::fclose(out);

  // The file was written as "Panel.TGA" but is opened as "panel.tga", so the open succeeds only
  // because OpenStream matches names regardless of letter case.
  FILE* in = OpenStream(ResolveProgramPath("services-fixture\\panel.tga"), "rb");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(std::fgetc(in), 'x');
  std::fclose(in);
  std::filesystem::remove_all(folder / "services-fixture");
}

TEST_F(ServicesTest, ClockOnTheCounterPath) {
  PlatformTest::SimulateClock(true);
  PlatformTest::SetCounterTicks(0);
  InitClock();
  ASSERT_TRUE(HasPerformanceCounter);
  // Ten million ticks a second is 10,000 ticks a millisecond.
  EXPECT_EQ(CounterFrequency, 10'000'000);
  std::uint32_t before = ElapsedMilliseconds();
  PlatformTest::AdvanceClock(1000);
  EXPECT_EQ(ElapsedMilliseconds() - before, 1000u);

  // Far beyond 2^32 ms of uptime the product still fits; the reading wraps.
  std::int64_t ticks = (std::int64_t{1} << 32) * 10'000 + 5 * 10'000;
  PlatformTest::SetCounterTicks(ticks);
  // 2^32 * 10,000 + 50,000 ticks is 2^32 + 5 ms, which is 5 once kept in 32 bits.
  EXPECT_EQ(ElapsedMilliseconds(), 5u);
  // -25,000 ticks is -2.5 ms.
  PlatformTest::SetCounterTicks(-25'000);
  EXPECT_EQ(ElapsedMilliseconds(), static_cast<std::uint32_t>(-2));  // truncated toward zero
}

TEST_F(ServicesTest, ClockOnTheTimerPathAndItsWrap) {
  PlatformTest::SimulateClock(true);
  PlatformTest::SetCounterPresent(false);
  InitClock();
  EXPECT_FALSE(HasPerformanceCounter);
  // Past 72 minutes of uptime the readings keep rising.
  PlatformTest::SetTimerMilliseconds(73u * 60 * 1000);
  std::uint32_t a = ElapsedMilliseconds();
  PlatformTest::AdvanceClock(1000);
  EXPECT_EQ(ElapsedMilliseconds() - a, 1000u);
  // From 0xFFFFFFFF, two milliseconds on the reading wraps to 1, yet unsigned subtraction still
  // gives 2, so differences survive the wrap.
  PlatformTest::SetTimerMilliseconds(0xFFFFFFFFu);
  std::uint32_t b = ElapsedMilliseconds();
  PlatformTest::AdvanceClock(2);
  EXPECT_EQ(ElapsedMilliseconds(), 1u);
  EXPECT_EQ(ElapsedMilliseconds() - b, 2u);
}

TEST_F(ServicesTest, RealClockAdvancesInMilliseconds) {
  InitClock();
  std::uint32_t a = ElapsedMilliseconds();
  usleep(20'000);
  std::uint32_t elapsed = ElapsedMilliseconds() - a;
  // Allowing 19 tolerates rounding at either reading; the upper bound only catches a clock that
  // runs wild.
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 5000u);
}

TEST_F(ServicesTest, ClockStepMovesOnWithEveryReading) {
  PlatformTest::SimulateClock(true);
  PlatformTest::SetClockStep(500);  // half a millisecond a reading
  InitClock();
  std::uint32_t start = ElapsedMilliseconds();  // the first reading, at 0.5 ms, shows 0
  // Counts the start reading; each loop test takes one more.
  int readings = 1;
  while (ElapsedMilliseconds() - start < 10) ++readings;
  ++readings;  // the one that ended the loop
  // The 20th reading, at 10 ms, is the first ten milliseconds on.
  EXPECT_EQ(readings, 20);
}

TEST_F(ServicesTest, ErrorBoxPutsCaptionInTheTitleAndTextInTheBody) {
  PlatformTest::CaptureMessageBoxes(true);
  ShowErrorBox("Could not select fixel format", "OpenGl error : video drivers probably missing.");
  ASSERT_EQ(PlatformTest::MessageBoxes().size(), 1u);
  const auto& box = PlatformTest::MessageBoxes()[0];
  EXPECT_EQ(box.caption, "Could not select fixel format");
  EXPECT_EQ(box.text, "OpenGl error : video drivers probably missing.");
  EXPECT_EQ(box.type, MB_OK);
  // The box is a plain OK box owned by the foreground window.
  EXPECT_EQ(box.owner, GetForegroundWindow());
}

// The four streams in their order, and the flags every mode sets alike.
std::vector<FILE*> LogStreams(const TarnLog& log) { return {log.infoFile, log.errorFile, log.fatalFile, log.debugFile}; }

void ExpectLogFlags(const TarnLog& log, int mode) {
  EXPECT_EQ(log.mode, mode);
  EXPECT_EQ(log.infoFlag, 0);
  EXPECT_EQ(log.errorFlag, 1);
  EXPECT_EQ(log.fatalFlag, 1);
  EXPECT_EQ(log.debugFlag, 1);
}

// F_GETFD fails with -1 on a closed descriptor. Nothing opens between the destructor and the
// check, so a number cannot be reused in between.
bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST_F(ServicesTest, LogModes) {
  const testsupport::TempFolder folder("tarn-log");
  auto previous = std::filesystem::current_path();
  // The log files are created under relative names, so the test works inside its own folder.
  std::filesystem::current_path(folder);
  const char* names[] = {"infos.log", "errors.log", "fatals.log", "debug.log"};
  {
    TarnLog quiet(2);
    ExpectLogFlags(quiet, 2);
    // Mode 2 opens no stream and creates no file.
    for (FILE* stream : LogStreams(quiet)) EXPECT_EQ(stream, nullptr);
    for (const char* name : names) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
  std::vector<int> descriptors;
  {
    TarnLog loud(1);
    ExpectLogFlags(loud, 1);
    for (FILE* stream : LogStreams(loud)) {
      EXPECT_NE(stream, nullptr);
      if (stream) descriptors.push_back(fileno(stream));
    }
  }
  for (int fd : descriptors) EXPECT_FALSE(DescriptorOpen(fd)) << "the destructor closes every stream";
  for (const char* name : names) {
    EXPECT_TRUE(std::filesystem::exists(name)) << name;
    // Mode 1 creates all four files, and they stay empty while nothing is logged.
    EXPECT_EQ(std::filesystem::file_size(name), 0u) << name;
  }

  // A file that cannot be opened stays null, the files after it still open,
  // and the destructor closes only those that did. Closing the null one would
  // crash, so a child runs it and answers with its exit code.
  std::filesystem::remove("errors.log");
  // A directory under the name makes opening "errors.log" fail.
  std::filesystem::create_directory("errors.log");
  EXPECT_EXIT(
      {
        std::vector<int> opened;
        {
          TarnLog partial(1);
          for (FILE* stream : LogStreams(partial)) opened.push_back(stream ? fileno(stream) : -1);
        }
        bool asExpected = opened[0] >= 0 && opened[1] == -1 && opened[2] >= 0 && opened[3] >= 0;
        for (int fd : opened) asExpected = asExpected && (fd < 0 || !DescriptorOpen(fd));
        std::fprintf(stderr, "descriptors %d %d %d %d\n", opened[0], opened[1], opened[2], opened[3]);
        std::exit(asExpected ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");

  // The working directory is restored before the folder is removed at the end of scope.
  std::filesystem::current_path(previous);
  // The global EngineLog is in mode 2 with no streams, so the engine logs nothing to files during
  // the tests.
  EXPECT_EQ(EngineLog.mode, 2);
  for (FILE* stream : LogStreams(EngineLog)) EXPECT_EQ(stream, nullptr);
}

}  // namespace
