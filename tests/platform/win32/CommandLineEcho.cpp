// A program on the entry point of tarn_main that writes the command-line text
// its WinMain is given to standard output, for the command-line test.
#include <cstdio>

#include "platform/Win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
  std::fputs(commandLine, stdout);
  return 0;
}
