// The recording driver: keeps every call with its arguments and follows the
// state the engine's calls make (capabilities, colour, matrices, primitives,
// textures), so that tests can check exact numbers without a GPU.
#include <cmath>
#include <cstring>
#include <map>

#include "platform/opengl/Driver.h"
#include "platform/opengl/Testing.h"

namespace {

using PlatformTest::GLCall;
using PlatformTest::GLMatrix;
using PlatformTest::GLRecordedPrimitive;
using PlatformTest::GLRecordedState;
using PlatformTest::GLRecordedTexture;
using PlatformTest::GLRecordedVertex;

// Matrices are column-major as in OpenGL, so the diagonal sits at elements 0, 5, 10 and 15.
GLMatrix Identity() {
  GLMatrix m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1;
  return m;
}

// Returns a times b for column-major matrices: element (row, col) lives at col * 4 + row. Each sum
// is built in double and rounded to float once, so chains of products keep float precision per
// step. MultiplyCurrent passes the current matrix as a, so the new matrix acts on vertices first,
// as OpenGL's right-multiplication does.
GLMatrix Multiply(const GLMatrix& a, const GLMatrix& b) {
  GLMatrix r{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[k * 4 + row]) * b.m[col * 4 + k];
      r.m[col * 4 + row] = static_cast<float>(sum);
    }
  return r;
}

// Computes out = m * in with `in` as a column vector, in double throughout.
void Transform(const GLMatrix& m, const double in[4], double out[4]) {
  for (int row = 0; row < 4; ++row) {
    out[row] = 0;
    for (int k = 0; k < 4; ++k) out[row] += m.m[k * 4 + row] * in[k];
  }
}

// The recorder's start values, matching OpenGL's initial state. Fields not set here stay zero from
// value-initialisation, such as the near depth range, the viewport and the bound texture. A stack
// depth of 1 counts the current matrix alone, with its stack empty.
GLRecordedState StartState() {
  GLRecordedState s{};
  s.blendSource = GL_ONE;
  s.blendDest = GL_ZERO;
  s.color[0] = s.color[1] = s.color[2] = s.color[3] = 1;
  s.matrixMode = GL_MODELVIEW;
  s.modelView = s.projection = Identity();
  s.modelViewDepth = s.projectionDepth = 1;
  s.shadeModel = GL_SMOOTH;
  s.unpackAlignment = 4;
  s.readBuffer = GL_BACK;
  s.depthFunc = GL_LESS;
  s.depthMask = true;
  s.depthRange[1] = 1;
  s.colorMask[0] = s.colorMask[1] = s.colorMask[2] = s.colorMask[3] = true;
  return s;
}

