// Picture files that give no picture, made at test time from files that
// netpbm's encoders wrote: each format cut to half its length, a text file
// under each extension, and whole files under another format's extension.
// The encoders' own files come along, to show that the fixture loads at all.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

extern char** environ;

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

// Runs an encoder with the picture on its standard input and its file on its
// standard output. Empty when it exited 0, else what went wrong.
inline std::string Encode(const std::vector<std::string>& command, const std::string& in, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return command[0] + " could not be started: " + std::strerror(spawned);
  int status = 0;
  constexpr int seconds = 60;
  if (!AwaitExit(child, seconds * 1000, &status)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return command[0] + " did not end within " + std::to_string(seconds) + " s";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return command[0] + " failed, status " + std::to_string(status);
  return "";
}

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
    const std::string failure = Encode(e.command, source, good);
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
