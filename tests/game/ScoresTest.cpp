/*
 * Tests two game features. The first draws a signed number as digit glyphs from a sprite sheet.
 * The second loads and saves an 8-byte best-score record in scores.raw. fsync and rename are
 * defined here with C linkage, so they sit in front of the C library's own and log each call while
 * DiskCalls points at a vector. Each fixture test works in its own temporary folder: it writes raw
 * bytes, calls LoadScores and then SaveScores, and checks the file's bytes and the folder's
 * entries. Cases that could block run through EndsInTime, which has a five-second deadline.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Recorders.h"
#include "engine/Services.h"
#include "game/Game.h"
#include "platform/Testing.h"
#include "support/TempFolder.h"

// While set, the calls below note what they are asked to do.
std::vector<std::string>* DiskCalls = nullptr;

namespace {

// Gets the path behind an open descriptor by reading its /proc/self/fd link. readlink writes no
// terminator, so the string is built from the returned length. Failure or an empty result gives
// "?".
std::string PathOf(int descriptor) {
  char path[4096];
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

template <typename Call>
Call Next(const char* name) {
  // RTLD_NEXT finds the next definition of the name in search order after this program, which is
  // the C library's, so each wrapper can forward to the real call.
  return reinterpret_cast<Call>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The static resolves the real fsync once, on the first call. The path is logged before
// forwarding, and the real result is returned unchanged.
extern "C" int fsync(int descriptor) {
  static const auto next = Next<int (*)(int)>("fsync");
  if (DiskCalls) DiskCalls->push_back("fsync " + PathOf(descriptor));
  return next(descriptor);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  if (DiskCalls) {
    // weakly_canonical resolves the part of each path that exists and keeps the rest as written,
    // so a target that is not there yet can still be compared with fs::canonical(folder) in the
    // test.
    DiskCalls->push_back("rename " + std::filesystem::weakly_canonical(from).string() + " " +
                         std::filesystem::weakly_canonical(to).string());
  }
  return next(from, to);
}

namespace {

namespace fs = std::filesystem;

// ---- Digits -----------------------------------------------------------------

struct Glyph {
  // sx1 and sx2 are the glyph's horizontal span on the sheet, and dx is where it lands.
  float sx1, sx2;
  float dx;
};

// One DrawNumber call and the glyphs it must blend, in drawing order.
struct NumberCase {
  std::int32_t value;
  std::int32_t rightX;
  std::int32_t y;
  std::vector<Glyph> glyphs;
};

// The value 0 draws '0', which is 13 wide, at 635 - 13 = 622. The value 10 puts '1', 7 wide, at
// 622 - 7 = 615. For -5 only the '5' is drawn. The y value is passed through unchanged.
TEST(DrawNumberTest, DigitsEndAtTheRightEdgeAndSkipTheMinusSign) {
  const NumberCase cases[] = {
      {0, 635, 333, {{10, 23, 622}}},
      {10, 635, 333, {{28, 35, 615}, {10, 23, 622}}},
      {-5, 635, 259, {{85, 96, 624}}},
      {-10, 100, 7, {{28, 35, 80}, {10, 23, 87}}},
      // Every glyph once, in table order: 7 + 11 + 12 + 11 + 11 + 12 + 10 + 12 + 12 + 13 = 111.
      {1234567890,
       635,
       333,
       {{28, 35, 524},
        {41, 52, 531},
        {55, 67, 542},
        {70, 81, 554},
        {85, 96, 565},
        {99, 111, 576},
        {115, 125, 588},
        {128, 140, 598},
        {143, 155, 610},
        {10, 23, 622}}},
  };
  for (const NumberCase& c : cases) {
    CallLog log;
    RecordingGraphic sheet(log, "sprites");
    // SpriteSheet points at the recorder only for this one call, so nothing later draws into a
    // recorder that no longer exists.
    SpriteSheet = &sheet;
    DrawNumber(c.value, c.rightX, c.y);
    SpriteSheet = nullptr;
    const std::vector<RecordedCall> drawn = log.Of("sprites", "BlendRegion");
    ASSERT_EQ(drawn.size(), c.glyphs.size()) << c.value;
    // Any call on the sheet other than BlendRegion makes the two counts differ.
    ASSERT_EQ(log.Calls().size(), drawn.size()) << "only glyphs are drawn";
    for (std::size_t i = 0; i < drawn.size(); ++i) {
      // Source rows 154 to 171 and the last two arguments are the same for every glyph.
      const std::vector<float> expected = {c.glyphs[i].sx1, 154, c.glyphs[i].sx2, 171, c.glyphs[i].dx,
                                           float(c.y),      0,   0};
      EXPECT_EQ(drawn[i].args, expected) << c.value << " glyph " << i;
    }
  }
}

// INT_MAX and INT_MIN both have ten digits. INT_MIN's magnitude does not fit in int32, yet it must
// still give ten glyphs and no minus sign.
TEST(DrawNumberTest, TheExtremesOfInt32DrawEveryDigit) {
  for (std::int32_t value : {INT_MAX, INT_MIN}) {
    CallLog log;
    RecordingGraphic sheet(log, "sprites");
    SpriteSheet = &sheet;
    DrawNumber(value, 635, 333);
    SpriteSheet = nullptr;
    const std::vector<RecordedCall> drawn = log.Of("sprites", "BlendRegion");
    ASSERT_EQ(drawn.size(), 10u) << value;
    // The glyphs follow one another without gaps and the last ends at 635.
    for (std::size_t i = 1; i < drawn.size(); ++i)
      EXPECT_EQ(drawn[i].args[4], drawn[i - 1].args[4] + drawn[i - 1].args[2] - drawn[i - 1].args[0]);
    EXPECT_EQ(drawn.back().args[4] + drawn.back().args[2] - drawn.back().args[0], 635);
  }
}

// The table must list '0' to '9' in order, each with a positive width. The widths of '0' and '1'
// must match the 13 and 7 used in the first test.
TEST(DrawNumberTest, GlyphTableIsProportional) {
  const char expected[] = "0123456789";
  for (int i = 0; i < DigitGlyphCount; ++i) {
    EXPECT_EQ(DigitGlyphs[i].character, expected[i]);
    EXPECT_GT(DigitGlyphs[i].x2, DigitGlyphs[i].x1);
  }
  EXPECT_EQ(DigitGlyphs[0].x2 - DigitGlyphs[0].x1, 13);
  EXPECT_EQ(DigitGlyphs[1].x2 - DigitGlyphs[1].x1, 7);
}

// ---- "scores.raw" -----------------------------------------------------------

class ScoreFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module file name points into the temporary folder, so the game looks for scores.raw
    // there.
    PlatformTest::SetModuleFileName((folder / "tumblewall").string());
    // The globals are cleared so that no test sees a folder or record left by an earlier one.
    ProgramFolder[0] = '\0';
    ScoreRecord = {};
    BestScore = 0;
  }
  void TearDown() override {
    // The platform and the globals are reset after each test as well, so the next fixture starts
    // clean even if a test failed part way.
    PlatformTest::ResetSystem();
    ProgramFolder[0] = '\0';
    ScoreRecord = {};
    BestScore = 0;
  }

  fs::path File() const { return folder / "scores.raw"; }
  // What the folder holds: a save leaves nothing of its own behind.
  std::set<std::string> Entries() const {
    // Only the folder's own entries are listed. A save that left scores.raw.new or any other file
    // behind would show up here.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }

  void Write(const std::vector<unsigned char>& bytes) {
    // The file is truncated and rewritten each time, so an empty vector leaves an empty file.
    std::ofstream out(File(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteRecord(std::int32_t best, std::int32_t runs) { Write(Record(best, runs)); }
  std::vector<unsigned char> Read() const {
    // A missing file gives an empty vector, because the stream never opens and the iterators start
    // at the end.
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The 8 bytes of a record holding best and runs.
  static std::vector<unsigned char> Record(std::int32_t best, std::int32_t runs) {
    // Best comes first, then runs. For example, Record(37, 1) is 25 00 00 00 01 00 00 00.
    std::vector<unsigned char> bytes = Word(best);
    std::vector<unsigned char> second = Word(runs);
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
  }
  static std::vector<unsigned char> Word(std::int32_t value) {
    // The value goes through uint32 so the shifts are defined for negative values: -1 gives FF FF
    // FF FF.
    const auto word = static_cast<std::uint32_t>(value);
    return {static_cast<unsigned char>(word), static_cast<unsigned char>(word >> 8),
            static_cast<unsigned char>(word >> 16), static_cast<unsigned char>(word >> 24)};
  }

  // Each test gets a folder of its own, so files never carry over between tests.
  testsupport::TempFolder folder{"tumblewall-scores"};
};

// With no file, everything reads as zero. The first save then writes runs 0 + 1 = 1.
TEST_F(ScoreFileTest, NoFileCountsAsNoScoreAndTheFirstExitWritesOneRun) {
  LoadScores();
  EXPECT_EQ(BestScore, 0);
  EXPECT_EQ(ScoreRecord.Best, 0);
  EXPECT_EQ(ScoreRecord.Runs, 0);
  EXPECT_FALSE(fs::exists(File())) << "loading creates nothing";

  BestScore = 37;
  SaveScores();
  EXPECT_EQ(Read(), Record(37, 1));
}

TEST_F(ScoreFileTest, FileIsLittleEndian) {
  Write({0x04, 0x03, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00});
  LoadScores();
  EXPECT_EQ(BestScore, 0x01020304);
  EXPECT_EQ(ScoreRecord.Runs, 2);
  SaveScores();
  // Best is written back byte for byte, and runs goes from 2 to 3 in the low byte.
  EXPECT_EQ(Read(), (std::vector<unsigned char>{0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0x00, 0x00}));
}

// Bytes the file lacks keep what ScoreRecord held before the load. For example, 3 bytes over a
// best of -1 (FF FF FF FF) give FF 33 22 11. 6 bytes over runs of -1 give FFFF0605.
TEST_F(ScoreFileTest, AShortFileFillsTheRecordAsFarAsItGoes) {
  struct ShortCase {
    std::vector<unsigned char> bytes;
    ScoreFileRecord before;  // bytes the file does not have keep these
    std::int32_t best;
    std::int32_t runs;
  };
  const std::vector<unsigned char> full = Record(0x44332211, 0x08070605);
  const ShortCase cases[] = {
      {{}, {}, 0, 0},
      {{full.begin(), full.begin() + 3}, {}, 0x00332211, 0},
      {{full.begin(), full.begin() + 3}, {-1, 7}, static_cast<std::int32_t>(0xFF332211), 7},
      {{full.begin(), full.begin() + 4}, {}, 0x44332211, 0},
      {{full.begin(), full.begin() + 6}, {}, 0x44332211, 0x0605},
      {{full.begin(), full.begin() + 6}, {5, -1}, 0x44332211, static_cast<std::int32_t>(0xFFFF0605)},
  };
  for (const ShortCase& c : cases) {
    Write(c.bytes);
    ScoreRecord = c.before;
    BestScore = 0;
    LoadScores();
    EXPECT_EQ(BestScore, c.best) << c.bytes.size() << " bytes";
    EXPECT_EQ(ScoreRecord.Best, c.best) << c.bytes.size() << " bytes";
    EXPECT_EQ(ScoreRecord.Runs, c.runs) << c.bytes.size() << " bytes";
  }
  // A 4-byte file gives best 1234 and leaves runs at the 0 it held, so the save writes runs 1.
  Write(Word(1234));
  ScoreRecord = {};
  LoadScores();
  SaveScores();
  EXPECT_EQ(Read(), Record(1234, 1));
}

// A load keeps the stored runs as they are. A save writes stored + 1, limited to 0 to 10: 9 gives
// 10, 11 and INT_MAX give 10 without overflowing, and -3 and INT_MIN give 0.
TEST_F(ScoreFileTest, RunsAreCountedUpToTen) {
  struct RunsCase {
    std::int32_t stored;
    std::int32_t written;
  };
  const RunsCase cases[] = {{0, 1}, {9, 10}, {10, 10}, {11, 10}, {-3, 0}, {-1, 0}, {INT_MAX, 10}, {INT_MIN, 0}};
  for (const RunsCase& c : cases) {
    WriteRecord(500, c.stored);
    ScoreRecord = {};
    BestScore = 0;
    LoadScores();
    EXPECT_EQ(ScoreRecord.Runs, c.stored);
    SaveScores();
    EXPECT_EQ(Read(), Record(500, c.written)) << "runs stored " << c.stored;
  }
}

TEST_F(ScoreFileTest, TheBestScoreOfTheRunIsWrittenAndReadBack) {
  WriteRecord(20, 4);
  LoadScores();
  ASSERT_EQ(BestScore, 20);
  // The save writes the best score held in memory, not the one read from the file, and runs goes
  // from 4 to 5.
  BestScore = 55;  // raised during the run
  SaveScores();
  EXPECT_EQ(Read(), Record(55, 5));

  // The next run.
  ScoreRecord = {};
  BestScore = 0;
  LoadScores();
  EXPECT_EQ(BestScore, 55);
  EXPECT_EQ(ScoreRecord.Runs, 5);
}

// Only the first 8 bytes are read, and a save writes exactly 8, which drops the trailing 4.
TEST_F(ScoreFileTest, ExtraBytesAreIgnoredAndDroppedAtTheNextSave) {
  std::vector<unsigned char> bytes = Record(8, 2);
  bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC, 0xDD});
  Write(bytes);
  LoadScores();
  EXPECT_EQ(BestScore, 8);
  EXPECT_EQ(ScoreRecord.Runs, 2);
  SaveScores();
  EXPECT_EQ(Read(), Record(8, 3));
}

// The file-size limit makes the kernel refuse every byte past it, as a full
// disk does: what fits goes down and the rest of the write fails.
class FileSizeLimit {
 public:
  // The current limits are saved first. Only the soft limit is lowered; the hard limit stays as it
  // was.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);  // a refused write then fails with EFBIG
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The old limit and signal handler are restored in the destructor. Copies are deleted so the
  // restore happens once.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(ScoreFileTest, ASaveThatFailsPartWayKeepsTheOldFile) {
  // Every room size is below 8, so each save fails at some point in writing its record: with
  // nothing written at 0, part of a word at 3, or one whole word at 4 and 7.
  for (rlim_t room : {0, 3, 4, 7}) {
    WriteRecord(1234, 3);
    ScoreRecord = {};
    LoadScores();
    BestScore = 5000;
    {
      FileSizeLimit full(room);
      SaveScores();
    }
    // Both the old bytes and the folder must be unchanged, with no leftover temporary file.
    EXPECT_EQ(Read(), Record(1234, 3)) << "room for " << room << " bytes";
    EXPECT_EQ(Entries(), std::set<std::string>{"scores.raw"}) << "room for " << room << " bytes";
  }
  // With room again the next save goes through.
  SaveScores();
  // Runs comes out as 5, not 4: the test expects the failed save to have counted its run in memory
  // already, so this save adds one more.
  EXPECT_EQ(Read(), Record(5000, 5));
}

// Runs call on a thread of its own and waits for it until a deadline. A call
// still blocked then fails the test; it is freed by opening both ends of the
// FIFO it may wait on, and left behind if even that does not end it.
bool EndsInTime(const std::function<void()>& call, const fs::path& fifo) {
  // Run is shared, so a detached worker that outlives this function still has valid state to write
  // to.
  struct Run {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
  };
  auto run = std::make_shared<Run>();
  // call is copied into the thread for the same reason: a detached worker must not refer to the
  // caller's object.
  std::thread worker([run, call] {
    call();
    std::lock_guard<std::mutex> hold(run->lock);
    run->done = true;
    run->ended.notify_all();
  });
  const auto deadline = std::chrono::seconds(5);
  std::unique_lock<std::mutex> hold(run->lock);
  // The predicate covers both a spurious wakeup and a worker that finished before the wait began.
  bool inTime = run->ended.wait_for(hold, deadline, [&] { return run->done; });
  if (!inTime) {
    // The lock is released so that a worker freed by the opens below can take it to report that it
    // is done.
    hold.unlock();
    // A nonblocking open for reading succeeds at once. With that reader in place, the nonblocking
    // open for writing succeeds too, which frees a call blocked opening either end. Closing the
    // writer then gives end-of-file to a blocked reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) close(writer);
    hold.lock();
    // The call gets a second five seconds to finish. The reader is closed only after that.
    run->ended.wait_for(hold, deadline, [&] { return run->done; });
    if (reader >= 0) close(reader);
  }
  // The thread is joined only if it finished. Joining a thread that is still blocked would hang
  // the whole test run, so it is detached instead. A call freed late still reports false.
  if (run->done) {
    hold.unlock();
    worker.join();
  } else {
    worker.detach();
  }
  return inTime;
}

TEST_F(ScoreFileTest, AScoreFileThatIsNotARegularFileIsSkippedWithoutBlocking) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  };
  const Kind kinds[] = {
      // No writer ever comes: opening it to read would wait forever.
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      // A device with bytes to give, so that reading it would show.
      {"a device", [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }, fs::file_type::character},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, fs::file_type::directory},
  };
  for (const Kind& kind : kinds) {
    kind.make(File());
    // The record starts at {3, 3}, so the expected zeros show that the load clears it rather than
    // leaving it as it was.
    ScoreRecord = {3, 3};
    BestScore = 0;
    EXPECT_TRUE(EndsInTime(LoadScores, File())) << kind.what << ": loading still blocked after 5 s";
    EXPECT_EQ(BestScore, 0) << kind.what;
    EXPECT_EQ(ScoreRecord.Best, 0) << kind.what;
    EXPECT_EQ(ScoreRecord.Runs, 0) << kind.what;

    BestScore = 9;
    EXPECT_TRUE(EndsInTime(SaveScores, File())) << kind.what << ": saving still blocked after 5 s";
    // fs::status follows links, so the device case reports the character device behind the link.
    EXPECT_EQ(fs::status(File()).type(), kind.type) << kind.what << " is left as it was";
    EXPECT_EQ(Entries(), std::set<std::string>{"scores.raw"}) << kind.what;
    // remove_all removes the link itself, not /dev/urandom.
    fs::remove_all(File());
  }
}

// What an earlier save or someone else left at "scores.raw.new": the save
// neither waits on it nor writes through it, and the old best score is never
// lost.
TEST_F(ScoreFileTest, ALeftoverAtTheNewNameNeitherBlocksTheSaveNorIsFollowed) {
  // scores.raw.new is the name the save writes before renaming, as the fsync test shows. The
  // elsewhere folder is a sibling of the temporary folder, so this test removes it itself at the
  // end.
  const fs::path fresh = folder / "scores.raw.new";
  const fs::path elsewhere = folder.string() + "-elsewhere";
  struct Kind {
    const char* what;
    std::function<void()> make;
    bool saved;  // else the old file is kept
  };
  const Kind kinds[] = {
      // No reader ever comes: opening it to write would wait forever.
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(fresh.c_str(), 0600), 0); }, true},
      {"a link to a file elsewhere", [&] { fs::create_symlink(elsewhere / "other.raw", fresh); }, true},
      {"a link to a folder elsewhere", [&] { fs::create_symlink(elsewhere, fresh); }, true},
      {"a link to nothing", [&] { fs::create_symlink(elsewhere / "missing.raw", fresh); }, true},
      {"a stale file", [&] { std::ofstream(fresh) << "stale"; }, true},
      {"a folder", [&] { fs::create_directory(fresh); }, false},
      {"a folder with a file in it", [&] {
         fs::create_directory(fresh);
         std::ofstream(fresh / "kept.txt") << "kept";
       },
       false},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    // elsewhere is rebuilt for each case with other.raw as its only file.
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "other.raw") << "other";
    WriteRecord(40, 2);
    kind.make();
    ScoreRecord = {};
    LoadScores();
    BestScore = 90;
    EXPECT_TRUE(EndsInTime(SaveScores, fresh)) << "saving still blocked after 5 s";

    // symlink_status does not follow links, so a leftover link that had been renamed into place
    // would fail this check.
    EXPECT_EQ(fs::symlink_status(File()).type(), fs::file_type::regular);
    EXPECT_EQ(Read(), kind.saved ? Record(90, 3) : Record(40, 2));
    std::ifstream other(elsewhere / "other.raw");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "other") << "written through the link";
    EXPECT_FALSE(fs::exists(elsewhere / "missing.raw")) << "made through the link";
    // One entry means nothing was created in elsewhere through a link.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1);
    if (kind.saved) {
      EXPECT_EQ(Entries(), std::set<std::string>{"scores.raw"});
    } else {
      EXPECT_TRUE(fs::is_directory(fresh)) << "the folder is left as it was";
      // kept.txt must exist only in the case that made it, showing the folder was left untouched.
      EXPECT_EQ(fs::exists(fresh / "kept.txt"), std::string(kind.what).find("file in it") != std::string::npos);
    }
    fs::remove_all(fresh);
  }
  fs::remove_all(elsewhere);
}

// The record reaches the disk before it replaces the old file, and the
// replacement itself after: a power cut soon after the exit finds one whole
// record or the other, never an empty file. The calls are those the C library
// is asked for, seen by this program's own fsync and rename in front of it.
TEST_F(ScoreFileTest, TheRecordIsWrittenThroughBeforeAndAfterItReplacesTheOldFile) {
  WriteRecord(40, 2);
  LoadScores();
  BestScore = 60;
  std::vector<std::string> calls;
  // Logging is on only around SaveScores, so the test's own setup and LoadScores add nothing to
  // the log.
  DiskCalls = &calls;
  SaveScores();
  DiskCalls = nullptr;
  // The temporary folder's path may pass through links. Its canonical form matches what the
  // wrappers log.
  const std::string real = fs::canonical(folder).string();
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync " + real + "/scores.raw.new",
                                              "rename " + real + "/scores.raw.new " + real + "/scores.raw",
                                              "fsync " + real}));
  EXPECT_EQ(Read(), Record(60, 3));
}

// A score file kept elsewhere through a link (a player's home, a shared score
// folder): the file the link names is replaced beside itself, and the link
// stays as it was.
TEST_F(ScoreFileTest, ALinkIsFollowedAndTheFileItNamesIsReplacedBesideItself) {
  // The link cases: each puts a link at scores.raw. Loading and saving must follow it to the file
  // it names and write that file by replacing it beside itself, never replacing the link.
  const fs::path elsewhere = folder.string() + "-elsewhere";
  const fs::path kept = elsewhere / "kept.raw";
  struct Kind {
    const char* what;
    std::function<void()> make;  // the link at File(), and what it leads to
    fs::path file;               // the file that holds the record afterwards (empty: none)
    std::set<std::string> there;  // what elsewhere holds afterwards
  };
  // Fills kept.raw with best 40 and runs 2.
  const auto writeKept = [&] {
    std::ofstream out(kept, std::ios::binary);
    const std::vector<unsigned char> bytes = Record(40, 2);
    out.write(reinterpret_cast<const char*>(bytes.data()), 8);
  };
  const Kind kinds[] = {
      {"a link to a file elsewhere",
       [&] {
         writeKept();
         fs::create_symlink(kept, File());
       },
       kept,
       {"kept.raw"}},
      {"a relative link",
       [&] {
         writeKept();
         // A relative link resolves from the link's own folder: from the temporary folder, ..
         // leads to the sibling elsewhere.
         fs::create_symlink(fs::path("..") / elsewhere.filename() / "kept.raw", File());
       },
       kept,
       {"kept.raw"}},
      {"a link to a link",
       [&] {
         writeKept();
         // link.raw holds a bare name, so it resolves inside elsewhere.
         fs::create_symlink("kept.raw", elsewhere / "link.raw");
         fs::create_symlink(elsewhere / "link.raw", File());
       },
       kept,
       {"kept.raw", "link.raw"}},
      // The first save of a shared score file that is not there yet.
      {"a link to a file not there yet", [&] { fs::create_symlink(kept, File()); }, kept, {"kept.raw"}},
      {"links that go round",
       [&] {
         fs::create_symlink(File(), elsewhere / "round.raw");
         fs::create_symlink(elsewhere / "round.raw", File());
       },
       {},
       {"round.raw"}},
      {"a link to a FIFO elsewhere",
       [&] {
         ASSERT_EQ(mkfifo((elsewhere / "fifo").c_str(), 0600), 0);
         fs::create_symlink(elsewhere / "fifo", File());
       },
       {},
       {"fifo"}},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    kind.make();
    // The link's text is kept so the test can show later that the save left it alone.
    const fs::path link = fs::read_symlink(File());
    struct stat was {};
    // stat follows links and fails for an empty path, for a loop and for a missing target. So
    // existed is true only when the record file was there before.
    const bool existed = stat(kind.file.c_str(), &was) == 0;
    ScoreRecord = {};
    BestScore = 0;
    // The FIFO path is passed in every case. Where no FIFO exists, the opens simply fail.
    EXPECT_TRUE(EndsInTime(LoadScores, elsewhere / "fifo")) << "loading still blocked after 5 s";
    EXPECT_EQ(BestScore, existed ? 40 : 0);
    BestScore = 90;
    EXPECT_TRUE(EndsInTime(SaveScores, elsewhere / "fifo")) << "saving still blocked after 5 s";

    ASSERT_TRUE(fs::is_symlink(File())) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(File()), link);
    EXPECT_EQ(Entries(), std::set<std::string>{"scores.raw"});
    std::set<std::string> there;
    for (const fs::directory_entry& entry : fs::directory_iterator(elsewhere)) there.insert(entry.path().filename());
    EXPECT_EQ(there, kind.there);
    if (!kind.file.empty()) {
      std::ifstream in(kind.file, std::ios::binary);
      EXPECT_EQ(std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {}),
                existed ? Record(90, 3) : Record(90, 1));
      struct stat is {};
      ASSERT_EQ(stat(kind.file.c_str(), &is), 0);
      if (existed) {
        // A new inode shows the file was replaced by a rename rather than rewritten in place.
        EXPECT_NE(is.st_ino, was.st_ino) << "written in place, not replaced";
      }
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kind.file)));
    }
    // fs::remove removes the link, not the file it leads to.
    fs::remove(File());
  }
  fs::remove_all(elsewhere);
}

// The file on disk is named SCORES.RAW, so the load must match the name without regard to case. It
// then reads best 77 from it.
TEST_F(ScoreFileTest, TheFileIsFoundWhateverTheCaseOfItsName) {
  {
    std::ofstream out(folder / "SCORES.RAW", std::ios::binary);
    const std::vector<unsigned char> bytes = Record(77, 1);
    out.write(reinterpret_cast<const char*>(bytes.data()), 8);
  }
  LoadScores();
  EXPECT_EQ(BestScore, 77);
}

}  // namespace
