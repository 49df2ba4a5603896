// Picture files that give no picture, made at test time from files that
// netpbm's encoders wrote: each format cut to half its length, a text file
// under each extension, and whole files under another format's extension.
// The encoders' own files come along, to show that the fixture loads at all.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace damaged {

constexpr int Width = 40, Height = 30;

struct File {
  std::string name;
  std::string path;
};

struct Files {
  std::vector<File> good;     // as the encoders wrote them, Width x Height
  std::vector<File> damaged;  // none gives a picture
};

inline std::vector<char> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const std::string& path, const char* bytes, std::size_t size) {
  std::ofstream(path, std::ios::binary).write(bytes, static_cast<std::streamsize>(size));
}

// Makes the files in folder; a failing encoder fails the calling test.
inline Files Make(const std::filesystem::path& folder) {
  // A pattern that compresses badly, so that half of each file is cut in its pixels.
  std::string ppm = "P6\n" + std::to_string(Width) + " " + std::to_string(Height) + "\n255\n";
  for (int i = 0; i < Width * Height; ++i) {
    const std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u;
    ppm += {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8)};
  }
  const std::string source = (folder / "source.ppm").string();
  Write(source, ppm.data(), ppm.size());

  struct Encoder {
    const char* extension;
    std::vector<std::string> command;
  } encoders[] = {{"png", {"/usr/bin/pnmtopng"}},
                  {"bmp", {"/usr/bin/ppmtobmp"}},
                  {"tga", {"/usr/bin/ppmtotga", "-rgb"}},
                  {"jpg", {"/usr/bin/pnmtojpeg"}}};
  Files files;
  for (const Encoder& e : encoders) {
    const std::string good = (folder / (std::string("good.") + e.extension)).string();
    const std::string failure = RunProgram(e.command, {source, good, true}, 60);
    EXPECT_EQ(failure, "");
    files.good.push_back({std::string("good.") + e.extension, good});
    const std::vector<char> whole = Read(good);
    EXPECT_GT(whole.size(), 200u) << good;
    const std::string cut = std::string("cut.") + e.extension;
    Write((folder / cut).string(), whole.data(), whole.size() / 2);
    files.damaged.push_back({cut, (folder / cut).string()});
    const std::string text = std::string("text.") + e.extension;
    const char words[] = "Not a picture: a few words in a text file.\n";
    Write((folder / text).string(), words, sizeof words - 1);
    files.damaged.push_back({text, (folder / text).string()});
  }
  // Whole files named as another format.
  for (auto [from, to] : {std::pair{"good.png", "png-named.tga"}, std::pair{"good.jpg", "jpg-named.png"}}) {
    std::filesystem::copy_file(folder / from, folder / to);
    files.damaged.push_back({to, (folder / to).string()});
  }
  return files;
}

}  // namespace damaged
