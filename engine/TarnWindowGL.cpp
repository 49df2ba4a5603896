// The OpenGL window: construction and destruction, opening, the rendering
// context and pixel format, display modes, full screen and the acceleration probe.
#include "engine/TarnWindowGL.h"

#include <cctype>
#include <cstring>

#include "engine/Input.h"
#include "engine/Services.h"
#include "engine/TarnGraphicGL.h"

PFNWGLSWAPINTERVALEXTPROC TarnWindowGL::SwapIntervalEntry = nullptr;
// Shared by every window, so the frame limiter in PresentFrame measures its period from whichever
// window presented last.
std::uint32_t TarnWindowGL::LastPresentTime = 0;

namespace {

constexpr char ProbeTitle[] = "Tarn OpenGL probe";
constexpr int RendererTextSize = 2048;

// The driver's text, at most 2047 characters, lower-cased; empty when the
// driver gives none.
void CopyLowered(char (&buffer)[RendererTextSize], GLenum name) {
  const char* text = reinterpret_cast<const char*>(glGetString(name));
  std::strncpy(buffer, text ? text : "", RendererTextSize - 1);
  // strncpy leaves no terminator when the text has 2047 or more characters, so the last byte is
  // set by hand.
  buffer[RendererTextSize - 1] = '\0';
  // The cast to unsigned char keeps bytes above 127 out of tolower's undefined negative range; the
  // zero padding stays zero.
  for (char& c : buffer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

// No depth buffer is asked for.
TarnWindowGL::TarnWindowGL() : TarnWindowGL(false) {}

// DepthBuffer decides whether SetupPixelFormat first asks for 16 depth bits.
TarnWindowGL::TarnWindowGL(bool depthBuffer) : DepthBuffer(depthBuffer) { InitClock(); }

TarnWindowGL::~TarnWindowGL() {
  ReleaseCursorPicture();  // while the context is still current
  // Cleared before DestroyWindow, so the WM_DESTROY it sends reaches only WindowProc's own switch,
  // which just sets Quitting.
  MessageFilter = nullptr;
  EventHandler = nullptr;
  ShowSystemCursor();
  // The context is unbound before it is deleted, and the device context is released before the
  // window goes.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(RenderContext);
  ReleaseDC(WindowHandle, DeviceContext);
  // The window may already be gone; the handle is cleared only when this call destroys it.
  if (IsWindow(WindowHandle)) {
    DestroyWindow(WindowHandle);
    WindowHandle = nullptr;
  }
  RestoreDisplayMode();
  // Set on this object only, so a probe window's destruction leaves its creator's Quitting as it
  // was.
  Quitting = true;
}

// AdjustWindowRect grows the client rectangle by frame and caption; for example, a screen 1920
// wide and an outer width of 646 give x = 637.
void TarnWindowGL::PlaceWindowed(RECT* outer, int* x, int* y) const {
  *outer = RECT{0, 0, WindowWidth, WindowHeight};
  AdjustWindowRect(outer, WindowedStyle, FALSE);
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  *x = (screenWidth - (outer->right - outer->left)) / 2;
  *y = (screenHeight - (outer->bottom - outer->top)) / 2;
}

bool TarnWindowGL::OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                              const char* title) {
  // The probe is always a hidden 256 x 256 window with depth -1, so it never changes the display
  // mode.
  if (ProbeMode) {
    width = height = ProbeSide;
    depth = -1;
    windowed = true;
  }
  WindowWidth = width;
  WindowHeight = height;
  WindowDepth = depth;
  TarnGraphicGL::SetScreenSize(width, height, depth);

  DWORD style;
  if (windowed) {
    FullScreen = false;
    // With no size, ChangeDisplayMode changes only the colour depth and keeps the current refresh
    // rate.
    if (depth != -1) ChangeDisplayMode(-1, -1, depth);
    style = WindowedStyle;
  } else {
    FullScreen = true;
    ChangeDisplayMode(width, height, depth);
    style = FullScreenStyle;
  }
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

  HINSTANCE module = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass{};
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = module;
  windowClass.hIcon = LoadIconA(module, MAKEINTRESOURCEA(160));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  // The probe's class paints no background.
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(ProbeMode ? NULL_BRUSH : BLACK_BRUSH));
  windowClass.lpszMenuName = nullptr;
  // The title also names the class, so each distinct title registers its own class.
  windowClass.lpszClassName = title;
  RegisterClassA(&windowClass);  // an existing class of this name serves as well

  RECT outer{0, 0, width, height};
  AdjustWindowRect(&outer, style, FALSE);
  if (ProbeMode) {
    // Without WS_VISIBLE and never shown, the probe stays invisible; its size is not adjusted for
    // a frame.
    WindowHandle = CreateWindowExA(0, title, title, WS_POPUP, 30, 30, ProbeSide, ProbeSide, nullptr, nullptr,
                                   module, nullptr);
  } else {
    const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
    WindowHandle = CreateWindowExA(0, title, title, style, (screenWidth - outerWidth) / 2,
                                   (screenHeight - outerHeight) / 2, outerWidth, outerHeight, nullptr, nullptr,
                                   module, nullptr);
  }
  if (!WindowHandle) return false;
  // WindowProc finds the object through this value; messages sent during CreateWindowExA arrive
  // before it is set and see null.
  SetWindowLongA(WindowHandle, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));

