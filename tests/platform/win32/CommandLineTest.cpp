// The command-line text the entry point hands to WinMain, read back with
// Windows' rules: each table row's arguments are given to a real program on
// that entry point, and its text must split into the same arguments again.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
  ssize_t n;
  while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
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
    EXPECT_EQ(ParseCommandLine(text), args) << "command-line text: [" << text << "]";
  }
}

}  // namespace
