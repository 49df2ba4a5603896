// The data-file reader: offers a name to the registered file providers, then
// opens it from disk. Every result is a code; nothing throws.
#pragma once

#include <cstdint>
#include <cstdio>

enum TarnDataFileResult : int {
  DataFileOk = 0,
  DataFileBadState = 100,  // already open, not open, or a provider declining
  DataFileWrongMode = 101,
  DataFileBadArgument = 102,
  DataFileOpenFailed = 104,
  DataFileReadFailed = 106,  // nothing asked for, or fewer bytes than asked
};

constexpr std::int32_t DataFileModeRead = 1000;

class TarnObject {
 public:
  virtual ~TarnObject() {}
};

class TarnListNode : public TarnObject {
 public:
  ~TarnListNode() override {}
  TarnListNode* Next = nullptr;
  TarnListNode* Prev = nullptr;
};

class TarnDataFile : public TarnListNode {
 public:
  TarnDataFile() = default;
  TarnDataFile(const TarnDataFile&) = delete;
  TarnDataFile& operator=(const TarnDataFile&) = delete;
  // Closes; does not unlink itself from a list.
  ~TarnDataFile() override;

  // A provider answers 0 when it opened name into target; the base declines.
  virtual int TryOpen(const char* name, TarnDataFile* target);

  int Open(const char* name, int mode);
  // origin 0 from the start, 1 from the current position, 2 from the end.
  int Seek(int origin, long offset);
  int Tell(long* position);
  int Read(void* buffer, long bytes);
  void Close();

  FILE* Stream = nullptr;
  bool Borrowed = false;  // the stream stays the provider's when closing
  std::int32_t OpenMode = 0;
  std::int32_t BaseOffset = 0;
  std::int32_t Length = 0;  // 0: unknown, the resource runs to the stream's end
};

// A circular list whose head is its own sentinel; empty when Next and Prev
// point at the head.
class TarnDataFileList : public TarnListNode {
 public:
  TarnDataFileList();
  TarnDataFileList(const TarnDataFileList&) = delete;
  TarnDataFileList& operator=(const TarnDataFileList&) = delete;
  // Unlinks every node without destroying it.
  ~TarnDataFileList() override;

  std::int32_t Count = 0;
};

// The registered providers; this program registers none.
extern TarnDataFileList DataFileProviders;
