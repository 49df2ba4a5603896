// A first program on the Tarn engine: a window, a picture loaded from a file
// that moves across it, a sound at every bounce, and ESC to quit. It reads
// data\ball.tga and data\bounce.wav from beside the executable.
#include <cstdint>

#include "engine/Tarn.h"  // the engine's whole public face

// The entry, as on Windows: main() in the tarn_main library calls it and exits
// with what it returns. Its arguments (the command line after the program's
// name among them) are not needed here.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // NewWindow builds the window (RendererDirectX would give the Direct3D back
  // end) and OpenWindow shows it: a 640 x 480 client area, the desktop's colour
  // depth (-1), in a window rather than full screen (true).
  TarnWindow* window = NewWindow(RendererOpenGL, false);
  if (!window->OpenWindow(640, 480, -1, true, "First")) {
    delete window;  // no display or no OpenGL: it has said why on standard error
    return 1;
  }
  window->SetBackgroundColor(0.1f, 0.2f, 0.4f, 1);  // what SetView clears to

  // Pictures come after the window is open. A file name is relative to the
  // executable's folder, written with backslashes: ResolveProgramPath makes
  // the full path in a buffer that the next call overwrites, so pass it on at once.
  TarnGraphic* ball = NewPicture();
  if (!ball->LoadImageFile(ResolveProgramPath("data\\ball.tga"), true, true)) {
    ShowErrorBox("First", "data\\ball.tga could not be read.");
    delete ball;
    delete window;
    return 1;
  }
  // A sound is made directly: volume 100, not looping, one voice. A sound that
  // fails to load (false) stays silent.
  TarnSound* bounce = new TarnSound;
  bounce->Load(ResolveProgramPath("data\\bounce.wav"), 100, false, 1);

  // One pass a frame; the frames come at the display's rate.
  const float size = ball->Width();
  float x = 100, y = 60, dx = 3, dy = -2;  // where the ball is, and its step a frame
  while (!window->QuitRequested()) {     // true after the close box or RequestQuit
    window->SetView(0, 0, 0, 1, true);   // one unit a pixel, origin top left, cleared
    x += dx;
    y += dy;
    if (x < 0 || x + size > window->Width()) {
      dx = -dx;
      bounce->Play();
    }
    if (y < 0 || y + size > window->Height()) {
      dy = -dy;
      bounce->Play();
    }
    // The whole picture, blended by its alpha, with its top-left corner at (x, y).
    ball->BlendRegion(0, 0, size, size, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), false, false);
    // Shows the frame, handles one window message, and waits while the window
    // is in the background.
    window->PresentFrame(true, false);
    if (KeyHeld(KeyEscape)) window->RequestQuit();
  }

  // The sound and the picture go before the window, each by delete.
  delete bounce;
  delete ball;
  delete window;
  return 0;
}
