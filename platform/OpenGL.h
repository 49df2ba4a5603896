// Our stand-in for opengl32: the OpenGL 1.1 entry points the engine calls, the
// WGL calls and GDI pixel formats, and the "GL_EXT_swap_control" extension.
// The GL calls go to the driver of the context current on the thread (the
// host's, or the recording driver chosen by the test controls); with no
// context current every call does nothing and answers zero.
//
// The entry points have C++ linkage on purpose: they never collide with the
// system's libGL, which the host loads beside them.
#pragma once

#include "platform/win32/Types.h"

using GLenum = unsigned int;
using GLboolean = unsigned char;
using GLbitfield = unsigned int;
using GLbyte = signed char;
using GLshort = short;
using GLint = int;
using GLsizei = int;
using GLubyte = unsigned char;
using GLushort = unsigned short;
using GLuint = unsigned int;
using GLfloat = float;
using GLclampf = float;
using GLdouble = double;
using GLclampd = double;
using GLvoid = void;

// ---- Constants ---------------------------------------------------------------

constexpr GLenum GL_NO_ERROR = 0;
constexpr GLboolean GL_FALSE = 0;
constexpr GLboolean GL_TRUE = 1;

// Primitives
constexpr GLenum GL_POINTS = 0x0000;
constexpr GLenum GL_LINES = 0x0001;
constexpr GLenum GL_LINE_LOOP = 0x0002;
constexpr GLenum GL_LINE_STRIP = 0x0003;
constexpr GLenum GL_TRIANGLES = 0x0004;
constexpr GLenum GL_TRIANGLE_STRIP = 0x0005;
constexpr GLenum GL_TRIANGLE_FAN = 0x0006;
constexpr GLenum GL_QUADS = 0x0007;

// Blend factors
constexpr GLenum GL_ZERO = 0;
constexpr GLenum GL_ONE = 1;
constexpr GLenum GL_SRC_COLOR = 0x0300;
constexpr GLenum GL_ONE_MINUS_SRC_COLOR = 0x0301;
constexpr GLenum GL_SRC_ALPHA = 0x0302;
constexpr GLenum GL_ONE_MINUS_SRC_ALPHA = 0x0303;
constexpr GLenum GL_DST_ALPHA = 0x0304;
constexpr GLenum GL_ONE_MINUS_DST_ALPHA = 0x0305;

// Buffers
constexpr GLenum GL_FRONT = 0x0404;
constexpr GLenum GL_BACK = 0x0405;
constexpr GLbitfield GL_DEPTH_BUFFER_BIT = 0x00000100;
constexpr GLbitfield GL_COLOR_BUFFER_BIT = 0x00004000;

// Depth test functions
constexpr GLenum GL_LESS = 0x0201;
constexpr GLenum GL_ALWAYS = 0x0207;

// Capabilities
constexpr GLenum GL_LIGHTING = 0x0B50;
constexpr GLenum GL_DEPTH_TEST = 0x0B71;
constexpr GLenum GL_BLEND = 0x0BE2;
constexpr GLenum GL_TEXTURE_2D = 0x0DE1;

// Queries
constexpr GLenum GL_CURRENT_COLOR = 0x0B00;
constexpr GLenum GL_MATRIX_MODE = 0x0BA0;
constexpr GLenum GL_VIEWPORT = 0x0BA2;
constexpr GLenum GL_DEPTH_BITS = 0x0D56;
constexpr GLenum GL_MODELVIEW_MATRIX = 0x0BA6;
constexpr GLenum GL_PROJECTION_MATRIX = 0x0BA7;
constexpr GLenum GL_TEXTURE_BINDING_2D = 0x8069;
constexpr GLenum GL_MAX_TEXTURE_SIZE = 0x0D33;
constexpr GLenum GL_BLEND_DST = 0x0BE0;
constexpr GLenum GL_BLEND_SRC = 0x0BE1;
constexpr GLenum GL_VENDOR = 0x1F00;
constexpr GLenum GL_RENDERER = 0x1F01;
constexpr GLenum GL_VERSION = 0x1F02;
constexpr GLenum GL_EXTENSIONS = 0x1F03;

