// The command-line text the entry point hands to WinMain, read back with
// Windows' rules: each table row's arguments are given to a real program on
// that entry point, and its text must split into the same arguments again.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace {

// Windows' command-line parser: blanks separate arguments outside quotes; a
// quote opens or closes a quoted part; backslashes are literal except before a
// quote, where 2n of them give n and the quote delimits, and 2n + 1 give n and
// a literal quote.
std::vector<std::string> ParseCommandLine(const std::string& text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) {
      std::size_t backslashes = 0;
      while (i < text.size() && text[i] == '\\') {
        ++backslashes;
        ++i;
      }
      if (i < text.size() && text[i] == '"') {
        arg.append(backslashes / 2, '\\');
        if (backslashes % 2) {
          arg += '"';
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(backslashes, '\\');
        if (i < text.size() && (quoted || (text[i] != ' ' && text[i] != '\t'))) arg += text[i++];
      }
    }
    args.push_back(arg);
  }
}

constexpr int EchoSeconds = 10;
const std::string Late = "<the program did not end within " + std::to_string(EchoSeconds) + " s>";

// The text the entry point gives WinMain for these arguments.
std::string CommandLineFor(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = COMMAND_LINE_ECHO;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return "<no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  // The echo ends at once; one that does not is stopped at a deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EchoSeconds);
  bool late = false;
  while (spawned == 0) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{out[0], POLLIN, 0};
    const int polled = left > 0 ? poll(&ready, 1, static_cast<int>(left)) : 0;
    if (polled == 0) {
      late = true;
      break;
    }
    if (polled < 0) continue;
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (late) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return Late;
  }
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "<the program did not run>";
  return text;
}

TEST(CommandLineTest, WindowsParserReadsTheArgumentsBack) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"plain"},
      {"two", "words"},
      {"with blank"},
      {"tab\there"},
      {""},
      {"", "after empty"},
      {"C:\\my dir\\", "next"},
      {"C:\\plain\\", "next"},
      {"ends in two\\\\", "next"},
      {"say \"hi\""},
      {"\"", "lone quote"},
      {"back\\\"quote"},
      {"back\\\\\"quote and blank"},
      {"\\\\server\\share\\a b"},
      {"trailing\\"},
      {"a\\b\\c"},
  };
  for (const auto& args : cases) {
    const std::string text = CommandLineFor(args);
    ASSERT_NE(text, Late);
    EXPECT_EQ(ParseCommandLine(text), args) << "command-line text: [" << text << "]";
  }
}

}  // namespace
