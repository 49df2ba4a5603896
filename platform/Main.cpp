// The process entry point: builds the command-line text that follows the
// program name, as Windows hands it to WinMain, and returns WinMain's result as
// the exit code.
#include <string>

#include "platform/Win32.h"

namespace {

// Arguments with blanks or quotes are quoted again so the text reads as the
// original command line would.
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
    for (char c : arg) {
      if (c == '"') text += '\\';
      text += c;
    }
    text += '"';
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  std::string commandLine = CommandLineText(argc, argv);
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