  if (!ProbeMode) {
    SetCaption(title);
    ShowWindow(WindowHandle, SW_SHOW);
    UpdateWindow(WindowHandle);
  }
  InitInput(WindowHandle);
  // Set-up goes on even when this fails; ok is only the return value.
  const bool ok = CreateContext(depth);

  // When glGetString gives null, both flags stay as they were.
  if (const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS))) {
    if (std::strstr(extensions, "GL_EXT_swap_control")) HasSwapControl = true;
    if (std::strstr(extensions, "GL_EXT_texture_rectangle") || std::strstr(extensions, "GL_NV_texture_rectangle"))
      RectangleTextures = true;
  }
  // One pointer for all windows: each window that finds the extension overwrites it.
  if (HasSwapControl)
    SwapIntervalEntry = reinterpret_cast<PFNWGLSWAPINTERVALEXTPROC>(wglGetProcAddress("wglSwapIntervalEXT"));
  TarnGraphicGL::SetScreenSize(width, height, depth);
  InitInput(WindowHandle);
  InitProgramFolder();

  if (!ProbeMode) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    // Clears to black and presents once; with waitWhileInactive set, this blocks while the new
    // window is not in the foreground.
    PresentFrame(true, true);
  }
  // Static, so every OpenWindow overwrites the same two buffers.
  static char vendor[RendererTextSize];
  static char renderer[RendererTextSize];
  CopyLowered(vendor, GL_VENDOR);
  CopyLowered(renderer, GL_RENDERER);
  // Set even when ok is false, so ProbeAcceleration then no longer opens a probe.
  Created = true;
  // SetupPixelFormat set HardwareAccelerated to true; only the operating system's renderer clears
  // it here.
  if (std::strstr(vendor, "microsoft corporation") || std::strstr(renderer, "gdi generic"))
    HardwareAccelerated = false;  // the operating system's software renderer
  glViewport(0, 0, width, height);
  ResetView();
  return ok;
}

bool TarnWindowGL::CreateContext(std::int16_t depth) {
  // After any failure no context is current, so the rest of the set-up does
  // nothing, rather than act on another window's context left current.
  auto fail = [](const char* caption, const char* text) {
    wglMakeCurrent(nullptr, nullptr);
    ShowErrorBox(caption, text);
    return false;
  };
  // Held for the window's life; the destructor releases it.
  DeviceContext = GetDC(WindowHandle);
  PIXELFORMATDESCRIPTOR descriptor;
  // A zero result means both tries in SetupPixelFormat failed; it has already shown its own box.
  if (SetupPixelFormat(DeviceContext, &descriptor, depth) == 0)
    return fail("Could not select fixel format", "OpenGl error : video drivers probably missing.");
  RenderContext = wglCreateContext(DeviceContext);
  if (!RenderContext) return fail("Could not create openGL Context", "OpenGl error");
  if (!wglMakeCurrent(DeviceContext, RenderContext)) return fail("Could not make  openGL Context", "OpenGl error");
  return true;
}

