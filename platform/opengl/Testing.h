// Test controls of the OpenGL layer: the recording driver and what it keeps,
// the driver's texts, failing pixel formats and contexts, and the swap pacing.
// Used by tests only.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/OpenGL.h"

namespace PlatformTest {

// Contexts made while this is on use the recording driver instead of the
// host's: it keeps every GL and WGL call with its arguments, and follows the
// state, matrices, primitives and textures they make. Any device context
// serves it, window or not.
void UseRecordingGL(bool on);

// A context of the recording driver, made current on no window: for tests of
// drawing that need no window.
void MakeRecordingContextCurrent();

// One call as made: its name and its number arguments (pointers left out;
// glGenTextures gives the names it made, glDeleteTextures the names deleted).
struct GLCall {
  std::string name;
  std::vector<double> args;
  PIXELFORMATDESCRIPTOR format{};  // ChoosePixelFormat and SetPixelFormat: the request
};
const std::vector<GLCall>& GLCalls();
// The names of the calls, in order.
std::vector<std::string> GLCallNames();
void ClearGLCalls();

// Column-major, as OpenGL keeps it.
struct GLMatrix {
  float m[16];
};

struct GLRecordedVertex {
  float x, y, z;  // as given
  float s, t;
  float color[4];
  float windowX, windowY;  // through model-view, projection and viewport
};

struct GLRecordedPrimitive {
  GLenum mode;
  std::vector<GLRecordedVertex> vertices;
  bool texture2D;
  GLuint texture;
  bool blend;
  GLenum blendSource, blendDest;
  GLMatrix modelView;
  bool depthTest, depthWrite, colorWrite;  // colorWrite: all four channels
  GLenum depthFunc;
  double depthNear, depthFar;
};
const std::vector<GLRecordedPrimitive>& GLPrimitives();

struct GLRecordedState {
  bool texture2D, blend, depthTest, lighting;
  GLenum blendSource, blendDest;
  float color[4];
  float texCoord[2];
  float clearColor[4];
  GLuint boundTexture;
  GLenum matrixMode;
  GLMatrix modelView, projection;
  int modelViewDepth, projectionDepth;  // stack depth, 1 when nothing is pushed
  int viewport[4];
  GLenum shadeModel;
  int unpackAlignment;
  GLenum readBuffer;
  GLenum depthFunc;
  bool depthMask;
  double depthRange[2];
  bool colorMask[4];
};
const GLRecordedState& GLState();

struct GLRecordedTexture {
  GLint internalFormat;
  int width, height;
  std::vector<std::uint8_t> texels;  // R, G, B, A; the first row first
  GLint minFilter, magFilter, wrapS, wrapT;
  int uploads;  // glTexImage2D and glTexSubImage2D calls
};
// Null for a name that is not a live texture.
const GLRecordedTexture* GLTexture(GLuint name);
int GLLiveTextures();

// What glReadPixels reads from GL_BACK or GL_FRONT: width x height words, each
// R, G, B, A in memory, the bottom row first. Unset buffers read as zero.
void SetGLFramebuffer(GLenum buffer, int width, int height, const std::vector<std::uint32_t>& pixels);
void SetGLMaxTextureSize(int side);
// The depth bits the recording driver's frame has: 16 at start, as every
// window's format.
void SetGLDepthBits(int bits);

// The driver's texts, for the recording driver and the host's alike. The
// extension list is given whole; withSwapControl says whether the layer adds
// "GL_EXT_swap_control" to it, as it does to the driver's own list.
void SetGLVendor(const std::string& vendor);
void SetGLRenderer(const std::string& renderer);
void SetGLExtensions(const std::string& extensions, bool withSwapControl);
// wglGetProcAddress then finds no "wglSwapIntervalEXT".
void HideSwapIntervalEntry(bool hidden);

// The next `calls` ChoosePixelFormat calls answer 0 (-1: every call).
void FailChoosePixelFormat(int calls);
void FailCreateContext(bool fail);
void FailMakeCurrent(bool fail);

// Whether the recording driver's host accepts a swap interval itself. Off at
// start, as under Xvfb. Where it does, the layer watches its first swaps and
// paces only when they come back well ahead of the refresh period.
void SetRecordedHostSwapControl(bool on);
// Whether that host waits in each swap, as a driver that keeps its interval
// does: the simulated clock moves on by the interval's period. Off at start:
// its swaps return at once, as SDL's offscreen driver's do.
void SetRecordedHostSwapWaits(bool waits);
// Swap pacing where the host holds no interval or does not keep it; on at start.
void SetSwapPacing(bool on);
// While on, the pacing's wait moves the simulated clock on to the end of the
// wait instead of sleeping.
void SetPacingAdvancesClock(bool on);
// While set, the pacing's sleep hands its deadline to this instead of
// sleeping: an absolute time on CLOCK_MONOTONIC, the clock the performance
// counter counts in 100 ns ticks. It is to move the simulated clock on to that
// time. Null: the pacing sleeps.
void SetPacingSleep(std::function<void(const timespec& deadline)> sleep);
// The swap interval the layer paces to (0: none), and the refresh rate it
// uses: the real desktop's, whatever the simulated display mode.
int PacedSwapInterval();
int PacingRefreshRate();

// No context current, every context and texture of the recorder gone, the log
// empty, and every control back to its start.
void ResetGL();

}  // namespace PlatformTest
