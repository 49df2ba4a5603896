// The client area within the drawable the driver draws. A compositor may give
// a fixed-size window another size (full screen, a maximise that ignores the
// size hints): the drawable follows the window, the program's view does not.
// The client area then stays at the drawable's top-left, as X keeps a
// window's contents when a window manager makes it larger, and the rest is
// black. GL counts rows from the bottom, so the program's viewport and reads
// are raised by the drawable's rows below the client area.
#include "platform/Win32.h"
#include "platform/host/HostGL.h"
#include "platform/opengl/Driver.h"

namespace TarnGL {

namespace {

constexpr GLenum GL_SCISSOR_BOX = 0x0C10;
constexpr GLenum GL_SCISSOR_TEST = 0x0C11;
constexpr GLenum GL_COLOR_CLEAR_VALUE = 0x0C22;

// The driver's own, behind the ones the table hands the program.
void (*DriverViewport)(GLint x, GLint y, GLsizei width, GLsizei height) = nullptr;
void (*DriverReadPixels)(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         GLvoid* pixels) = nullptr;

void ClientViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  Context* context = Current;
  context->viewportSet = true;
  context->viewport[0] = x;
  context->viewport[1] = y;
  context->viewport[2] = width;
  context->viewport[3] = height;
  DriverViewport(x, y + context->rise, width, height);
}

void ClientReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      GLvoid* pixels) {
  DriverReadPixels(x, y + Current->rise, width, height, format, type, pixels);
}

// The drawable's size and the client area's, when the window has both.
bool Sizes(const Context& context, int* drawableWidth, int* drawableHeight, int* clientWidth, int* clientHeight) {
  RECT client{};
  if (!context.window || !GetClientRect(context.window, &client)) return false;
  *clientWidth = client.right - client.left;
  *clientHeight = client.bottom - client.top;
  return *clientWidth > 0 && *clientHeight > 0 &&
         HostGLDrawableSize(context.window, drawableWidth, drawableHeight);
}

}  // namespace

void PlaceClientArea(Entries& entries) {
  DriverViewport = entries.glViewport;
  DriverReadPixels = entries.glReadPixels;
  entries.glViewport = ClientViewport;
  entries.glReadPixels = ClientReadPixels;
}

void FollowDrawable(Context& context) {
  int drawableWidth = 0, drawableHeight = 0, clientWidth = 0, clientHeight = 0;
  const int rise =
      Sizes(context, &drawableWidth, &drawableHeight, &clientWidth, &clientHeight) ? drawableHeight - clientHeight : 0;
  if (rise == context.rise) return;
  context.rise = rise;
  if (context.viewportSet)
    DriverViewport(context.viewport[0], context.viewport[1] + rise, context.viewport[2], context.viewport[3]);
}

void ClearAroundClient(const Context& context) {
  int drawableWidth = 0, drawableHeight = 0, clientWidth = 0, clientHeight = 0;
  if (!Sizes(context, &drawableWidth, &drawableHeight, &clientWidth, &clientHeight)) return;
  if (drawableWidth <= clientWidth && drawableHeight <= clientHeight) return;
  const Entries& gl = *context.entries;
  const GLboolean scissoring = gl.glIsEnabled(GL_SCISSOR_TEST);
  GLint box[4] = {0, 0, 0, 0};
  GLfloat clearColour[4] = {0, 0, 0, 0};
  gl.glGetIntegerv(GL_SCISSOR_BOX, box);
  gl.glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
  gl.glEnable(GL_SCISSOR_TEST);
  gl.glClearColor(0, 0, 0, 1);
  const int below = drawableHeight - clientHeight;  // rows under the client area
  if (drawableWidth > clientWidth) {
    gl.glScissor(clientWidth, 0, drawableWidth - clientWidth, drawableHeight);
    gl.glClear(GL_COLOR_BUFFER_BIT);
  }
  if (below > 0) {
    gl.glScissor(0, 0, drawableWidth < clientWidth ? drawableWidth : clientWidth, below);
    gl.glClear(GL_COLOR_BUFFER_BIT);
  }
  gl.glScissor(box[0], box[1], box[2], box[3]);
  if (!scissoring) gl.glDisable(GL_SCISSOR_TEST);
  gl.glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
}

}  // namespace TarnGL
