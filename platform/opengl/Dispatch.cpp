// The OpenGL entry points: each goes to the driver of the context current on
// the thread, and does nothing without one.
#include <cstring>

#include "platform/opengl/Driver.h"

namespace TarnGL {
thread_local Context* Current = nullptr;
}

namespace {

template <class T>
T Nothing() {
  return T();
}
template <>
void Nothing<void>() {}

constexpr char SwapControlName[] = "GL_EXT_swap_control";

// True when the list holds the name as a whole word.
bool Lists(const std::string& list, const char* name) {
  const std::size_t length = std::strlen(name);
  for (std::size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
    const bool startsWord = at == 0 || list[at - 1] == ' ';
    const bool endsWord = at + length == list.size() || list[at + length] == ' ';
    if (startsWord && endsWord) return true;
  }
  return false;
}

const GLubyte* Text(const char* text) { return reinterpret_cast<const GLubyte*>(text); }

}  // namespace

#define TARN_GL_FORWARD(ret, name, params, args)   \
  ret name params {                                \
    TarnGL::Context* context = TarnGL::Current;    \
    if (!context) return Nothing<ret>();           \
    return context->entries->name args;            \
  }
TARN_GL_ENTRY_POINTS(TARN_GL_FORWARD)
#undef TARN_GL_FORWARD

const GLubyte* glGetString(GLenum name) {
  TarnGL::Context* context = TarnGL::Current;
  if (!context) return nullptr;
  if (name == GL_VENDOR && TarnGL::VendorOverride()) return Text(TarnGL::VendorOverride());
  if (name == GL_RENDERER && TarnGL::RendererOverride()) return Text(TarnGL::RendererOverride());
  if (name != GL_EXTENSIONS) return context->entries->glGetString(name);
  // Built afresh each time: the text stays valid until the next call.
  bool withSwapControl = true;
  const char* list = TarnGL::ExtensionsOverride(&withSwapControl);
  if (!list) list = reinterpret_cast<const char*>(context->entries->glGetString(GL_EXTENSIONS));
  context->extensions = list ? list : "";
  if (withSwapControl && !Lists(context->extensions, SwapControlName)) {
    if (!context->extensions.empty() && context->extensions.back() != ' ') context->extensions += ' ';
    context->extensions += SwapControlName;
  }
  return Text(context->extensions.c_str());
}
