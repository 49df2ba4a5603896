/*
 * Runs a private PipeWire stack for tests. Children are forked with their output sent into log
 * files or a pipe, and each one gets an environment map applied just before exec. The constructor
 * lays out the temporary folder and builds two environments, one for the servers and one for
 * clients such as pactl and parecord. Start brings up the bus, then pipewire, then wireplumber and
 * pipewire-pulse, polls pactl until it answers and installs the null sink. End and the destructor
 * stop parts by pid, and a pid of -1 marks a part as not running.
 */
#include "support/SoundServer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "support/ChildProcess.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int EndMs = 5000;       // a server ends on SIGTERM within this, or is killed
constexpr int PactlMs = 10000;    // one pactl call
constexpr auto ReadyWithin = std::chrono::seconds(15);

// Searches each PATH folder in order for an executable with that name, skipping empty entries;
// without PATH only /usr/bin and /bin are tried. For example, "/opt/x::/usr/bin" checks
// /opt/x/pactl, then /usr/bin/pactl.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');)
    if (!folder.empty() && access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs in the child: the environment as given (an empty value unsets), then
// the program. Never returns.
[[noreturn]] void Exec(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) {
  // Entries are applied in map order. An empty value removes the variable, so PULSE_SERVER ""
  // keeps the child from inheriting the parent's server.
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
  // execvp needs argv[0] and a terminating null pointer; the const_casts exist only because it
  // takes char* const[].
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // execvp returns only on failure, and _exit(127) then ends the child without running the
  // parent's atexit handlers.
  execvp(program.c_str(), argv.data());
  _exit(127);
}

// Starts the program with its standard output into a pipe (read end in
// *out) and standard error into `log` (or nowhere).
pid_t SpawnReading(const std::string& program, const std::vector<std::string>& arguments,
                   const std::map<std::string, std::string>& environment, int* out) {
  int ends[2];
  // With O_CLOEXEC, neither pipe end leaks into any exec'd program; dup2 gives the child a stdout
  // copy that stays open.
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(ends[1], STDOUT_FILENO);
    // Standard input and standard error both go to /dev/null; only standard output reaches the
    // pipe.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    Exec(program, arguments, environment);
  }
  // The parent must drop its write end, or read would never see end-of-file after the child exits.
  // When fork fails the read end is closed too, and *out is left untouched.
  close(ends[1]);
  if (child < 0) {
    close(ends[0]);
    return -1;
  }
  *out = ends[0];
  return child;
}