int TarnWindowGL::SetupPixelFormat(HDC deviceContext, PIXELFORMATDESCRIPTOR* descriptor, std::int16_t depth) {
  auto fill = [&](BYTE depthBits) {
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->nSize = PixelFormatDescriptorSize;
    descriptor->nVersion = 1;
    descriptor->dwFlags = PFD_DOUBLEBUFFER;
    descriptor->iPixelType = PFD_TYPE_RGBA;
    // Example: 16 gives 16 colour bits, -1 gives 255.
    descriptor->cColorBits = static_cast<BYTE>(depth & 0xFF);  // -1 asks for the deepest format
    descriptor->cDepthBits = depthBits;
    descriptor->iLayerType = PFD_MAIN_PLANE;
  };
  fill(DepthBuffer ? 16 : 0);
  int format = ChoosePixelFormat(deviceContext, descriptor);
  // Reset before the result is known; OpenWindow may clear it later.
  HardwareAccelerated = true;
  if (format != 0) {
    SetPixelFormat(deviceContext, format, descriptor);
    return format;
  }
  // Second try without a depth buffer.
  fill(0);
  format = ChoosePixelFormat(deviceContext, descriptor);
  if (format != 0) {
    SetPixelFormat(deviceContext, format, descriptor);
    return format;
  }
  ShowErrorBox("Could not initialize openGL", "Please install your video drivers");
  return 0;
}

bool TarnWindowGL::ChangeDisplayMode(std::int16_t width, std::int16_t height, std::int16_t depth) {
  // Zero or negative depth means 16 bits per pixel.
  if (depth <= 0) depth = 16;
  DEVMODEA request{};
  request.dmSize = DEVMODEA_SIZE;
  SavedDisplayMode.dmSize = DEVMODEA_SIZE;
  if (width > 0 && height > 0) {
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    request.dmDisplayFrequency = 75;
    // Each call saves the mode in force before it changes anything, for RestoreDisplayMode and the
    // deactivation in WindowProc.
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
  } else {
    request.dmFields = DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
    request.dmDisplayFrequency = SavedDisplayMode.dmDisplayFrequency;
  }
  request.dmBitsPerPel = static_cast<DWORD>(depth);
  // With -1 these become 0xFFFFFFFF, but in that branch the size fields are not in dmFields, so
  // they are ignored.
  request.dmPelsWidth = static_cast<DWORD>(static_cast<std::int32_t>(width));
  request.dmPelsHeight = static_cast<DWORD>(static_cast<std::int32_t>(height));
  if (ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return true;
  // Once more at any refresh rate.
  request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  // The mode is read again before the second try.
  EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
  return ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}

// CDS_FULLSCREEN makes the change temporary.
void TarnWindowGL::RestoreDisplayMode() { ChangeDisplaySettingsA(&SavedDisplayMode, CDS_FULLSCREEN); }

void TarnWindowGL::SetFullScreen(bool fullScreen) {
  if (fullScreen == FullScreen) return;
  if (!IsWindow(WindowHandle)) return;
  if (!fullScreen) {
    RestoreDisplayMode();
    RECT outer;
    int x, y;
    PlaceWindowed(&outer, &x, &y);
    for (int pass = 0; pass < 2; ++pass) {
      SetWindowLongA(WindowHandle, GWL_STYLE, WindowedStyle);
      MoveWindow(WindowHandle, x, y, outer.right - outer.left, outer.bottom - outer.top, TRUE);
      UpdateWindow(WindowHandle);
    }
    FullScreen = false;
  } else {
    // Full screen uses the size and depth kept by OpenWindow, with the popup at 0,0 over the whole
    // mode.
    ChangeDisplayMode(WindowWidth, WindowHeight, WindowDepth);
    SetWindowLongA(WindowHandle, GWL_STYLE, FullScreenStyle);
    MoveWindow(WindowHandle, 0, 0, WindowWidth, WindowHeight, TRUE);
    UpdateWindow(WindowHandle);
    FullScreen = true;
  }
}

// Before this window has opened, a throwaway probe window reports whether its renderer is the
// operating system's software one; the probe's OpenWindow ignores the 640 x 480 asked for.
// Afterwards the flag from this window's own OpenWindow is returned.
bool TarnWindowGL::ProbeAcceleration() {
  if (!Created) {
    auto* probe = new TarnWindowGL;
    probe->ProbeMode = true;
    probe->OpenWindow(640, 480, 16, true, ProbeTitle);
    HardwareAccelerated = probe->HardwareAccelerated;
    delete probe;
  }
  // A quit asked for before the probe survives it; the probe's own
  // destruction does not count as one.
  return HardwareAccelerated;
}

bool TarnWindowGL::HasRectangleTextures() { return RectangleTextures; }
// Overrides what OpenWindow detected.
void TarnWindowGL::AllowRectangleTextures(bool allow) { RectangleTextures = allow; }
void TarnWindowGL::Restore() { ShowWindow(WindowHandle, SW_SHOWNORMAL); }
void TarnWindowGL::Minimize() { ShowWindow(WindowHandle, SW_MINIMIZE); }