// Matrices
constexpr GLenum GL_MODELVIEW = 0x1700;
constexpr GLenum GL_PROJECTION = 0x1701;
constexpr GLenum GL_TEXTURE = 0x1702;

// Shading
constexpr GLenum GL_FLAT = 0x1D00;
constexpr GLenum GL_SMOOTH = 0x1D01;

// Pixel data
constexpr GLenum GL_UNPACK_ALIGNMENT = 0x0CF5;
constexpr GLenum GL_PACK_ALIGNMENT = 0x0D05;
constexpr GLenum GL_UNSIGNED_BYTE = 0x1401;
constexpr GLenum GL_ALPHA = 0x1906;
constexpr GLenum GL_RGB = 0x1907;
constexpr GLenum GL_RGBA = 0x1908;
constexpr GLenum GL_RGB8 = 0x8051;
constexpr GLenum GL_RGBA8 = 0x8058;

// Textures
constexpr GLenum GL_NEAREST = 0x2600;
constexpr GLenum GL_LINEAR = 0x2601;
constexpr GLenum GL_TEXTURE_MAG_FILTER = 0x2800;
constexpr GLenum GL_TEXTURE_MIN_FILTER = 0x2801;
constexpr GLenum GL_TEXTURE_WRAP_S = 0x2802;
constexpr GLenum GL_TEXTURE_WRAP_T = 0x2803;
constexpr GLenum GL_CLAMP = 0x2900;
constexpr GLenum GL_REPEAT = 0x2901;
constexpr GLenum GL_TEXTURE_WIDTH = 0x1000;
constexpr GLenum GL_TEXTURE_HEIGHT = 0x1001;
constexpr GLenum GL_TEXTURE_INTERNAL_FORMAT = 0x1003;