// A colour buffer that tests fill with SetGLFramebuffer. Row y starts at y * width, counting rows
// from the bottom as glReadPixels does. Each pixel is a 32-bit word handed back as it stands.
struct Framebuffer {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// All recorded state lives in this one process-wide object, so every recording context shares it;
// ResetRecorder replaces it whole. Texture names start at 1 because 0 means no texture is bound.
struct Recorder {
  std::vector<GLCall> calls;
  GLRecordedState state = StartState();
  std::vector<GLMatrix> modelViewStack, projectionStack;
  std::vector<GLRecordedPrimitive> primitives;
  bool inPrimitive = false;
  std::map<GLuint, GLRecordedTexture> textures;
  GLuint nextTexture = 1;
  Framebuffer back, front;
  int maxTextureSize = 16384;
  int depthBits = 16;
};
Recorder R;

// Separate Set flags let a test override a text with an empty string; unset texts fall back to the
// driver's own.
struct Controls {
  bool recording = false;
  bool vendorSet = false, rendererSet = false, extensionsSet = false;
  std::string vendor, renderer, extensions;
  bool extensionsWithSwapControl = true;
};
Controls C;

// The third field, the pixel-format descriptor, stays empty for GL calls.
void Log(const char* name, std::initializer_list<double> args) { R.calls.push_back({name, args, {}}); }

// Any mode other than GL_PROJECTION, GL_TEXTURE included, reads and writes the modelview matrix.
GLMatrix& CurrentMatrix() { return R.state.matrixMode == GL_PROJECTION ? R.state.projection : R.state.modelView; }

void MultiplyCurrent(const GLMatrix& m) { CurrentMatrix() = Multiply(CurrentMatrix(), m); }

// Outside glBegin/glEnd the vertex is dropped. Inside, RecBegin has already pushed a primitive, so
// back() is valid. Colour and texture coordinate are taken as they stand at this vertex. Worked
// example: glOrtho(0, 640, 480, 0, -1, 1) with viewport (0, 0, 640, 480) maps (0, 0) to clip (-1,
// 1), giving windowX 0 and windowY 480.
void Vertex(double x, double y, double z) {
  if (!R.inPrimitive) return;
  GLRecordedVertex v{};
  v.x = static_cast<float>(x);
  v.y = static_cast<float>(y);
  v.z = static_cast<float>(z);
  v.s = R.state.texCoord[0];
  v.t = R.state.texCoord[1];
  std::memcpy(v.color, R.state.color, sizeof v.color);
  const double object[4] = {x, y, z, 1};
  double eye[4], clip[4];
  Transform(R.state.modelView, object, eye);
  Transform(R.state.projection, eye, clip);
  // A clip w of zero is replaced by 1 so that the divide stays finite.
  const double w = clip[3] != 0 ? clip[3] : 1;
  const int* vp = R.state.viewport;
  v.windowX = static_cast<float>(vp[0] + (clip[0] / w + 1) * vp[2] / 2);
  v.windowY = static_cast<float>(vp[1] + (clip[1] / w + 1) * vp[3] / 2);
  R.primitives.back().vertices.push_back(v);
}

// Only these four capabilities are tracked. Others are logged by glEnable and glDisable but change
// nothing, and glIsEnabled reports them as false.
bool* Capability(GLenum cap) {
  switch (cap) {
    case GL_TEXTURE_2D: return &R.state.texture2D;
    case GL_BLEND: return &R.state.blend;
    case GL_DEPTH_TEST: return &R.state.depthTest;
    case GL_LIGHTING: return &R.state.lighting;
    default: return nullptr;
  }
}

// Null when texture 0 is bound or the bound name has been deleted.
GLRecordedTexture* Bound() {
  auto it = R.textures.find(R.state.boundTexture);
  return it == R.textures.end() ? nullptr : &it->second;
}

// Copies RGBA bytes of a width x height block into a texture at (x, y), rows
// as the unpack alignment lays them out.
void Upload(GLRecordedTexture& texture, int x, int y, int width, int height, const void* pixels) {
  // Counted even when pixels is null, so tests can see allocation-only calls.
  ++texture.uploads;
  if (!pixels) return;
  const int align = R.state.unpackAlignment > 0 ? R.state.unpackAlignment : 1;
  // Each row is padded up to a multiple of the alignment. For example, width 1 with alignment 8
  // gives (4 + 7) / 8 * 8 = 8 bytes. RGBA rows are already multiples of 4 bytes, so only alignment
  // 8 can add padding.
  const std::size_t stride = (static_cast<std::size_t>(width) * 4 + align - 1) / align * align;
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col) {
      const int tx = x + col, ty = y + row;
      // Texels outside the texture are skipped, so a block partly past an edge writes only its
      // overlap.
      if (tx < 0 || ty < 0 || tx >= texture.width || ty >= texture.height) continue;
      std::memcpy(&texture.texels[(static_cast<std::size_t>(ty) * texture.width + tx) * 4],
                  bytes + row * stride + static_cast<std::size_t>(col) * 4, 4);
    }
}

// ---- Entry points --------------------------------------------------------------

