// A folder of a test's own under the system's temporary folder, fresh for
// every fixture and removed, with everything in it, when the fixture ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempFolder {
 public:
  // <temporary folder>/<prefix>-XXXXXX, made by mkdtemp; throws when it cannot
  // be made, which fails the test that wanted it.
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  std::string string() const { return path_.string(); }
  const char* c_str() const { return path_.c_str(); }
  // Writes the file `name` in the folder with these bytes; its path.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
