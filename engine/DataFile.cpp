/*
 * Reads a data file through a small state machine: Open lets a registered provider fill this
 * object or else opens the name from disk, after which Seek, Tell and Read work relative to
 * BaseOffset. Close releases the stream unless the provider lent it. OpenMode 0 means closed, and
 * every method checks it first.
 */
#include "engine/DataFile.h"

#include "platform/Win32.h"

TarnDataFile::~TarnDataFile() { Close(); }

// Declining with a non-zero code makes Open move on to the next provider, and finally to disk.
int TarnDataFile::TryOpen(const char*, TarnDataFile*) { return DataFileBadState; }

int TarnDataFile::Open(const char* name, int mode) {
  if (OpenMode != 0) return DataFileBadState;
  if (mode != DataFileModeRead) return DataFileBadArgument;
  // The list's head is its own sentinel, so the walk ends on returning to it; a null link also
  // ends it.
  for (TarnListNode* node = DataFileProviders.Next; node && node != &DataFileProviders; node = node->Next) {
    if (static_cast<TarnDataFile*>(node)->TryOpen(name, this) == DataFileOk) return DataFileOk;
  }
  FILE* file = OpenStream(name, "rb");
  if (!file) return DataFileOpenFailed;
  Stream = file;
  OpenMode = mode;
  BaseOffset = 0;
  Length = 0;
  return DataFileOk;
}

int TarnDataFile::Seek(int origin, long offset) {
  if (OpenMode != DataFileModeRead) return DataFileBadState;
  switch (origin) {
    case 0:
      std::fseek(Stream, BaseOffset + offset, SEEK_SET);
      break;
    case 1:
      std::fseek(Stream, offset, SEEK_CUR);
      break;
    case 2:
      if (Length == 0)
        std::fseek(Stream, offset, SEEK_END);
      else
        std::fseek(Stream, static_cast<long>(BaseOffset) + Length - offset, SEEK_SET);
      break;
    default:
      return DataFileBadArgument;
  }
  return DataFileOk;
}

int TarnDataFile::Tell(long* position) {
  if (OpenMode != DataFileModeRead) return DataFileBadState;
  // Positions are reported relative to BaseOffset, the same base that Seek origin 0 measures from.
  if (position) *position = std::ftell(Stream) - BaseOffset;
  return DataFileOk;
}

int TarnDataFile::Read(void* buffer, long bytes) {
  if (OpenMode == 0) return DataFileBadState;
  if (OpenMode != DataFileModeRead) return DataFileWrongMode;
  if (bytes <= 0) return DataFileReadFailed;
  std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(bytes), Stream);
  return got == static_cast<std::size_t>(bytes) ? DataFileOk : DataFileReadFailed;
}

void TarnDataFile::Close() {
  if (OpenMode == 0) return;
  if (Stream && !Borrowed) std::fclose(Stream);
  Stream = nullptr;
  Borrowed = false;
  OpenMode = 0;
  BaseOffset = 0;
  Length = 0;
}

TarnDataFileList::TarnDataFileList() {
  Next = this;
  Prev = this;
}

TarnDataFileList::~TarnDataFileList() {
  while (Next && Next != this) {
    TarnListNode* first = Next;
    Next = first->Next;
    if (Next) Next->Prev = this;
    first->Next = nullptr;
    first->Prev = nullptr;
    --Count;
  }
  Next = nullptr;
  Prev = nullptr;
}
