// Waiting for a child process the test started, with a deadline, and running
// another program to its end.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Waits up to timeoutMs for the child to end. True once it has: it is reaped
// and *status holds its wait status. False while it still runs.
inline bool AwaitExit(pid_t child, int timeoutMs, int* status) {
  const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  if (handle >= 0) {
    pollfd ended{handle, POLLIN, 0};
    poll(&ended, 1, timeoutMs);
    close(handle);
    return waitpid(child, status, WNOHANG) == child;
  }
  // A kernel without process descriptors: look again now and then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (waitpid(child, status, WNOHANG) == child) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Where a program run to its end takes its standard streams: a file for its
// input and one for its output (an empty name leaves the test's own), and its
// errors kept out of the test's log when quiet.
struct ProgramStreams {
  std::string input;
  std::string output;
  bool quiet = false;
};

// Runs command (its program by full path) and waits up to seconds for it to
// end. Empty when it exited 0, else what went wrong.
inline std::string RunProgram(const std::vector<std::string>& command, const ProgramStreams& streams, int seconds) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!streams.input.empty()) posix_spawn_file_actions_addopen(&actions, 0, streams.input.c_str(), O_RDONLY, 0);
  if (!streams.output.empty())
    posix_spawn_file_actions_addopen(&actions, 1, streams.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (streams.quiet) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return command[0] + " could not be started: " + std::strerror(spawned);
  int status = 0;
  if (!AwaitExit(child, seconds * 1000, &status)) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return command[0] + " did not end within " + std::to_string(seconds) + " s";
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return command[0] + " failed, status " + std::to_string(status);
  return "";
}
