// The process entry point: builds the command-line text that follows the
// program name, as Windows hands it to WinMain, and returns WinMain's result as
// the exit code.
#include <string>

#include "platform/Win32.h"

namespace {

// Arguments with blanks or quotes are quoted again so that Windows' parser
// reads the original arguments back: backslashes are doubled where a quote
// follows them (the closing one included), and each quote in the text is
// escaped.
std::string CommandLineText(int argc, char** argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    std::string arg = argv[i];
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
      text += arg;
      continue;
    }
    text += '"';
    std::size_t backslashes = 0;
    for (char c : arg) {
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      if (c == '"') backslashes = backslashes * 2 + 1;
      text.append(backslashes, '\\');
      backslashes = 0;
      text += c;
    }
    text.append(backslashes * 2, '\\');
    text += '"';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine = CommandLineText(argc, argv);
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
