// The host's driver: its entry points, taken once from the host.
#include "platform/host/HostGL.h"
#include "platform/opengl/Driver.h"

namespace TarnGL {

const Entries* HostEntries() {
  static Entries entries;
  static int loaded = 0;  // 1 loaded, -1 an entry point is missing
  if (loaded == 0) {
    bool complete = true;
#define TARN_GL_LOAD(ret, name, params, args)                                          \
  entries.name = reinterpret_cast<ret(*) params>(HostGLProcAddress(#name));            \
  complete = complete && entries.name;
    TARN_GL_ENTRY_POINTS(TARN_GL_LOAD)
    TARN_GL_LOAD(const GLubyte*, glGetString, (GLenum name), (name))
    TARN_GL_LOAD(void, glScissor, (GLint x, GLint y, GLsizei width, GLsizei height), (x, y, width, height))
#undef TARN_GL_LOAD
    if (complete) PlaceClientArea(entries);
    loaded = complete ? 1 : -1;
  }
  return loaded == 1 ? &entries : nullptr;
}

}  // namespace TarnGL