void RecBegin(GLenum mode) {
  // The primitive snapshots blend, depth, texture and matrix state at glBegin. Changes made before
  // glEnd do not alter these fields, but colour and texture coordinates still reach each vertex.
  Log("glBegin", {double(mode)});
  R.inPrimitive = true;
  GLRecordedPrimitive p{};
  p.mode = mode;
  p.texture2D = R.state.texture2D;
  p.texture = R.state.boundTexture;
  p.blend = R.state.blend;
  p.blendSource = R.state.blendSource;
  p.blendDest = R.state.blendDest;
  p.modelView = R.state.modelView;
  p.depthTest = R.state.depthTest;
  p.depthWrite = R.state.depthMask;
  // Colour writes count as on only when all four channels are writable.
  p.colorWrite = R.state.colorMask[0] && R.state.colorMask[1] && R.state.colorMask[2] && R.state.colorMask[3];
  p.depthFunc = R.state.depthFunc;
  p.depthNear = R.state.depthRange[0];
  p.depthFar = R.state.depthRange[1];
  R.primitives.push_back(p);
}
void RecEnd() {
  Log("glEnd", {});
  R.inPrimitive = false;
}
// Two-component forms place the vertex at z = 0.
void RecVertex2i(GLint x, GLint y) {
  Log("glVertex2i", {double(x), double(y)});
  Vertex(x, y, 0);
}
void RecVertex3i(GLint x, GLint y, GLint z) {
  Log("glVertex3i", {double(x), double(y), double(z)});
  Vertex(x, y, z);
}
void RecVertex2f(GLfloat x, GLfloat y) {
  Log("glVertex2f", {x, y});
  Vertex(x, y, 0);
}
void RecVertex3f(GLfloat x, GLfloat y, GLfloat z) {
  Log("glVertex3f", {x, y, z});
  Vertex(x, y, z);
}
void RecVertex2d(GLdouble x, GLdouble y) {
  Log("glVertex2d", {x, y});
  Vertex(x, y, 0);
}
void RecTexCoord2f(GLfloat s, GLfloat t) {
  Log("glTexCoord2f", {s, t});
  R.state.texCoord[0] = s;
  R.state.texCoord[1] = t;
}
void RecColor3f(GLfloat r, GLfloat g, GLfloat b) {
  Log("glColor3f", {r, g, b});
  R.state.color[0] = r;
  R.state.color[1] = g;
  R.state.color[2] = b;
  // The three-component form resets alpha to 1.
  R.state.color[3] = 1;
}
void RecColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
  Log("glColor4f", {r, g, b, a});
  R.state.color[0] = r;
  R.state.color[1] = g;
  R.state.color[2] = b;
  R.state.color[3] = a;
}
void RecMatrixMode(GLenum mode) {
  Log("glMatrixMode", {double(mode)});
  R.state.matrixMode = mode;
}
void RecLoadIdentity() {
  Log("glLoadIdentity", {});
  CurrentMatrix() = Identity();
}
// Builds OpenGL's orthographic matrix, with the translation in elements 12 to 14. For glOrtho(0,
// 640, 480, 0, -1, 1), m[5] = 2 / (0 - 480) and m[13] = 1, so y = 0 lands at the top of clip
// space.
void RecOrtho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f) {
  Log("glOrtho", {l, r, b, t, n, f});
  GLMatrix m{};
  m.m[0] = static_cast<float>(2 / (r - l));
  m.m[5] = static_cast<float>(2 / (t - b));
  m.m[10] = static_cast<float>(-2 / (f - n));
  m.m[12] = static_cast<float>(-(r + l) / (r - l));
  m.m[13] = static_cast<float>(-(t + b) / (t - b));
  m.m[14] = static_cast<float>(-(f + n) / (f - n));
  m.m[15] = 1;
  MultiplyCurrent(m);
}
void RecTranslatef(GLfloat x, GLfloat y, GLfloat z) {
  Log("glTranslatef", {x, y, z});
  GLMatrix m = Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  MultiplyCurrent(m);
}
// A zero axis logs the call but leaves the matrix unchanged. Otherwise the axis is normalised and
// the rotation matrix is filled in column-major order. For 90 degrees about z, m[1] = 1 and m[4] =
// -1, so the x axis turns into y.
void RecRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) {
  Log("glRotatef", {angle, x, y, z});
  const double length = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
  if (length == 0) return;
  const double ux = x / length, uy = y / length, uz = z / length;
  const double radians = angle * 3.14159265358979323846 / 180;
  const double c = std::cos(radians), s = std::sin(radians), k = 1 - c;
  GLMatrix m = Identity();
  m.m[0] = float(ux * ux * k + c);
  m.m[1] = float(uy * ux * k + uz * s);
  m.m[2] = float(ux * uz * k - uy * s);
  m.m[4] = float(ux * uy * k - uz * s);
  m.m[5] = float(uy * uy * k + c);
  m.m[6] = float(uy * uz * k + ux * s);
  m.m[8] = float(ux * uz * k + uy * s);
  m.m[9] = float(uy * uz * k - ux * s);
  m.m[10] = float(uz * uz * k + c);
  MultiplyCurrent(m);
}
void RecScalef(GLfloat x, GLfloat y, GLfloat z) {
  Log("glScalef", {x, y, z});
  GLMatrix m = Identity();
  m.m[0] = x;
  m.m[5] = y;
  m.m[10] = z;
  MultiplyCurrent(m);
}
// The depth counts the stack plus the current matrix, so one push gives 2. The stacks grow with
// each push and have no set limit.
void RecPushMatrix() {
  Log("glPushMatrix", {});
  if (R.state.matrixMode == GL_PROJECTION) {
    R.projectionStack.push_back(R.state.projection);
    R.state.projectionDepth = static_cast<int>(R.projectionStack.size()) + 1;
  } else {
    R.modelViewStack.push_back(R.state.modelView);
    R.state.modelViewDepth = static_cast<int>(R.modelViewStack.size()) + 1;
  }
}
// On underflow both the matrix and the depths stay as they were. After a pop, both depths are
// recomputed from their stacks.
void RecPopMatrix() {
  Log("glPopMatrix", {});
  auto& stack = R.state.matrixMode == GL_PROJECTION ? R.projectionStack : R.modelViewStack;
  if (stack.empty()) return;  // stack underflow: no change, as OpenGL
  CurrentMatrix() = stack.back();
  stack.pop_back();
  R.state.projectionDepth = static_cast<int>(R.projectionStack.size()) + 1;
  R.state.modelViewDepth = static_cast<int>(R.modelViewStack.size()) + 1;
}
// Vertex maps clip coordinates to window coordinates with exactly these four numbers.
void RecViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  Log("glViewport", {double(x), double(y), double(w), double(h)});
  R.state.viewport[0] = x;
  R.state.viewport[1] = y;
  R.state.viewport[2] = w;
  R.state.viewport[3] = h;
}
void RecClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  Log("glClearColor", {r, g, b, a});
  R.state.clearColor[0] = r;
  R.state.clearColor[1] = g;
  R.state.clearColor[2] = b;
  R.state.clearColor[3] = a;
}
// Only logged: the framebuffers keep whatever SetGLFramebuffer put there.
void RecClear(GLbitfield mask) { Log("glClear", {double(mask)}); }
void RecEnable(GLenum cap) {
  Log("glEnable", {double(cap)});
  if (bool* b = Capability(cap)) *b = true;
}
void RecDisable(GLenum cap) {
  Log("glDisable", {double(cap)});
  if (bool* b = Capability(cap)) *b = false;
}
// Logged like every other query, so tests can see state probes.
GLboolean RecIsEnabled(GLenum cap) {
  Log("glIsEnabled", {double(cap)});
  const bool* b = Capability(cap);
  return b && *b ? GL_TRUE : GL_FALSE;
}
void RecBlendFunc(GLenum s, GLenum d) {
  Log("glBlendFunc", {double(s), double(d)});
  R.state.blendSource = s;
  R.state.blendDest = d;
}
void RecDepthFunc(GLenum func) {
  Log("glDepthFunc", {double(func)});
  R.state.depthFunc = func;
}
void RecDepthMask(GLboolean flag) {
  Log("glDepthMask", {double(flag)});
  R.state.depthMask = flag != GL_FALSE;
}
void RecDepthRange(GLclampd zNear, GLclampd zFar) {
  Log("glDepthRange", {zNear, zFar});
  R.state.depthRange[0] = zNear;
  R.state.depthRange[1] = zFar;
}
void RecColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  Log("glColorMask", {double(red), double(green), double(blue), double(alpha)});
  const GLboolean masks[] = {red, green, blue, alpha};
  for (int i = 0; i < 4; ++i) R.state.colorMask[i] = masks[i] != GL_FALSE;
}
void RecShadeModel(GLenum mode) {
  Log("glShadeModel", {double(mode)});
  R.state.shadeModel = mode;
}
// Names not listed leave values untouched. GL_VIEWPORT writes four integers, the others write one.
void RecGetIntegerv(GLenum name, GLint* values) {
  Log("glGetIntegerv", {double(name)});
  if (!values) return;
  switch (name) {
    case GL_MAX_TEXTURE_SIZE: values[0] = R.maxTextureSize; break;
    case GL_TEXTURE_BINDING_2D: values[0] = static_cast<GLint>(R.state.boundTexture); break;
    case GL_MATRIX_MODE: values[0] = static_cast<GLint>(R.state.matrixMode); break;
    case GL_VIEWPORT: std::memcpy(values, R.state.viewport, sizeof R.state.viewport); break;
    case GL_BLEND_SRC: values[0] = static_cast<GLint>(R.state.blendSource); break;
    case GL_BLEND_DST: values[0] = static_cast<GLint>(R.state.blendDest); break;
    case GL_DEPTH_BITS: values[0] = R.depthBits; break;
    default: break;
  }
}
void RecGetFloatv(GLenum name, GLfloat* values) {
  Log("glGetFloatv", {double(name)});
  if (!values) return;
  switch (name) {
    case GL_MODELVIEW_MATRIX: std::memcpy(values, R.state.modelView.m, sizeof(GLMatrix)); break;
    case GL_PROJECTION_MATRIX: std::memcpy(values, R.state.projection.m, sizeof(GLMatrix)); break;
    case GL_CURRENT_COLOR: std::memcpy(values, R.state.color, sizeof R.state.color); break;
    default: break;
  }
}
// Not logged, and always reports no error.
GLenum RecGetError() { return GL_NO_ERROR; }
// The log holds the count followed by each name handed out. Names keep increasing and are never
// reused after deletion. With null names only the count is logged.
void RecGenTextures(GLsizei count, GLuint* names) {
  GLCall call{"glGenTextures", {double(count)}, {}};
  for (GLsizei i = 0; names && i < count; ++i) {
    const GLuint name = R.nextTexture++;
    names[i] = name;
    GLRecordedTexture texture{};
    texture.minFilter = GL_LINEAR;  // OpenGL's start values (the minifier's mipmap mode stands in as linear)
    texture.magFilter = GL_LINEAR;
    texture.wrapS = texture.wrapT = GL_REPEAT;
    R.textures[name] = texture;
    call.args.push_back(name);
  }
  R.calls.push_back(call);
}
// Name 0 is logged and skipped. Unknown names are erased without effect. Deleting the bound
// texture resets the binding to 0.
void RecDeleteTextures(GLsizei count, const GLuint* names) {
  GLCall call{"glDeleteTextures", {double(count)}, {}};
  for (GLsizei i = 0; names && i < count; ++i) {
    call.args.push_back(names[i]);
    if (names[i] == 0) continue;
    R.textures.erase(names[i]);
    if (R.state.boundTexture == names[i]) R.state.boundTexture = 0;
  }
  R.calls.push_back(call);
}
// Other targets are logged only. Binding a nonzero name that does not exist yet creates it with
// start values, as a first bind does in OpenGL.
void RecBindTexture(GLenum target, GLuint texture) {
  Log("glBindTexture", {double(target), double(texture)});
  if (target != GL_TEXTURE_2D) return;
  R.state.boundTexture = texture;
  if (texture != 0 && !R.textures.count(texture)) {
    GLRecordedTexture t{};
    t.minFilter = t.magFilter = GL_LINEAR;
    t.wrapS = t.wrapT = GL_REPEAT;
    R.textures[texture] = t;
  }
}
// Only level 0 is kept, and the target is not checked. The texels are first zero-filled to w * h *
// 4 bytes. Only RGBA unsigned-byte data is copied in, so other formats record their size over zero
// texels.
void RecTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border,
                   GLenum format, GLenum type, const GLvoid* pixels) {
  Log("glTexImage2D", {double(target), double(level), double(internalFormat), double(w), double(h),
                       double(border), double(format), double(type)});
  GLRecordedTexture* t = Bound();
  if (!t || level != 0 || w < 0 || h < 0) return;
  t->internalFormat = internalFormat;
  t->width = w;
  t->height = h;
  t->texels.assign(static_cast<std::size_t>(w) * h * 4, 0);
  if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) Upload(*t, 0, 0, w, h, pixels);
}
// The texture keeps its size; any part of the block past its edges is dropped by Upload.
void RecTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                      GLenum type, const GLvoid* pixels) {
  Log("glTexSubImage2D",
      {double(target), double(level), double(x), double(y), double(w), double(h), double(format), double(type)});
  GLRecordedTexture* t = Bound();
  if (!t || level != 0) return;
  if (format == GL_RGBA && type == GL_UNSIGNED_BYTE) Upload(*t, x, y, w, h, pixels);
}
// Values are stored as given, without validation, on the bound texture only.
void SetTextureParameter(GLenum name, GLint value) {
  GLRecordedTexture* t = Bound();
  if (!t) return;
  switch (name) {
    case GL_TEXTURE_MIN_FILTER: t->minFilter = value; break;
    case GL_TEXTURE_MAG_FILTER: t->magFilter = value; break;
    case GL_TEXTURE_WRAP_S: t->wrapS = value; break;
    case GL_TEXTURE_WRAP_T: t->wrapT = value; break;
    default: break;
  }
}
void RecTexParameteri(GLenum target, GLenum name, GLint value) {
  Log("glTexParameteri", {double(target), double(name), double(value)});
  SetTextureParameter(name, value);
}
void RecTexParameterf(GLenum target, GLenum name, GLfloat value) {
  Log("glTexParameterf", {double(target), double(name), value});
  // The float is truncated to an integer before storing; enum values such as GL_LINEAR convert
  // exactly.
  SetTextureParameter(name, static_cast<GLint>(value));
}
// Copies the whole texture, so the caller's buffer must hold width * height * 4 bytes.
void RecGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
  Log("glGetTexImage", {double(target), double(level), double(format), double(type)});
  const GLRecordedTexture* t = Bound();
  if (t && pixels && level == 0 && format == GL_RGBA && type == GL_UNSIGNED_BYTE)
    std::memcpy(pixels, t->texels.data(), t->texels.size());
}
// Unknown names leave values untouched.
void RecGetTexLevelParameteriv(GLenum target, GLint level, GLenum name, GLint* values) {
  Log("glGetTexLevelParameteriv", {double(target), double(level), double(name)});
  const GLRecordedTexture* t = Bound();
  if (!t || !values || level != 0) return;
  if (name == GL_TEXTURE_WIDTH) values[0] = t->width;
  if (name == GL_TEXTURE_HEIGHT) values[0] = t->height;
  if (name == GL_TEXTURE_INTERNAL_FORMAT) values[0] = t->internalFormat;
}
void RecPixelStorei(GLenum name, GLint value) {
  Log("glPixelStorei", {double(name), double(value)});
  // Only the unpack alignment is kept. Upload treats zero or negative values as 1.
  if (name == GL_UNPACK_ALIGNMENT) R.state.unpackAlignment = value;
}
void RecReadBuffer(GLenum mode) {
  Log("glReadBuffer", {double(mode)});
  R.state.readBuffer = mode;
}
// Output rows are packed tightly, w words each, with no pack alignment. Pixels outside the chosen
// buffer read as 0. Only GL_FRONT selects the front buffer; any other read buffer reads the back.
// For example, a 2 x 2 buffer read at (1, 1) with size 2 x 2 yields the word at index 3 followed
// by three zeros.
void RecReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* pixels) {
  Log("glReadPixels", {double(x), double(y), double(w), double(h), double(format), double(type)});
  if (!pixels || format != GL_RGBA || type != GL_UNSIGNED_BYTE || w <= 0 || h <= 0) return;
  const Framebuffer& fb = R.state.readBuffer == GL_FRONT ? R.front : R.back;
  auto* out = static_cast<std::uint32_t*>(pixels);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int fx = x + col, fy = y + row;
      std::uint32_t word = 0;
      if (fx >= 0 && fy >= 0 && fx < fb.width && fy < fb.height)
        word = fb.pixels[static_cast<std::size_t>(fy) * fb.width + fx];
      std::memcpy(out + static_cast<std::size_t>(row) * w + col, &word, 4);
    }
}
void RecFlush() { Log("glFlush", {}); }
void RecFinish() { Log("glFinish", {}); }
// The strings are static and live for the whole run. Dispatch's glGetString may put overrides in
// front of them and extend the extension list. These reads are not logged.
const GLubyte* RecGetString(GLenum name) {
  static const char vendor[] = "Tarn";
  static const char renderer[] = "Tarn recording driver";
  static const char version[] = "1.1";
  static const char extensions[] = "GL_EXT_bgra GL_EXT_texture_object";
  switch (name) {
    case GL_VENDOR: return reinterpret_cast<const GLubyte*>(vendor);
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>(renderer);
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(version);
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>(extensions);
    default: return nullptr;
  }
}

