// Internal to the OpenGL layer: the table of a driver's entry points and the
// context object behind an HGLRC.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/OpenGL.h"

namespace TarnGL {

// One driver's entry points, in the order of TARN_GL_ENTRY_POINTS.
struct Entries {
#define TARN_GL_POINTER(ret, name, params, args) ret(*name) params = nullptr;
  TARN_GL_ENTRY_POINTS(TARN_GL_POINTER)
#undef TARN_GL_POINTER
  const GLubyte* (*glGetString)(GLenum name) = nullptr;
  // Not the program's: the layer's own, for what lies around the client area.
  void (*glScissor)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
};

// The host's driver, loaded on first use; null when an entry point is missing.
const Entries* HostEntries();
// The recording driver.
const Entries& RecorderEntries();

// What the swaps of a context showed while its host held an interval: a
// driver may accept one and still return from every swap at once.
struct SwapWatch {
  enum class Verdict { Watching, Holds, FallsShort };
  Verdict verdict = Verdict::Watching;
  double lastSwap = -1;  // counter ticks when the last watched swap returned (-1: none)
  int early = 0;         // periods well ahead of the interval's
  int held = 0;          // periods close to it
};

struct Context {
  const Entries* entries = nullptr;
  bool recording = false;
  HWND window = nullptr;  // the window the context was made for (null: none)
  void* host = nullptr;   // the host's context
  int format = 0;
  std::string extensions;  // the driver's list with the swap-control name
  int hostInterval = -1;   // the interval last asked of the host (-1: none yet)
  bool hostHoldsInterval = false;
  SwapWatch watch;
  // The drawable's rows below the client area (negative: the client area's
  // rows past the drawable's top), by which the program's viewport and reads
  // are raised; the viewport as the program last set it.
  int rise = 0;
  bool viewportSet = false;
  GLint viewport[4] = {0, 0, 0, 0};
};

// The context current on this thread, or null.
extern thread_local Context* Current;

// The client area at the top-left of the host driver's drawable, whatever
// size a compositor gives the window: the table's glViewport and glReadPixels
// become ones that raise the rows by the context's rise.
void PlaceClientArea(Entries& entries);
// Takes the rise from the drawable's size now, and moves a viewport the
// program set when it changes; after a context is made current and after
// each swap.
void FollowDrawable(Context& context);
// Clears what the drawable holds beyond the client area to black, the
// context's state left as it was; before a swap.
void ClearAroundClient(const Context& context);

// The recorder's log of WGL calls and its controls, used by the WGL part.
bool Recording();
void RecordCall(const char* name, std::initializer_list<double> args);
void RecordPixelFormatCall(const char* name, int result, const PIXELFORMATDESCRIPTOR* request);
void ResetRecorder();

// What the test controls set for the driver's texts; null means the driver's own.
const char* VendorOverride();
const char* RendererOverride();
const char* ExtensionsOverride(bool* withSwapControl);

// Swap pacing, applied after each swap of a window whose host holds no
// interval, or holds one without waiting for it.
void PaceSwap(int interval);
void ResetPacing();
// Takes one swap of a host that holds `interval` into the watch; true once its
// swaps have been found to come back well ahead of the refresh period.
bool HostFallsShort(SwapWatch& watch, int interval);
// What a host that keeps its interval does in a swap: the simulated clock
// moves on by the interval's period. For the recording driver.
void WaitAsTheHostWould(int interval);

}  // namespace TarnGL
