// Pixel formats, WGL contexts, buffer swaps and the swap-control extension.
#include <set>
#include <unordered_map>

#include "platform/Win32.h"
#include "platform/host/HostGL.h"
#include "platform/opengl/Driver.h"
#include "platform/opengl/Testing.h"

namespace {

// The one format of every window: double-buffered RGBA, 8 bits a colour
// channel and no alpha bits (no destination alpha: the frame reads back
// opaque), 16 depth bits.
constexpr int WindowFormat = 1;

struct Controls {
  int failChoose = 0;  // calls left to fail; -1 every call
  bool failCreate = false;
  bool failMakeCurrent = false;
  bool hideSwapInterval = false;
  bool recordedHostSwapControl = false;
  bool recordedHostWaits = false;
};
Controls Fail;

// A window's pixel format, by window (by device where the device has none).
std::unordered_map<const void*, int> Formats;
std::set<TarnGL::Context*> Contexts;
TarnGL::Context RecordingScratch;  // the context of MakeRecordingContextCurrent

// The interval the layer paces swaps to; 0 while the host holds it or none is set.
int PacedInterval = 0;

HWND WindowOf(HDC dc) { return WindowFromDC(dc); }

const void* Device(HDC dc) {
  HWND window = WindowOf(dc);
  return window ? static_cast<const void*>(window) : static_cast<const void*>(dc);
}

bool Known(HGLRC handle) { return Contexts.count(reinterpret_cast<TarnGL::Context*>(handle)) != 0; }

bool HostHoldsInterval(const TarnGL::Context& context) {
  return context.hostHoldsInterval && context.hostInterval > 0;
}

// A host that holds the interval is trusted only once its swaps are seen to
// wait for it; one that returns at once is paced by the layer.
void WatchHostSwap(TarnGL::Context& context) {
  if (!HostHoldsInterval(context)) {
    context.watch.lastSwap = -1;
    return;
  }
  if (TarnGL::HostFallsShort(context.watch, context.hostInterval)) PacedInterval = context.hostInterval;
}

void LeaveCurrent() {
  TarnGL::Context* current = TarnGL::Current;
  if (current && !current->recording) HostMakeGLCurrent(nullptr, nullptr);
  TarnGL::Current = nullptr;
}

}  // namespace

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
  int format = WindowFormat;
  if (!dc || !request || request->nSize != PixelFormatDescriptorSize || request->iPixelType != PFD_TYPE_RGBA)
    format = 0;
  if (format && Fail.failChoose != 0) {
    if (Fail.failChoose > 0) --Fail.failChoose;
    format = 0;
  }
  TarnGL::RecordPixelFormatCall("ChoosePixelFormat", format, request);
  return format;
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
  TarnGL::RecordPixelFormatCall("SetPixelFormat", format, request);
  if (!dc || format != WindowFormat) return FALSE;
  // As on Windows, a device's format is set once.
  auto it = Formats.find(Device(dc));
  if (it != Formats.end()) return it->second == format;
  Formats[Device(dc)] = format;
  return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
  TarnGL::RecordCall("wglCreateContext", {});
  if (!dc || !Formats.count(Device(dc)) || Fail.failCreate) return nullptr;
  auto* context = new TarnGL::Context;
  context->format = Formats[Device(dc)];
  if (TarnGL::Recording()) {
    context->recording = true;
    context->entries = &TarnGL::RecorderEntries();
  } else {
    context->window = WindowOf(dc);
    context->host = context->window ? HostCreateGLContext(context->window) : nullptr;
    if (!context->host) {
      delete context;
      return nullptr;
    }
  }
  Contexts.insert(context);
  return reinterpret_cast<HGLRC>(context);
}

BOOL wglMakeCurrent(HDC dc, HGLRC handle) {
  TarnGL::RecordCall("wglMakeCurrent", {dc ? 1.0 : 0.0, handle ? 1.0 : 0.0});
  if (!handle) {
    LeaveCurrent();
    return TRUE;
  }
  // As WGL does, a failure leaves no context current: the calls that follow
  // do nothing rather than reach a context made for another window.
  if (!dc || !Known(handle) || Fail.failMakeCurrent) {
    LeaveCurrent();
    return FALSE;
  }
  auto* context = reinterpret_cast<TarnGL::Context*>(handle);
  if (!context->recording) {
    const TarnGL::Entries* entries = TarnGL::HostEntries();
    HWND window = WindowOf(dc);
    if (!entries || !window || !HostMakeGLCurrent(window, context->host)) {
      LeaveCurrent();
      return FALSE;
    }
    context->entries = entries;
    context->window = window;
  }
  TarnGL::Current = context;
  if (!context->recording) TarnGL::FollowDrawable(*context);
  return TRUE;
}

