// Module file name, module handle and file opening with Windows-form paths.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/Win32.h"
#include "platform/win32/Testing.h"

namespace {

enum class ModuleNameSource { Real, Fixed, Failing };
ModuleNameSource NameSource = ModuleNameSource::Real;
std::string FixedModuleName;
std::function<void()> BeforeReading;

std::string ToWindowsForm(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// The entry of folder whose name matches name without regard to case, or
// nothing; an exact match is preferred by the caller before this is asked.
std::optional<std::string> FindFolderEntry(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

// Turns a Windows-form path into a Linux one: backslashes become slashes and a
// drive letter is dropped (the root of the one file system stands for it).
std::string ToLinuxForm(const char* name) {
  std::string path = name;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.erase(0, 2);
    if (path.empty() || (path[0] != '\\' && path[0] != '/')) path.insert(0, "/");
  }
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Rebuilds path component by component, taking each component's exact name
// when it exists and else a case-insensitive match from its folder. The last
// component is matched only when matchLast is set.
std::string MatchCase(const std::string& path, bool matchLast) {
  std::string result;
  std::size_t pos = 0;
  if (!path.empty() && path[0] == '/') {
    result = "/";
    pos = 1;
  }
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(pos, end - pos);
    bool last = end == path.size();
    if (!part.empty()) {
      std::string exact = result + part;
      if ((last && !matchLast) || part == "." || part == ".." || Exists(exact)) {
        result = exact;
      } else if (auto entry = FindFolderEntry(result, part)) {
        result += *entry;
      } else {
        result = exact;  // nothing matches: keep the name as given
      }
      if (!last) result += '/';
    } else if (!last && !result.empty() && result.back() != '/') {
      result += '/';
    }
    pos = end + 1;
  }
  return result;
}

// fopen on Linux has no text mode; 't' is dropped.
std::string PosixMode(const char* mode) {
  std::string result;
  for (const char* m = mode; *m; ++m)
    if (*m != 't') result += *m;
  return result;
}

// Only a regular file is taken, and a device is not even opened. The open
// does not wait, since a FIFO put there meanwhile would hold it until a writer
// came, and never makes a terminal the process's own. An existing file is
// opened for reading, or for update ("r+") without being emptied or made.
FILE* OpenExisting(const std::string& path, const std::string& mode) {
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return nullptr;
  const int access = mode.find('+') == std::string::npos ? O_RDONLY : O_RDWR;
  const int fd = open(path.c_str(), access | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return nullptr;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, mode.c_str());
  if (!file) close(fd);
  return file;
}

FILE* OpenPath(const std::string& path, const std::string& mode, bool reading) {
  if (reading) return OpenExisting(path, mode);
  return std::fopen(path.c_str(), mode.c_str());
}

// The Linux path of a Windows-form name, each component exact where it exists
// and else matched without regard to case (the last one only when matchLast).
std::string MapPath(const char* name, bool matchLast) { return MatchCase(ToLinuxForm(name), matchLast); }

}  // namespace

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size) {
  if (!fileName || size == 0) return 0;
  std::string name;
  switch (NameSource) {
    case ModuleNameSource::Failing:
      return 0;
    case ModuleNameSource::Fixed:
      name = FixedModuleName;
      break;
    case ModuleNameSource::Real: {
      char buffer[MAX_PATH];
      ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
      if (length <= 0) return 0;
      name = ToWindowsForm(std::string(buffer, static_cast<std::size_t>(length)));
      break;
    }
  }
  std::size_t copied = name.size() < size ? name.size() : size - 1;
  std::memcpy(fileName, name.data(), copied);
  fileName[copied] = '\0';
  return name.size() < size ? static_cast<DWORD>(copied) : size;
}

HMODULE GetModuleHandleA(LPCSTR) {
  // One module: the executable. Any stable non-null value serves as its handle.
  static char moduleAnchor;
  return reinterpret_cast<HMODULE>(&moduleAnchor);
}

FILE* OpenStream(const char* name, const char* mode) {
  if (!name || !mode || !*name) return nullptr;
  std::string path = ToLinuxForm(name);
  bool reading = mode[0] == 'r';
  if (reading && BeforeReading) BeforeReading();
  std::string posixMode = PosixMode(mode);
  if (FILE* file = OpenPath(path, posixMode, reading)) return file;
  std::string matched = MatchCase(path, reading);
  if (matched == path) return nullptr;
  return OpenPath(matched, posixMode, reading);
}

int _fileno(FILE* stream) { return stream ? fileno(stream) : -1; }

int _commit(int descriptor) { return descriptor >= 0 && fsync(descriptor) == 0 ? 0 : -1; }

int _chsize(int descriptor, long size) {
  return descriptor >= 0 && size >= 0 && ftruncate(descriptor, size) == 0 ? 0 : -1;
}

int _access(const char* name, int mode) {
  if (!name || !*name || (mode & ~6) != 0) return -1;
  const int wanted = mode == 0 ? F_OK : ((mode & 2) ? W_OK : 0) | ((mode & 4) ? R_OK : 0);
  // The ids the process acts with, as an open would be judged: a program
  // that changed its effective user is asked about as that user.
  return faccessat(AT_FDCWD, MapPath(name, true).c_str(), wanted, AT_EACCESS) == 0 ? 0 : -1;
}

DWORD FollowLinks(LPCSTR name, LPSTR buffer, DWORD size) {
  if (!name || !*name || !buffer || size == 0) return 0;
  std::string path = MapPath(name, false);
  // As many links as the kernel itself follows in one name.
  for (int links = 0;; ++links) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (links == 40) return 0;
    char target[MAX_PATH];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || length == static_cast<ssize_t>(sizeof target)) return 0;
    std::string next(target, static_cast<std::size_t>(length));
    if (next[0] != '/') {
      // A relative link is taken from the link's own folder.
      const std::size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = next;
  }
  const std::string result = ToWindowsForm(path);
  if (result.size() >= size) return 0;
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return static_cast<DWORD>(result.size());
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags) {
  if (!existingName || !*existingName || !newName || !*newName) return FALSE;
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return FALSE;
  const std::string from = MapPath(existingName, true);
  const std::string to = MapPath(newName, false);
  struct stat target;
  if (lstat(to.c_str(), &target) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return FALSE;
    // Only a file is replaced; what a link names counts, not the link.
    if (stat(to.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) return FALSE;
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) return FALSE;
  // The rename lives in the folder: written through once the folder is.
  if (flags & MOVEFILE_WRITE_THROUGH) {
    const std::size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      fsync(fd);
      close(fd);
    }
  }
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name || !*name) return FALSE;
  return unlink(MapPath(name, true).c_str()) == 0;
}

namespace PlatformTest {

void SetModuleFileName(const std::string& linuxPath) { SetModuleFileNameRaw(ToWindowsForm(linuxPath)); }

void SetModuleFileNameRaw(const std::string& windowsPath) {
  NameSource = ModuleNameSource::Fixed;
  FixedModuleName = windowsPath;
}

void FailModuleFileName() { NameSource = ModuleNameSource::Failing; }

void BeforeOpeningForReading(std::function<void()> action) { BeforeReading = std::move(action); }

void UseRealModuleFileName() { NameSource = ModuleNameSource::Real; }

}  // namespace PlatformTest
