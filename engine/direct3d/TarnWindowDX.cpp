// TarnWindowDX: construction and destruction, opening (native window, desktop
// depth, DirectDraw objects, surfaces, device with its fallbacks), the switch
// between windowed and full screen, and the release of the DirectX objects.
#include "engine/direct3d/TarnWindowDX.h"

#include <cstdio>
#include <cstring>

#include "engine/Input.h"
#include "engine/direct3d/Records.h"
#include "engine/direct3d/TarnGraphicDX.h"

namespace {

// There is no sizing border or maximise box, so the user cannot change the client size the back
// buffer and viewport were made for.
constexpr DWORD WindowedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD FullScreenStyle = WS_POPUP | WS_VISIBLE;
constexpr int IconResource = 160;

const char* const ContextBox = "can't create directX context, please reinstall direct X";
const char* const FullScreenContextBox = "can't create directX context for fullscreen, please reinstall direct X";

// The box has no owner window, and its caption is null, so Windows shows its default caption.
void Box(const char* text) { MessageBoxA(nullptr, text, nullptr, MB_OK); }

DDSURFACEDESC2 SurfaceDesc(DWORD flags, DWORD caps) {
  DDSURFACEDESC2 desc = EmptySurfaceDesc();
  desc.dwFlags = flags;
  desc.ddsCaps.dwCaps = caps;
  return desc;
}

struct Frame {
  int x, y, width, height;
};

// The outer size of a client area in the given style, centred on the screen.
Frame CentredFrame(int width, int height, DWORD style) {
  // AdjustWindowRect grows the client rectangle by the caption and borders of the style. The outer
  // size is then centred: an outer width of 646 on a 1024-wide screen gives x = 189.
  RECT r = {0, 0, width, height};
  AdjustWindowRect(&r, style, FALSE);
  const int w = r.right - r.left, h = r.bottom - r.top;
  return {(GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2, w, h};
}

}  // namespace

TarnWindowDX::TarnWindowDX(bool)
    : DrawnCursor(false),
      WindowHandle(nullptr),
      DirectDraw(nullptr),
      PrimarySurface(nullptr),
      BackBuffer(nullptr),
      Direct3D(nullptr),
      Device(nullptr),
      ClearColor(0),
      MessageFilter(nullptr),
      EventHandler(nullptr),
      FramePeriod(0),
      Brightness(1.0f),
      FullScreen(false),
      WindowWidth(0),
      WindowHeight(0),
      WindowDepth(0),
      Quitting(false),
      OwnsBackBuffer(false) {
  // A zero dmSize means no desktop mode was saved, and the destructor checks it before restoring
  // one.
  std::memset(&SavedDisplayMode, 0, sizeof SavedDisplayMode);
}

// The cursor picture and the DirectX objects go before the window. The desktop mode saved by
// ChangeDisplayDepth is put back last.
TarnWindowDX::~TarnWindowDX() {
  ReleaseCursorPicture();
  ReleaseDirectX();
  FullScreen = false;
  ClearColor = 0;
  EventHandler = nullptr;
  MessageFilter = nullptr;
  FramePeriod = 0;
  Brightness = 1.0f;
  if (WindowHandle && IsWindow(WindowHandle)) DestroyWindow(WindowHandle);
  WindowHandle = nullptr;
  if (SavedDisplayMode.dmSize != 0) ChangeDisplaySettingsA(&SavedDisplayMode, CDS_FULLSCREEN);
}

bool TarnWindowDX::OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                              const char* title) {
  // The sizes and mode are stored first, because the surface, viewport and device code read them
  // from the fields.
  WindowWidth = width;
  WindowHeight = height;
  WindowDepth = depth;
  FullScreen = !windowed;
  return CreateNativeWindow(width, height, depth, title);
}