// Each table slot points at its recording function; the functions keep their state in R, not in
// the table.
TarnGL::Entries MakeEntries() {
  TarnGL::Entries e;
  e.glBegin = RecBegin;
  e.glEnd = RecEnd;
  e.glVertex2i = RecVertex2i;
  e.glVertex3i = RecVertex3i;
  e.glVertex2f = RecVertex2f;
  e.glVertex3f = RecVertex3f;
  e.glVertex2d = RecVertex2d;
  e.glTexCoord2f = RecTexCoord2f;
  e.glColor3f = RecColor3f;
  e.glColor4f = RecColor4f;
  e.glMatrixMode = RecMatrixMode;
  e.glLoadIdentity = RecLoadIdentity;
  e.glOrtho = RecOrtho;
  e.glTranslatef = RecTranslatef;
  e.glRotatef = RecRotatef;
  e.glScalef = RecScalef;
  e.glPushMatrix = RecPushMatrix;
  e.glPopMatrix = RecPopMatrix;
  e.glViewport = RecViewport;
  e.glClearColor = RecClearColor;
  e.glClear = RecClear;
  e.glEnable = RecEnable;
  e.glDisable = RecDisable;
  e.glIsEnabled = RecIsEnabled;
  e.glBlendFunc = RecBlendFunc;
  e.glDepthFunc = RecDepthFunc;
  e.glDepthMask = RecDepthMask;
  e.glDepthRange = RecDepthRange;
  e.glColorMask = RecColorMask;
  e.glShadeModel = RecShadeModel;
  e.glGetIntegerv = RecGetIntegerv;
  e.glGetFloatv = RecGetFloatv;
  e.glGetError = RecGetError;
  e.glGenTextures = RecGenTextures;
  e.glDeleteTextures = RecDeleteTextures;
  e.glBindTexture = RecBindTexture;
  e.glTexImage2D = RecTexImage2D;
  e.glTexSubImage2D = RecTexSubImage2D;
  e.glTexParameteri = RecTexParameteri;
  e.glTexParameterf = RecTexParameterf;
  e.glGetTexImage = RecGetTexImage;
  e.glGetTexLevelParameteriv = RecGetTexLevelParameteriv;
  e.glPixelStorei = RecPixelStorei;
  e.glReadBuffer = RecReadBuffer;
  e.glReadPixels = RecReadPixels;
  e.glFlush = RecFlush;
  e.glFinish = RecFinish;
  e.glGetString = RecGetString;
  return e;
}

}  // namespace