// ---- OpenGL 1.1 entry points -----------------------------------------------
// Every name in this list is one entry point; the layer's forwarding, loading
// and recording are generated from it.
#define TARN_GL_ENTRY_POINTS(X)                                                                                 \
  X(void, glBegin, (GLenum mode), (mode))                                                                       \
  X(void, glEnd, (), ())                                                                                        \
  X(void, glVertex2i, (GLint x, GLint y), (x, y))                                                               \
  X(void, glVertex3i, (GLint x, GLint y, GLint z), (x, y, z))                                                   \
  X(void, glVertex2f, (GLfloat x, GLfloat y), (x, y))                                                           \
  X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                             \
  X(void, glVertex2d, (GLdouble x, GLdouble y), (x, y))                                                         \
  X(void, glTexCoord2f, (GLfloat s, GLfloat t), (s, t))                                                         \
  X(void, glColor3f, (GLfloat red, GLfloat green, GLfloat blue), (red, green, blue))                            \
  X(void, glColor4f, (GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha), (red, green, blue, alpha))      \
  X(void, glMatrixMode, (GLenum mode), (mode))                                                                  \
  X(void, glLoadIdentity, (), ())                                                                               \
  X(void, glOrtho,                                                                                              \
    (GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear, GLdouble zFar),              \
    (left, right, bottom, top, zNear, zFar))                                                                    \
  X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                           \
  X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z))                        \
  X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                                               \
  X(void, glPushMatrix, (), ())                                                                                 \
  X(void, glPopMatrix, (), ())                                                                                  \
  X(void, glViewport, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))                \
  X(void, glClearColor, (GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha),                          \
    (red, green, blue, alpha))                                                                                  \
  X(void, glClear, (GLbitfield mask), (mask))                                                                   \
  X(void, glEnable, (GLenum cap), (cap))                                                                        \
  X(void, glDisable, (GLenum cap), (cap))                                                                       \
  X(GLboolean, glIsEnabled, (GLenum cap), (cap))                                                                \
  X(void, glBlendFunc, (GLenum sfactor, GLenum dfactor), (sfactor, dfactor))                                    \
  X(void, glDepthFunc, (GLenum func), (func))                                                                   \
  X(void, glDepthMask, (GLboolean flag), (flag))                                                                \
  X(void, glDepthRange, (GLclampd zNear, GLclampd zFar), (zNear, zFar))                                         \
  X(void, glColorMask, (GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha),                       \
    (red, green, blue, alpha))                                                                                  \
  X(void, glShadeModel, (GLenum mode), (mode))                                                                  \
  X(void, glGetIntegerv, (GLenum name, GLint * values), (name, values))                                         \
  X(void, glGetFloatv, (GLenum name, GLfloat * values), (name, values))                                         \
  X(GLenum, glGetError, (), ())                                                                                 \
  X(void, glGenTextures, (GLsizei count, GLuint * textures), (count, textures))                                 \
  X(void, glDeleteTextures, (GLsizei count, const GLuint* textures), (count, textures))                         \
  X(void, glBindTexture, (GLenum target, GLuint texture), (target, texture))                                    \
  X(void, glTexImage2D,                                                                                         \
    (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,             \
     GLenum format, GLenum type, const GLvoid* pixels),                                                         \
    (target, level, internalFormat, width, height, border, format, type, pixels))                               \
  X(void, glTexSubImage2D,                                                                                      \
    (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height, GLenum format,    \
     GLenum type, const GLvoid* pixels),                                                                        \
    (target, level, xoffset, yoffset, width, height, format, type, pixels))                                     \
  X(void, glTexParameteri, (GLenum target, GLenum name, GLint value), (target, name, value))                    \
  X(void, glTexParameterf, (GLenum target, GLenum name, GLfloat value), (target, name, value))                  \
  X(void, glGetTexImage, (GLenum target, GLint level, GLenum format, GLenum type, GLvoid * pixels),             \
    (target, level, format, type, pixels))                                                                      \
  X(void, glGetTexLevelParameteriv, (GLenum target, GLint level, GLenum name, GLint * values),                  \
    (target, level, name, values))                                                                              \
  X(void, glPixelStorei, (GLenum name, GLint value), (name, value))                                             \
  X(void, glReadBuffer, (GLenum mode), (mode))                                                                  \
  X(void, glReadPixels,                                                                                         \
    (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid * pixels),             \
    (x, y, width, height, format, type, pixels))                                                                \
  X(void, glFlush, (), ())                                                                                      \
  X(void, glFinish, (), ())

// glGetString is declared on its own: the layer adds "GL_EXT_swap_control" to
// the driver's extension list.
const GLubyte* glGetString(GLenum name);

#define TARN_GL_DECLARE(ret, name, params, args) ret name params;
TARN_GL_ENTRY_POINTS(TARN_GL_DECLARE)
#undef TARN_GL_DECLARE

// ---- GDI pixel formats -------------------------------------------------------

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_STEREO = 0x00000002;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// The caller stores 40 in nSize; the calls refuse a descriptor of any other size.
constexpr WORD PixelFormatDescriptorSize = 40;

struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor is the 40-byte record");
using LPPIXELFORMATDESCRIPTOR = PIXELFORMATDESCRIPTOR*;

// The device's closest format to the request, 1 or more; 0 when none fits.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request);
// Presents the back buffer of the window behind dc, paced to the display's
// refresh rate when a swap interval is set and the host cannot hold it.
BOOL SwapBuffers(HDC dc);

// ---- WGL -----------------------------------------------------------------------

using PROC = void (*)();

// A context for the window behind dc, which must have a pixel format.
HGLRC wglCreateContext(HDC dc);
// (null, null) leaves no context current on the thread.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
HGLRC wglGetCurrentContext();
// Null without a current context, and for names the driver does not offer.
PROC wglGetProcAddress(LPCSTR name);

// "GL_EXT_swap_control": at most one buffer swap every interval video frames;
// 0 swaps at once. False without a current context.
using PFNWGLSWAPINTERVALEXTPROC = BOOL (*)(int interval);
BOOL wglSwapIntervalEXT(int interval);