bool TarnWindowDX::CreateNativeWindow(std::int16_t width, std::int16_t height, std::int16_t depth, const char* title) {
  DWORD style = WindowedStyle;
  // A refused change leaves the desktop as it was; opening goes on.
  if (depth != -1) ChangeDisplayDepth(-1, -1, depth);

  HINSTANCE instance = GetModuleHandleA(nullptr);
  WNDCLASSA windowClass;
  std::memset(&windowClass, 0, sizeof windowClass);
  windowClass.style = 0;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IconResource));
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = ClassName;
  // The style is chosen here but is used only by CreateWindowExA below; the class itself is the
  // same in both modes.
  if (FullScreen) style = FullScreenStyle;
  // Registered again by every opening; an existing class is simply used.
  RegisterClassA(&windowClass);

  // Full screen too is created centred; the exclusive level then takes the screen.
  const Frame frame = CentredFrame(width, height, style);
  WindowHandle = CreateWindowExA(0, ClassName, title, style, frame.x, frame.y, frame.width, frame.height, nullptr,
                                 nullptr, instance, nullptr);
  if (!WindowHandle) return false;
  // The object pointer is stored in the window's user data before showing and painting the window,
  // which send it messages.
  SetWindowLongA(WindowHandle, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(WindowHandle, SW_SHOW);
  UpdateWindow(WindowHandle);
  // Input is set up on the new window before DirectX opens, so a DirectX failure still leaves the
  // window with input.
  InitInput(WindowHandle);
  return OpenDirectX();
}

bool TarnWindowDX::OpenDirectX() {
  if (FullScreen) {
    if (!CreateFullscreenSurfaces()) {
      Box(FullScreenContextBox);
      return false;
    }
  } else if (!CreateWindowedSurfaces()) {
    Box(ContextBox);
    return false;
  }
  return CreateDevice();
}

bool TarnWindowDX::CreateDirectDraw() {
  // An existing DirectDraw is kept across switches between the modes. If the Direct3D query below
  // failed earlier, this returns true with Direct3D null, and CreateDevice then refuses.
  if (DirectDraw) return true;
  if (FAILED(DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&DirectDraw), IID_IDirectDraw7, nullptr))) {
    DirectDraw = nullptr;
    return false;
  }
  if (FAILED(DirectDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&Direct3D)))) {
    Direct3D = nullptr;
    return false;
  }
  return true;
}

bool TarnWindowDX::CreateWindowedSurfaces() {
  if (!CreateDirectDraw()) return false;
  if (PrimarySurface) {
    // The chain's back surface goes with its primary; a windowed back buffer
    // of its own goes separately.
    if (BackBuffer && OwnsBackBuffer) BackBuffer->Release();
    PrimarySurface->Release();
    PrimarySurface = nullptr;
    BackBuffer = nullptr;
    OwnsBackBuffer = false;
  }
  // The normal level shares the desktop with other windows; the window's surfaces live inside the
  // desktop's mode.
  if (FAILED(DirectDraw->SetCooperativeLevel(WindowHandle, DDSCL_NORMAL))) {
    Box("could not change cooperative level");
    return false;
  }
  DDSURFACEDESC2 primary = SurfaceDesc(DDSD_CAPS, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY);
  if (FAILED(DirectDraw->CreateSurface(&primary, &PrimarySurface, nullptr))) {
    PrimarySurface = nullptr;
    Box("can't create primary surface for window mode");
    return false;
  }
  // This is an offscreen surface of the client size, created with the 3D device capability so the
  // device can render into it. This window owns it, unlike the back surface of a flipping chain.
  DDSURFACEDESC2 back = SurfaceDesc(DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH,
                                    DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
  back.dwWidth = static_cast<DWORD>(WindowWidth);
  back.dwHeight = static_cast<DWORD>(WindowHeight);
  if (FAILED(DirectDraw->CreateSurface(&back, &BackBuffer, nullptr))) {
    BackBuffer = nullptr;
    Box("can't create backbuffer");
    return false;
  }
  OwnsBackBuffer = true;
  IDirectDrawClipper* clipper = nullptr;
  // A failed clipper returns false but keeps the surfaces just made; the next opening or switch
  // releases them.
  if (FAILED(DirectDraw->CreateClipper(0, &clipper, nullptr)) || !clipper) return false;
  // The clipper keeps blits to the primary inside the window. It is released right after
  // SetClipper because the surface holds its own reference to it.
  clipper->SetHWnd(0, WindowHandle);
  PrimarySurface->SetClipper(clipper);
  clipper->Release();
  ClearSurface(PrimarySurface);
  ClearSurface(BackBuffer);
  return true;
}

void TarnWindowDX::ClearSurface(IDirectDrawSurface7* surface) {
  if (!surface) return;
  DDBLTFX effects;
  std::memset(&effects, 0, sizeof effects);
  // A fill colour of 0 is black in any pixel format, so one fill serves 16-bit and 32-bit surfaces
  // alike.
  effects.dwSize = BltFxSize;
  effects.dwFillColor = 0;
  surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &effects);
}