namespace TarnGL {

// Built once on first use. All tables share the single recorder, so every recording context sees
// the same state.
const Entries& RecorderEntries() {
  static const Entries entries = MakeEntries();
  return entries;
}

bool Recording() { return C.recording; }

// WGL calls go into the same list as GL calls, so tests see one ordering across both, but only
// while recording is on.
void RecordCall(const char* name, std::initializer_list<double> args) {
  if (C.recording) Log(name, args);
}

// The result becomes the first argument, and the requested descriptor is copied when one is given.
void RecordPixelFormatCall(const char* name, int result, const PIXELFORMATDESCRIPTOR* request) {
  if (!C.recording) return;
  GLCall call{name, {double(result)}, {}};
  if (request) call.format = *request;
  R.calls.push_back(call);
}

// The pointer stays valid until the next SetGLVendor or ResetRecorder.
const char* VendorOverride() { return C.vendorSet ? C.vendor.c_str() : nullptr; }
const char* RendererOverride() { return C.rendererSet ? C.renderer.c_str() : nullptr; }
// Swap control is appended unless a test set the extensions and asked for it to be left out.
const char* ExtensionsOverride(bool* withSwapControl) {
  *withSwapControl = C.extensionsSet ? C.extensionsWithSwapControl : true;
  return C.extensionsSet ? C.extensions.c_str() : nullptr;
}

}  // namespace TarnGL

