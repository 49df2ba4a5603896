// A program on the engine that shows an error box, for the box's test. Its
// one argument says when:
//   alone        with no window; after the box it ends with 3
//   window       with its window open; after the box it draws frames until
//                the window is asked to close, and ends with 0
//   asked-first  as window, with SIGTERM raised just before the box
// The box's caption is the window's title, "Box program".
#include <csignal>
#include <cstring>

#include "engine/Tarn.h"

namespace {

constexpr const char* Title = "Box program";

int RunWindow(bool askFirst) {
  TarnWindow* window = NewWindow(RendererOpenGL, false);
  if (!window->OpenWindow(320, 240, -1, true, Title)) {
    delete window;
    return 1;
  }
  if (askFirst) std::raise(SIGTERM);
  ShowErrorBox(Title, "The box of a program with a window.");
  while (!window->QuitRequested()) {
    window->SetView(0, 0, 0, 1, true);
    window->PresentFrame(true, false);
  }
  delete window;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "alone") == 0) {
    ShowErrorBox(Title, "The box of a program with no window.");
    return 3;
  }
  if (std::strcmp(argv[1], "window") == 0) return RunWindow(false);
  if (std::strcmp(argv[1], "asked-first") == 0) return RunWindow(true);
  return 2;
}