void EndChild(pid_t child) {
  // A pid of zero or below means nothing was started, and kill(-1) would signal every process the
  // user may signal. A child still running after SIGTERM and EndMs is killed, and a blocking
  // waitpid reaps it.
  if (child <= 0) return;
  kill(child, SIGTERM);
  int status = 0;
  if (!AwaitExit(child, EndMs, &status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}

}  // namespace

std::vector<std::string> SoundServer::MissingPrograms() {
  std::vector<std::string> missing;
  // These are the six programs that Start, Pactl and AwaitSoundAtSink run; any missing names are
  // returned in this order.
  for (const char* program : {"dbus-daemon", "pipewire", "wireplumber", "pipewire-pulse", "pactl", "parecord"})
    if (!OnPath(program)) missing.emplace_back(program);
  return missing;
}

SoundServer::SoundServer() {
  const fs::path run = folder_ / "run";
  fs::create_directory(run);
  // This becomes XDG_RUNTIME_DIR for both the servers and the clients, with owner-only
  // permissions.
  fs::permissions(run, fs::perms::owner_all);
  fs::create_directory(folder_ / "config");
  fs::create_directory(folder_ / "state");
  // The session manager leaves the machine's own devices (sound cards,
  // Bluetooth, cameras) alone: the null sink is the only output, and a
  // desktop's running server keeps its card. Both of wireplumber's forms:
  // Lua for 0.4 (Debian 12), JSON for 0.5 (Debian 13); each ignores the other.
  const fs::path wireplumber = folder_ / "config" / "wireplumber";
  fs::create_directories(wireplumber / "main.lua.d");
  fs::create_directories(wireplumber / "bluetooth.lua.d");
  fs::create_directories(wireplumber / "wireplumber.conf.d");
  std::ofstream(wireplumber / "main.lua.d" / "51-tarn-test.lua")
      << "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n";
  std::ofstream(wireplumber / "bluetooth.lua.d" / "51-tarn-test.lua") << "bluez_monitor.enabled = false\n";
  std::ofstream(wireplumber / "wireplumber.conf.d" / "51-tarn-test.conf")
      << "wireplumber.profiles = {\n  main = {\n    hardware.audio = disabled\n    hardware.bluetooth = disabled\n"
         "    hardware.video = disabled\n  }\n}\n";
  // Nothing that would lead the servers or their clients to the desktop's own.
  const std::map<std::string, std::string> apart = {
      {"XDG_RUNTIME_DIR", run.string()}, {"PULSE_SERVER", ""}, {"PULSE_RUNTIME_PATH", ""},
      {"PIPEWIRE_REMOTE", ""},           {"PIPEWIRE_RUNTIME_DIR", ""}};
  // Both maps start from apart. Only the servers then get the prepared config and state folders,
  // the private bus address and empty display variables.
  client_ = apart;
  servers_ = apart;
  servers_["XDG_CONFIG_HOME"] = (folder_ / "config").string();
  servers_["XDG_STATE_HOME"] = (folder_ / "state").string();
  servers_["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (folder_ / "bus").string();
  servers_["DISPLAY"] = "";  // headless: no X11 bell module on the test's X server
  servers_["WAYLAND_DISPLAY"] = "";
}

SoundServer::~SoundServer() {
  End({PulseLayer, SessionManager, PipeWire});
  EndChild(bus_);
}

pid_t SoundServer::Spawn(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& log) const {
  // The log path is built before fork, so the child only opens, duplicates and execs. Append mode
  // lets a restarted server add to its earlier output. The return value is -1 when fork fails,
  // which counts as not running.
  const std::string file = (folder_ / log).string();
  const pid_t child = fork();
  if (child == 0) {
    const int out = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    Exec(program, arguments, servers_);
  }
  return child;
}

bool SoundServer::AwaitPath(const std::string& path, std::chrono::seconds deadline) const {
  const auto end = Clock::now() + deadline;
  // The path appearing is the readiness signal (the bus socket, pipewire-0), checked every 10 ms
  // until the deadline.
  while (!fs::exists(path)) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool SoundServer::Fail(const std::string& what) {
  // Records the reason for Error() and returns false, so callers can write return Fail(...).
  error_ = what;
  return false;
}

bool SoundServer::Start() {
  const std::string bus = (folder_ / "bus").string();
  // Each part is launched only while its pid is negative, so a second Start relaunches just what
  // End stopped. The bus socket is awaited before pipewire starts, and pipewire's socket before
  // the other two.
  if (bus_ < 0) {
    bus_ = Spawn("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus}, "dbus.log");
    if (!AwaitPath(bus, ReadyWithin)) return Fail("the session bus did not start");
  }
  if (parts_[PipeWire] < 0) {
    parts_[PipeWire] = Spawn("pipewire", {}, "pipewire.log");
    if (!AwaitPath((folder_ / "run" / "pipewire-0").string(), ReadyWithin)) return Fail("pipewire did not start");
  }
  if (parts_[SessionManager] < 0) parts_[SessionManager] = Spawn("wireplumber", {}, "wireplumber.log");
  if (parts_[PulseLayer] < 0) parts_[PulseLayer] = Spawn("pipewire-pulse", {}, "pipewire-pulse.log");
  const auto end = Clock::now() + ReadyWithin;
  // The session manager and the PulseAudio layer have no awaited path. Readiness is pactl info
  // succeeding, retried every 20 ms within ReadyWithin.
  while (!Pactl({"info"})) {
    if (Clock::now() >= end) return Fail("pipewire-pulse did not answer");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The null sink lives as long as the PulseAudio layer that loaded it.
  const std::optional<std::string> sinks = Pactl({"list", "short", "sinks"});
  if (!sinks) return Fail("pactl could not list the sinks");
  // This is a substring search for SinkName, so a sink still loaded by a running layer is not
  // loaded twice. set-default-sink runs on every Start.
  if (sinks->find(SinkName) == std::string::npos &&
      !Pactl({"load-module", "module-null-sink", std::string("sink_name=") + SinkName}))
    return Fail("pactl could not load the null sink");
  if (!Pactl({"set-default-sink", SinkName})) return Fail("pactl could not make the null sink the default");
  return true;
}

void SoundServer::End(const std::vector<Part>& parts) {
  // SIGTERM goes to every listed part first so they stop in parallel, then each one is awaited and
  // set to -1. For example, End({PulseLayer}) leaves pipewire running, and Start then restarts
  // only pipewire-pulse.
  for (Part part : parts)
    if (parts_[part] > 0) kill(parts_[part], SIGTERM);
  for (Part part : parts) {
    EndChild(parts_[part]);
    parts_[part] = -1;
  }
}

std::optional<std::string> SoundServer::Pactl(const std::vector<std::string>& arguments) const {
  int out = -1;
  const pid_t child = SpawnReading("pactl", arguments, client_, &out);
  if (child < 0) return std::nullopt;
  std::string text;
  const auto end = Clock::now() + std::chrono::milliseconds(PactlMs);
  // The time left is recomputed on each pass, so PactlMs bounds the whole read and not each chunk.
  // The loop stops at end-of-file, on a read error or at the deadline.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd ready{out, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    char chunk[4096];
    const ssize_t got = read(out, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(out);
  int status = 0;
  // The child gets 1000 ms to exit after its pipe closes, or it is killed and yields nothing.
  if (!AwaitExit(child, 1000, &status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return std::nullopt;
  }
  // Output counts only when pactl exits normally with status 0. Empty output still gives an empty
  // string, which Start treats as success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

std::optional<std::chrono::milliseconds> SoundServer::AwaitSoundAtSink(std::chrono::seconds deadline,
                                                                      int level) const {
  const auto start = Clock::now();
  const auto end = start + deadline;
  int out = -1;
  // The monitor is recorded as raw signed 16-bit little-endian stereo at 44100 Hz, with 20 ms
  // latency so sound shows up soon after it plays.
  const pid_t child = SpawnReading("parecord",
                                   {"--raw", std::string("--device=") + SinkName + ".monitor", "--format=s16le",
                                    "--rate=44100", "--channels=2", "--latency-msec=20"},
                                   client_, &out);
  if (child < 0) return std::nullopt;
  std::optional<std::chrono::milliseconds> heard;
  std::vector<std::uint8_t> bytes;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd ready{out, POLLIN, 0};
    if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    std::uint8_t chunk[8192];
    const ssize_t got = read(out, chunk, sizeof chunk);
    if (got <= 0) break;  // parecord ended: the server went, or never answered
    bytes.insert(bytes.end(), chunk, chunk + got);
    std::size_t at = 0;
    // Both channels' samples are scanned alike. Bytes 0x10, 0x02 give 0x0210 = 528, which is above
    // the default level of 500, so it counts as heard; exactly 500 does not. The elapsed time is
    // measured from before parecord started, at the moment the chunk was read.
    for (; at + 1 < bytes.size() && !heard; at += 2) {
      const auto sample = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
      if (sample > level || sample < -level)
        heard = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    if (heard) break;
    // Only whole scanned samples are removed, so an odd trailing byte joins the next chunk.
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  close(out);
  EndChild(child);
  return heard;
}

std::string SoundServer::Logs() const {
  std::string all;
  // Each log gets a "--- name:" header; a missing file leaves only its header. dbus.log is not
  // included.
  for (const char* log : {"pipewire.log", "wireplumber.log", "pipewire-pulse.log"}) {
    std::ifstream in(folder_ / log);
    all += std::string("--- ") + log + ":\n" +
           std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return all;
}

}  // namespace testsupport