bool TarnWindowDX::CreateFullscreenSurfaces() {
  if (!CreateDirectDraw()) return false;
  if (PrimarySurface) {
    PrimarySurface->Release();
    PrimarySurface = nullptr;
  }
  if (BackBuffer) {
    if (OwnsBackBuffer) BackBuffer->Release();
    BackBuffer = nullptr;
    OwnsBackBuffer = false;
  }
  // Exclusive full screen needs the window handle. DDSCL_FPUSETUP lets Direct3D keep the FPU in
  // its faster single-precision setup.
  if (FAILED(DirectDraw->SetCooperativeLevel(
          WindowHandle, DDSCL_FULLSCREEN | DDSCL_ALLOWREBOOT | DDSCL_EXCLUSIVE | DDSCL_FPUSETUP))) {
    Box("could not change cooperative level");
    return false;
  }
  // A depth of 0 or below becomes 16 bits, both for the mode set here and for the message below.
  if (WindowDepth <= 0) WindowDepth = 16;
  if (FAILED(DirectDraw->SetDisplayMode(WindowWidth, WindowHeight, WindowDepth, 0, 0))) {
    char text[96];
    std::snprintf(text, sizeof text, "Could not switch screen to %dx%d %d bits", WindowWidth, WindowHeight,
                  WindowDepth);
    Box(text);
    return false;
  }
  DDSURFACEDESC2 primary =
      SurfaceDesc(DDSD_CAPS | DDSD_BACKBUFFERCOUNT,
                  DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE | DDSCAPS_VIDEOMEMORY);
  // One back buffer makes a two-surface flipping chain. Its back surface is attached to the
  // primary rather than owned separately, so OwnsBackBuffer stays false.
  primary.dwBackBufferCount = 1;
  if (FAILED(DirectDraw->CreateSurface(&primary, &PrimarySurface, nullptr))) {
    PrimarySurface = nullptr;
    return false;
  }
  DDSCAPS2 caps;
  std::memset(&caps, 0, sizeof caps);
  caps.dwCaps = DDSCAPS_BACKBUFFER;
  if (FAILED(PrimarySurface->GetAttachedSurface(&caps, &BackBuffer))) {
    BackBuffer = nullptr;
    return false;
  }
  // Full screen covers the whole display, so neither surface needs a clipper.
  PrimarySurface->SetClipper(nullptr);
  BackBuffer->SetClipper(nullptr);
  ClearSurface(PrimarySurface);
  ClearSurface(BackBuffer);
  return true;
}

void TarnWindowDX::ReleaseDevice(bool endScene) {
  if (!Device) return;
  // The pictures must not keep drawing on a released device.
  if (TarnGraphicDX::Device == Device) TarnGraphicDX::UnbindDevice(false);
  // endScene is true only where a scene may still be open; the destructor path passes false.
  if (endScene) Device->EndScene();
  Device->Release();
  Device = nullptr;
}

bool TarnWindowDX::CreateDevice() {
  ReleaseDevice(true);
  if (!Direct3D || !BackBuffer) return false;
  // Device types are tried from the fastest down: hardware transform and lighting, then hardware,
  // then software RGB. The first one that succeeds is kept.
  const GUID* const types[] = {&IID_IDirect3DTnLHalDevice, &IID_IDirect3DHALDevice, &IID_IDirect3DRGBDevice};
  for (const GUID* type : types) {
    if (SUCCEEDED(Direct3D->CreateDevice(*type, BackBuffer, &Device)) && Device) break;
    Device = nullptr;
  }
  if (!Device) return false;
  // The viewport covers the whole client size with the full depth range of 0 to 1.
  D3DVIEWPORT7 viewport = {0, 0, static_cast<DWORD>(WindowWidth), static_cast<DWORD>(WindowHeight), 0.0f, 1.0f};
  if (FAILED(Device->SetViewport(&viewport))) return false;
  // Each picture draws through the class-wide pointers, so it must be rebound after each device
  // created here.
  TarnGraphicDX::BindDevice(DirectDraw, Device, BackBuffer, WindowWidth, WindowHeight);
  return true;
}

