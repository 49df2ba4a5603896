// Waiting for a child process the test started, with a deadline.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