BOOL wglDeleteContext(HGLRC handle) {
  TarnGL::RecordCall("wglDeleteContext", {handle ? 1.0 : 0.0});
  if (!handle || !Known(handle)) return FALSE;
  auto* context = reinterpret_cast<TarnGL::Context*>(handle);
  if (TarnGL::Current == context) LeaveCurrent();
  if (context->host) HostDeleteGLContext(context->host);
  Contexts.erase(context);
  delete context;
  return TRUE;
}

HGLRC wglGetCurrentContext() { return reinterpret_cast<HGLRC>(TarnGL::Current); }

PROC wglGetProcAddress(LPCSTR name) {
  if (!TarnGL::Current || !name) return nullptr;
  if (std::string(name) == "wglSwapIntervalEXT" && !Fail.hideSwapInterval)
    return reinterpret_cast<PROC>(&wglSwapIntervalEXT);
  return nullptr;
}

BOOL wglSwapIntervalEXT(int interval) {
  TarnGL::RecordCall("wglSwapIntervalEXT", {double(interval)});
  TarnGL::Context* context = TarnGL::Current;
  if (!context || interval < 0) return FALSE;
  // Asked every frame: the host is asked only when the interval changes.
  if (context->recording || interval != context->hostInterval) {
    context->hostHoldsInterval = context->recording ? Fail.recordedHostSwapControl : HostSetGLSwapInterval(interval);
    context->hostInterval = interval;
  }
  const bool hostKeepsIt =
      context->hostHoldsInterval && context->watch.verdict != TarnGL::SwapWatch::Verdict::FallsShort;
  PacedInterval = hostKeepsIt ? 0 : interval;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  TarnGL::RecordCall("SwapBuffers", {});
  if (!dc || !Formats.count(Device(dc))) return FALSE;
  TarnGL::Context* context = TarnGL::Current;
  // The context draws the window swapped; what lies around the client area
  // is the layer's to fill, and a new drawable size takes effect from the
  // next frame.
  const bool drawn = context && !context->recording && context->window == WindowOf(dc);
  if (drawn) TarnGL::ClearAroundClient(*context);
  if (context && !context->recording) HostSwapGLWindow(WindowOf(dc));
  if (drawn) TarnGL::FollowDrawable(*context);
  if (context && context->recording && Fail.recordedHostWaits && HostHoldsInterval(*context))
    TarnGL::WaitAsTheHostWould(context->hostInterval);
  if (context) WatchHostSwap(*context);
  TarnGL::PaceSwap(PacedInterval);
  return TRUE;
}

namespace PlatformTest {

void MakeRecordingContextCurrent() {
  LeaveCurrent();
  RecordingScratch = TarnGL::Context{};
  RecordingScratch.recording = true;
  RecordingScratch.entries = &TarnGL::RecorderEntries();
  TarnGL::Current = &RecordingScratch;
}

void HideSwapIntervalEntry(bool hidden) { Fail.hideSwapInterval = hidden; }
void FailChoosePixelFormat(int calls) { Fail.failChoose = calls; }
void FailCreateContext(bool fail) { Fail.failCreate = fail; }
void FailMakeCurrent(bool fail) { Fail.failMakeCurrent = fail; }
void SetRecordedHostSwapControl(bool on) { Fail.recordedHostSwapControl = on; }
void SetRecordedHostSwapWaits(bool waits) { Fail.recordedHostWaits = waits; }
int PacedSwapInterval() { return PacedInterval; }

void ResetGL() {
  LeaveCurrent();
  for (TarnGL::Context* context : Contexts) {
    if (context->host) HostDeleteGLContext(context->host);
    delete context;
  }
  Contexts.clear();
  Formats.clear();
  Fail = Controls{};
  PacedInterval = 0;
  TarnGL::ResetRecorder();
  TarnGL::ResetPacing();
}

}  // namespace PlatformTest
