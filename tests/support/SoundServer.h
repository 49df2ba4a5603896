// A desktop's sound server of the test's own: PipeWire with its session
// manager (wireplumber) and its PulseAudio layer (pipewire-pulse), started
// headless under a runtime folder and a session bus of their own, with a null
// sink as the default output whose monitor the test records. Each server can
// be ended by its pid and started again, as a desktop restarts it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace testsupport {

class SoundServer {
 public:
  enum Part { PipeWire, SessionManager, PulseLayer };
  static constexpr const char* SinkName = "tarn_sink";

  // The programs it needs that are not installed; empty when it can run.
  static std::vector<std::string> MissingPrograms();

  SoundServer();
  // Ends every process it started, by its pid.
  ~SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  // Starts the servers that are not running, waits until the PulseAudio
  // layer answers and makes the null sink the default; false (with what
  // went wrong in Error()) when that does not happen in time.
  bool Start();
  // Ends these servers by their pids (SIGTERM, then SIGKILL) and waits for them.
  void End(const std::vector<Part>& parts);

  // The variables a client of this server needs (XDG_RUNTIME_DIR), and those
  // that would lead it to another server, set empty to be unset.
  const std::map<std::string, std::string>& ClientEnvironment() const { return client_; }

  // Runs pactl with these arguments; its output, or nothing when it failed.
  std::optional<std::string> Pactl(const std::vector<std::string>& arguments) const;
  // Records the null sink's monitor until a sample louder than `level`
  // arrives: how long that took, or nothing by the deadline.
  std::optional<std::chrono::milliseconds> AwaitSoundAtSink(std::chrono::seconds deadline, int level = 500) const;

  const std::string& Error() const { return error_; }
  // Each server's own output, for a failure's message.
  std::string Logs() const;

 private:
  pid_t Spawn(const std::string& program, const std::vector<std::string>& arguments, const std::string& log) const;
  bool AwaitPath(const std::string& path, std::chrono::seconds deadline) const;
  bool Fail(const std::string& what);

  TempFolder folder_{"tarn-sound-server"};
  std::map<std::string, std::string> servers_;  // the servers' environment
  std::map<std::string, std::string> client_;
  pid_t bus_ = -1;
  pid_t parts_[3] = {-1, -1, -1};
  std::string error_;
};

}  // namespace testsupport