bool TarnWindowDX::ReleaseDirectX() {
  ReleaseDevice(false);
  // The pictures are unbound from DirectDraw only when it is this window's object, and before that
  // object is released.
  if (TarnGraphicDX::DirectDraw == DirectDraw && DirectDraw) TarnGraphicDX::UnbindDevice(true);
  if (Direct3D) Direct3D->Release();
  // Only a windowed back buffer is released on its own; the back surface of a chain goes with its
  // primary.
  if (BackBuffer && OwnsBackBuffer) BackBuffer->Release();
  BackBuffer = nullptr;
  OwnsBackBuffer = false;
  if (PrimarySurface) PrimarySurface->Release();
  PrimarySurface = nullptr;
  if (DirectDraw) DirectDraw->Release();
  Device = nullptr;
  PrimarySurface = nullptr;
  BackBuffer = nullptr;
  Direct3D = nullptr;
  DirectDraw = nullptr;
  return true;
}

void TarnWindowDX::SetFullScreen(bool on) {
  // Asking for the current mode does nothing, and keeps the device and surfaces.
  if (on == FullScreen) return;
  FullScreen = on;
  // The device goes first, ending its scene, because the surfaces it renders into are about to be
  // replaced.
  ReleaseDevice(true);
  if (!on) {
    if (!WindowHandle || !IsWindow(WindowHandle) || !DirectDraw) return;
    // The desktop mode comes back before the window is given its windowed style and centred frame.
    DirectDraw->RestoreDisplayMode();
    const Frame frame = CentredFrame(WindowWidth, WindowHeight, WindowedStyle);
    SetWindowLongA(WindowHandle, GWL_STYLE, static_cast<LONG_PTR>(WindowedStyle));
    MoveWindow(WindowHandle, frame.x, frame.y, frame.width, frame.height, TRUE);
    UpdateWindow(WindowHandle);
    FullScreen = false;
    CreateWindowedSurfaces();
    CreateDevice();
  } else {
    if (!WindowHandle || !IsWindow(WindowHandle)) return;
    SetWindowLongA(WindowHandle, GWL_STYLE, static_cast<LONG_PTR>(FullScreenStyle));
    // The popup window covers the screen from (0, 0) at the mode's size, which
    // CreateFullscreenSurfaces then sets.
    MoveWindow(WindowHandle, 0, 0, WindowWidth, WindowHeight, TRUE);
    UpdateWindow(WindowHandle);
    CreateFullscreenSurfaces();
    FullScreen = true;
    CreateDevice();
  }
}

bool TarnWindowDX::ChangeDisplayDepth(std::int16_t width, std::int16_t height, std::int16_t depth) {
  // A depth of 0 or below becomes 16 bits, as in CreateFullscreenSurfaces.
  if (depth <= 0) depth = 16;
  DEVMODEA request;
  std::memset(&request, 0, sizeof request);
  request.dmSize = DEVMODEA_SIZE;
  // Setting dmSize marks a saved mode for the destructor, which restores SavedDisplayMode on the
  // way out.
  SavedDisplayMode.dmSize = DEVMODEA_SIZE;
  if (width > 0 && height > 0) {
    // With an explicit size, 75 Hz is asked for, alongside the depth and size.
    request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    request.dmDisplayFrequency = 75;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
  } else {
    // Only the depth changes: the desktop keeps its size and refresh rate.
    request.dmFields = DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
    request.dmDisplayFrequency = SavedDisplayMode.dmDisplayFrequency;
  }
  request.dmBitsPerPel = static_cast<DWORD>(depth);
  // In a depth-only call, -1 becomes a huge unsigned value. The first attempt does not read it,
  // because its fields leave out the width and height.
  request.dmPelsWidth = static_cast<DWORD>(width);
  request.dmPelsHeight = static_cast<DWORD>(height);
  if (ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL) return true;
  // The second attempt drops the refresh rate and asks for the depth and size only.
  request.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &SavedDisplayMode);
  return ChangeDisplaySettingsA(&request, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
}
