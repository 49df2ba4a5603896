/*
 * Tests a file reader that opens either a file on disk or a slice of a stream that a provider in
 * the global DataFileProviders list hands over, and reports a result code from Open, Seek, Tell
 * and Read. Each test gets a 1000-byte file in which byte i holds i & 0xFF, so a byte read back
 * shows where in the file it came from. Seek takes the origin first (0 start, 1 current, 2 end)
 * and the offset second. Providers are linked into the global list by hand and must be unlinked
 * with UnlinkAll before they go out of scope, because the list is shared by every test.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "support/TempFolder.h"

namespace {

class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (folder / "thousand.bin").string();
    FILE* out = std::fopen(path.c_str(), "wb");
    // Byte i holds i & 0xFF, so byte 999 holds 231 and byte 100 holds 100; the checks below rely
    // on this pattern.
    for (int i = 0; i < 1000; ++i) std::fputc(i & 0xFF, out);
    std::fclose(out);
  }

  testsupport::TempFolder folder{"tarn-datafile"};
  std::string path;
};

TEST_F(DataFileTest, WholeFileReadInTheDecodersOrder) {
  TarnDataFile file;
  ASSERT_EQ(file.Open(path.c_str(), DataFileModeRead), DataFileOk);
  long length = -1;
  // Seeking to the end and then telling yields the length, followed by a rewind and one whole
  // read, as a decoder would do.
  EXPECT_EQ(file.Seek(2, 0), DataFileOk);
  EXPECT_EQ(file.Tell(&length), DataFileOk);
  EXPECT_EQ(length, 1000);
  EXPECT_EQ(file.Seek(0, 0), DataFileOk);
  std::vector<unsigned char> bytes(1000);
  EXPECT_EQ(file.Read(bytes.data(), 1000), DataFileOk);
  EXPECT_EQ(bytes[999], 999 & 0xFF);
  unsigned char extra;
  // Reading past the end is a failed read, not an empty success.
  EXPECT_EQ(file.Read(&extra, 1), DataFileReadFailed);
  file.Close();
  // Close leaves the reader as if it had never been opened, with mode 0 and no stream.
  EXPECT_EQ(file.OpenMode, 0);
  EXPECT_EQ(file.Stream, nullptr);
}

TEST_F(DataFileTest, ResultCodes) {
  TarnDataFile file;
  long position;
  char byte;
  // Closed reader.
  EXPECT_EQ(file.Seek(0, 0), DataFileBadState);
  // Every call on a reader that was never opened returns BadState.
  EXPECT_EQ(file.Tell(&position), DataFileBadState);
  EXPECT_EQ(file.Read(&byte, 1), DataFileBadState);
  file.Close();  // nothing happens
  EXPECT_EQ(file.OpenMode, 0);
  // Bad mode; a missing file, and a folder, which no stream can read.
  EXPECT_EQ(file.Open(path.c_str(), 999), DataFileBadArgument);
  // Both a missing file and a folder fail with OpenFailed, and the reader stays fully closed
  // afterwards.
  for (const std::filesystem::path& unreadable : {folder / "missing.bin", folder.path()}) {
    EXPECT_EQ(file.Open(unreadable.c_str(), DataFileModeRead), DataFileOpenFailed) << unreadable;
    EXPECT_EQ(file.OpenMode, 0);
    EXPECT_EQ(file.Stream, nullptr);
  }
  // Open twice: the first stays open.
  ASSERT_EQ(file.Open(path.c_str(), DataFileModeRead), DataFileOk);
  FILE* stream = file.Stream;
  // A second Open on an open reader is refused, and the first stream is kept.
  EXPECT_EQ(file.Open(path.c_str(), DataFileModeRead), DataFileBadState);
  EXPECT_EQ(file.Stream, stream);
  // Bad origins and empty reads.
  EXPECT_EQ(file.Seek(3, 0), DataFileBadArgument);
  EXPECT_EQ(file.Seek(-1, 0), DataFileBadArgument);
  // A zero or negative count counts as a failed read rather than a bad argument.
  EXPECT_EQ(file.Read(&byte, 0), DataFileReadFailed);
  EXPECT_EQ(file.Read(&byte, -5), DataFileReadFailed);
  // A mode other than reading set by a provider reads as the wrong mode.
  file.OpenMode = 7;
  // With an unknown mode, Read reports WrongMode while Seek reports BadState.
  EXPECT_EQ(file.Read(&byte, 1), DataFileWrongMode);
  EXPECT_EQ(file.Seek(0, 0), DataFileBadState);
  file.OpenMode = DataFileModeRead;
}

TEST_F(DataFileTest, SeeksAndShortReads) {
  TarnDataFile file;
  ASSERT_EQ(file.Open(path.c_str(), DataFileModeRead), DataFileOk);
  long position;
  EXPECT_EQ(file.Seek(0, 10), DataFileOk);
  // Seeking to 10 from the start and then 5 from the current position gives 15; seeking -4 from
  // the end of 1000 gives 996.
  EXPECT_EQ(file.Seek(1, 5), DataFileOk);
  EXPECT_EQ(file.Tell(&position), DataFileOk);
  EXPECT_EQ(position, 15);
  EXPECT_EQ(file.Seek(2, -4), DataFileOk);
  EXPECT_EQ(file.Tell(&position), DataFileOk);
  EXPECT_EQ(position, 996);
  unsigned char buffer[10] = {};
  // A short read still copies the four bytes that remain (996 to 999), returns ReadFailed, and
  // leaves the position at the end.
  EXPECT_EQ(file.Read(buffer, 10), DataFileReadFailed);  // only four left
  EXPECT_EQ(buffer[0], 996 & 0xFF);
  EXPECT_EQ(buffer[3], 999 & 0xFF);
  EXPECT_EQ(file.Tell(&position), DataFileOk);
  EXPECT_EQ(position, 1000);
}

TEST_F(DataFileTest, DestroyingAnOpenReaderClosesItsFile) {
  auto* file = new TarnDataFile;
  ASSERT_EQ(file->Open(path.c_str(), DataFileModeRead), DataFileOk);
  // The descriptor is taken before the delete, because the stream cannot be touched afterwards;
  // fcntl returning -1 shows that the destructor closed it.
  int fd = fileno(file->Stream);
  delete file;
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // descriptor closed
}

// A provider serving a slice of its own stream.
class SliceProvider : public TarnDataFile {
 public:
  // A nonzero result is returned as it stands; with result 0, the provider serves
  // base..base+length of its stream, but only under the name it was given.
  SliceProvider(const char* served, FILE* stream, int base, int length, int result)
      : served_(served), stream_(stream), base_(base), length_(length), result_(result) {}
  int TryOpen(const char* name, TarnDataFile* target) override {
    ++asked;
    // A name it does not serve gets BadState, which counts as declining, so the search moves on to
    // the next provider.
    if (result_ != 0 || std::string(name) != served_) return result_ ? result_ : DataFileBadState;
    target->Stream = stream_;
    // Borrowed marks the stream as the provider's, so closing the reader leaves the stream open.
    target->Borrowed = true;
    target->OpenMode = DataFileModeRead;
    target->BaseOffset = base_;
    target->Length = length_;
    return DataFileOk;
  }
  // Counts how many times this provider was asked, so a test can check the order of the search.
  int asked = 0;

 private:
  std::string served_;
  FILE* stream_;
  int base_, length_, result_;
};

// Appends the node at the tail of the circular list, whose head is the list itself; the node's
// links are set from list.Prev before list.Prev is overwritten.
void Link(TarnDataFileList& list, TarnListNode* node) {
  node->Prev = list.Prev;
  node->Next = &list;
  list.Prev->Next = node;
  list.Prev = node;
  ++list.Count;
}

// Takes nodes off the front until the head points back at itself, clearing each node's links
// without destroying it.
void UnlinkAll(TarnDataFileList& list) {
  while (list.Next != &list) {
    TarnListNode* first = list.Next;
    list.Next = first->Next;
    first->Next->Prev = &list;
    first->Next = first->Prev = nullptr;
    --list.Count;
  }
}

TEST_F(DataFileTest, ProvidersAreAskedInOrderAndTheFirstTakerEndsTheSearch) {
  // The global list must start empty, so every earlier test must have unlinked its providers.
  ASSERT_EQ(DataFileProviders.Count, 0);
  ASSERT_EQ(DataFileProviders.Next, &DataFileProviders);
  FILE* archive = std::fopen(path.c_str(), "rb");
  ASSERT_NE(archive, nullptr);
  const int archiveDescriptor = fileno(archive);
  bool archiveOpen = false;
  // The decliner fails with code 100, the taker serves file bytes 100 to 149, and never would
  // serve the same name but sits behind the taker.
  SliceProvider decliner("x", archive, 0, 0, 100);
  SliceProvider taker("packed", archive, 100, 50, 0);
  SliceProvider never("packed", archive, 0, 0, 0);
  Link(DataFileProviders, &decliner);
  Link(DataFileProviders, &taker);
  Link(DataFileProviders, &never);

  {
    TarnDataFile file;
    ASSERT_EQ(file.Open("packed", DataFileModeRead), DataFileOk);
    EXPECT_EQ(decliner.asked, 1);
    EXPECT_EQ(taker.asked, 1);
    EXPECT_EQ(never.asked, 0);
    long position;
    EXPECT_EQ(file.Seek(2, 0), DataFileOk);
    EXPECT_EQ(file.Tell(&position), DataFileOk);
    // The end of the slice is its length, 50, not the file's 1000; position 0 of the slice reads
    // file byte 100, which holds 100.
    EXPECT_EQ(position, 50);
    EXPECT_EQ(file.Seek(0, 0), DataFileOk);
    unsigned char byte;
    EXPECT_EQ(file.Read(&byte, 1), DataFileOk);
    EXPECT_EQ(byte, 100);
    file.Close();
    // A borrowed stream stays open: its descriptor is still there (the stream
    // itself could not be touched if it had been closed).
    archiveOpen = fcntl(archiveDescriptor, F_GETFD) != -1;
    EXPECT_TRUE(archiveOpen);
    EXPECT_EQ(file.Stream, nullptr);
  }
  // Names no provider takes come from disk.
  TarnDataFile disk;
  EXPECT_EQ(disk.Open(path.c_str(), DataFileModeRead), DataFileOk);
  // A disk path is offered to every provider first; never declines because the name differs, and
  // the file then opens from disk.
  EXPECT_EQ(never.asked, 1);
  disk.Close();

  UnlinkAll(DataFileProviders);
  // The archive is closed only if it is still open, so a stream that has already been closed is
  // not closed twice.
  if (archiveOpen) std::fclose(archive);
}

TEST_F(DataFileTest, SeeksOnAProvidersSliceLandWithinTheSlice) {
  // A slice of bytes 300 to 499 of the file (byte i holds i & 0xFF), of known
  // length or running to the file's end (length 0). From the end of a slice
  // of known length a positive offset moves back; from the end of an unknown
  // length the offset is added, as the stream's own seek does.
  struct Step {
    int origin;
    long offset;
  };
  struct Case {
    int base, length;
    std::vector<Step> steps;
    long position;  // within the slice
  } cases[] = {
      {300, 200, {{0, 17}}, 17},
      {300, 200, {{0, 17}, {1, 40}}, 57},
      {300, 200, {{0, 90}, {1, -25}}, 65},
      {300, 200, {{2, 0}}, 200},
      {300, 200, {{2, 30}}, 170},
      {300, 200, {{2, 200}}, 0},
      {300, 200, {{2, 30}, {1, -5}}, 165},
      {300, 200, {{2, 30}, {0, 3}}, 3},
      {300, 0, {{2, 0}}, 700},
      {300, 0, {{2, -4}}, 696},
      {300, 0, {{0, 60}, {1, 9}}, 69},
  };
  FILE* archive = std::fopen(path.c_str(), "rb");
  ASSERT_NE(archive, nullptr);
  for (const Case& c : cases) {
    std::string steps;
    for (const Step& s : c.steps) steps += " (" + std::to_string(s.origin) + ", " + std::to_string(s.offset) + ")";
    SCOPED_TRACE("base " + std::to_string(c.base) + " length " + std::to_string(c.length) + ":" + steps);
    // A fresh provider for each case, unlinked at the end of the case before it goes out of scope.
    SliceProvider slice("packed", archive, c.base, c.length, 0);
    Link(DataFileProviders, &slice);
    TarnDataFile file;
    EXPECT_EQ(file.Open("packed", DataFileModeRead), DataFileOk);
    for (const Step& s : c.steps) EXPECT_EQ(file.Seek(s.origin, s.offset), DataFileOk);
    long position = -1;
    EXPECT_EQ(file.Tell(&position), DataFileOk);
    EXPECT_EQ(position, c.position);
    // A byte is read only where the position lies inside both the file and a slice of known
    // length.
    if (c.base + c.position < 1000 && (c.length == 0 || c.position < c.length)) {
      unsigned char byte = 0;
      EXPECT_EQ(file.Read(&byte, 1), DataFileOk);
      EXPECT_EQ(byte, (c.base + c.position) & 0xFF);
    }
    file.Close();
    UnlinkAll(DataFileProviders);
  }
  std::fclose(archive);
}

// The list's destructor clears the links of its members but leaves the members themselves alive.
TEST_F(DataFileTest, ListDestructorUnlinksWithoutDestroying) {
  TarnDataFile a, b;
  {
    TarnDataFileList list;
    Link(list, &a);
    Link(list, &b);
    EXPECT_EQ(list.Count, 2);
  }
  EXPECT_EQ(a.Next, nullptr);
  EXPECT_EQ(a.Prev, nullptr);
  EXPECT_EQ(b.Next, nullptr);
}

}  // namespace