namespace PlatformTest {

void UseRecordingGL(bool on) { C.recording = on; }

const std::vector<GLCall>& GLCalls() { return R.calls; }
std::vector<std::string> GLCallNames() {
  std::vector<std::string> names;
  for (const GLCall& call : R.calls) names.push_back(call.name);
  return names;
}
// Clears only the call log and the primitives. State, textures and framebuffers are kept.
void ClearGLCalls() {
  R.calls.clear();
  R.primitives.clear();
}
const std::vector<GLRecordedPrimitive>& GLPrimitives() { return R.primitives; }
const GLRecordedState& GLState() { return R.state; }

// std::map nodes do not move, so the pointer lasts until that texture is deleted or the recorder
// is reset.
const GLRecordedTexture* GLTexture(GLuint name) {
  auto it = R.textures.find(name);
  return it == R.textures.end() ? nullptr : &it->second;
}
int GLLiveTextures() { return static_cast<int>(R.textures.size()); }

// The pixels are truncated or zero-padded to exactly width * height words, so ReadPixels can index
// any row y below height at y * width.
void SetGLFramebuffer(GLenum buffer, int width, int height, const std::vector<std::uint32_t>& pixels) {
  Framebuffer& fb = buffer == GL_FRONT ? R.front : R.back;
  fb.width = width;
  fb.height = height;
  fb.pixels = pixels;
  fb.pixels.resize(static_cast<std::size_t>(width) * height);
}
void SetGLMaxTextureSize(int side) { R.maxTextureSize = side; }
void SetGLDepthBits(int bits) { R.depthBits = bits; }

void SetGLVendor(const std::string& vendor) {
  C.vendorSet = true;
  C.vendor = vendor;
}
void SetGLRenderer(const std::string& renderer) {
  C.rendererSet = true;
  C.renderer = renderer;
}
void SetGLExtensions(const std::string& extensions, bool withSwapControl) {
  C.extensionsSet = true;
  C.extensions = extensions;
  C.extensionsWithSwapControl = withSwapControl;
}

}  // namespace PlatformTest

// Resets state and controls together: recording turns off, overrides are cleared and texture names
// start again at 1.
void TarnGL::ResetRecorder() {
  R = Recorder{};
  C = Controls{};
}
