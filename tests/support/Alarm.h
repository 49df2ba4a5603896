// A deadline on a thread of its own, for waits that have no limit of their
// own: once the time has passed, unless the alarm was destroyed first, it runs
// its action (which wakes or ends the wait) and reads as rung from then on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

class Alarm {
 public:
  Alarm(std::chrono::seconds after, std::function<void()> ring)
      : ring_(std::move(ring)), thread_([this, after] { Run(after); }) {}
  ~Alarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  bool Rang() const { return rang_; }

 private:
  void Run(std::chrono::seconds after) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (woken_.wait_for(lock, after, [this] { return cancelled_; })) return;
    rang_ = true;
    ring_();
  }

  const std::function<void()> ring_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool cancelled_ = false;
  std::atomic<bool> rang_{false};
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace testsupport
