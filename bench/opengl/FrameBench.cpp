// One game-like frame on the real driver (llvmpipe under Xvfb): a full-screen
// panel, a background and 400 small sprites, then the present. The engine's
// frame runs beside the same immediate-mode calls issued straight to the
// driver through entry points taken from the host, and the ratio of the two
// is reported. Run it under an X server: tests/with-xvfb bench/opengl/opengl_frame_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/Tarn.h"
#include "engine/TarnGraphicGL.h"
#include "engine/TarnWindowGL.h"
#include "platform/OpenGL.h"
#include "platform/Testing.h"
#include "platform/host/HostGL.h"
#include "support/Ratios.h"

namespace {

constexpr int Sprites = 400;

// The driver's own entry points.
struct Raw {
  void (*Begin)(GLenum);
  void (*End)();
  void (*TexCoord2f)(GLfloat, GLfloat);
  void (*Vertex3i)(GLint, GLint, GLint);
  void (*Color4f)(GLfloat, GLfloat, GLfloat, GLfloat);
  void (*Enable)(GLenum);
  void (*Disable)(GLenum);
  void (*BlendFunc)(GLenum, GLenum);
  void (*BindTexture)(GLenum, GLuint);
  void (*MatrixMode)(GLenum);
  void (*LoadIdentity)();
  void (*Ortho)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble);
  void (*Translatef)(GLfloat, GLfloat, GLfloat);
  void (*Rotatef)(GLfloat, GLfloat, GLfloat, GLfloat);
  void (*Scalef)(GLfloat, GLfloat, GLfloat);
  void (*PushMatrix)();
  void (*PopMatrix)();

  bool Load() {
    auto take = [](auto& entry, const char* name) {
      entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(HostGLProcAddress(name));
      return entry != nullptr;
    };
    return take(Begin, "glBegin") && take(End, "glEnd") && take(TexCoord2f, "glTexCoord2f") &&
           take(Vertex3i, "glVertex3i") && take(Color4f, "glColor4f") && take(Enable, "glEnable") &&
           take(Disable, "glDisable") && take(BlendFunc, "glBlendFunc") && take(BindTexture, "glBindTexture") &&
           take(MatrixMode, "glMatrixMode") && take(LoadIdentity, "glLoadIdentity") && take(Ortho, "glOrtho") &&
           take(Translatef, "glTranslatef") && take(Rotatef, "glRotatef") && take(Scalef, "glScalef") &&
           take(PushMatrix, "glPushMatrix") && take(PopMatrix, "glPopMatrix");
  }
};

struct Scene {
  std::unique_ptr<TarnWindowGL> window;
  std::unique_ptr<TarnGraphicGL> panel, sheet;
  std::vector<std::uint32_t> panelPixels, sheetPixels;
  Raw raw{};
  std::string failure;  // why the scene could not be made; empty once it is

  Scene() {
    PlatformTest::SetSwapPacing(false);  // both sides present as fast as the driver can
    window.reset(static_cast<TarnWindowGL*>(NewWindow(RendererOpenGL, false)));
    if (!window->OpenWindow(640, 480, -1, true, "Tarn frame benchmark")) {
      failure = "no OpenGL window could be opened; it draws on a real driver, so run it under an X server: "
                "tests/with-xvfb build/bench/opengl/opengl_frame_bench";
      return;
    }
    if (!raw.Load()) {
      failure = "the driver's own OpenGL entry points could not be taken";
      return;
    }
    panelPixels.assign(1024 * 512, 0x80FFFFFFu);
    sheetPixels.assign(128 * 128, 0xFF2080F0u);
    panel = std::make_unique<TarnGraphicGL>();
    sheet = std::make_unique<TarnGraphicGL>();
    panel->CreateFromPixels(panelPixels.data(), 1024, 512, true);
    sheet->CreateFromPixels(sheetPixels.data(), 128, 128, true);
  }

  static int SpriteX(int i) { return (i * 37) % 624; }
  static int SpriteY(int i) { return (i * 53) % 464; }

  void EngineFrame() {
    window->ResetView();
    sheet->CopyRegion(0, 0, 128, 128, 0, 0, false, false);  // the background, stretched by the region
    sheet->BlendRegionStretched(0, 0, 128, 128, 0, 0, 640, 480, 1, 0);
    for (int i = 0; i < Sprites; ++i)
      sheet->BlendRegion(16, 16, 32, 32, static_cast<std::int16_t>(SpriteX(i)), static_cast<std::int16_t>(SpriteY(i)),
                         false, false);
    panel->BlendRegion(0, 0, 640, 480, 0, 0, false, false);
    window->PresentFrame(false, false);
  }

  // The same calls, straight to the driver.
  void RawQuad(float s1, float t1, float s2, float t2, int x1, int y1, int x2, int y2) {
    raw.Begin(GL_QUADS);
    raw.TexCoord2f(s1, t1);
    raw.Vertex3i(x1, y1, 0);
    raw.TexCoord2f(s1, t2);
    raw.Vertex3i(x1, y2, 0);
    raw.TexCoord2f(s2, t2);
    raw.Vertex3i(x2, y2, 0);
    raw.TexCoord2f(s2, t1);
    raw.Vertex3i(x2, y1, 0);
    raw.End();
  }

  void RawFrame() {
    raw.MatrixMode(GL_PROJECTION);
    raw.LoadIdentity();
    raw.Ortho(0, 640, 0, 480, -100, 100);
    raw.MatrixMode(GL_MODELVIEW);
    raw.LoadIdentity();
    raw.Translatef(320, 240, 0);
    raw.Rotatef(0, 0, 0, 1);
    raw.Scalef(1, 1, 0);
    raw.Translatef(-320, -240, 0);
    raw.Translatef(0, 0, 0);
    raw.Disable(GL_DEPTH_TEST);
    raw.Enable(GL_TEXTURE_2D);
    raw.BindTexture(GL_TEXTURE_2D, sheet->TextureName);
    raw.Disable(GL_BLEND);
    RawQuad(0, 0, 1, 1, 0, 480, 128, 352);
    raw.Enable(GL_BLEND);
    raw.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    raw.Color4f(1, 1, 1, 1);
    raw.PushMatrix();
    RawQuad(0, 0, 1, 1, 0, 480, 640, 0);
    raw.Color4f(1, 1, 1, 1);
    raw.PopMatrix();
    for (int i = 0; i < Sprites; ++i) {
      raw.Enable(GL_BLEND);
      raw.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      raw.Color4f(1, 1, 1, 1);
      const int x = SpriteX(i), y = 480 - SpriteY(i);
      RawQuad(0.125f, 0.125f, 0.25f, 0.25f, x, y, x + 16, y - 16);
    }
    raw.Enable(GL_TEXTURE_2D);
    raw.BindTexture(GL_TEXTURE_2D, panel->TextureName);
    raw.Enable(GL_BLEND);
    raw.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    raw.Color4f(1, 1, 1, 1);
    RawQuad(0, 0, 0.625f, 0.9375f, 0, 480, 640, 0);
    HostSwapGLWindow(window->NativeHandle());
    TarnGraphicGL::BoundTexture = -1;  // the engine's next frame binds again, as after its own frame
  }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

Scene* TheScene = nullptr;

// Each iteration runs one frame of each, alternating, so that both see the
// same machine state (llvmpipe's threads feel every other load on the
// machine): the ratio of two separate runs would swing with that load. The
// reported time is the engine's.
void FrameEngineAgainstRawGL(benchmark::State& state) {
  double engine = 0, raw = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    TheScene->EngineFrame();
    const auto t1 = std::chrono::steady_clock::now();
    TheScene->RawFrame();
    const auto t2 = std::chrono::steady_clock::now();
    engine += Seconds(t1 - t0);
    raw += Seconds(t2 - t1);
    state.SetIterationTime(Seconds(t1 - t0));
  }
  state.counters["raw_ms"] = benchmark::Counter(raw * 1000 / state.iterations());
  state.counters["engine_ms"] = benchmark::Counter(engine * 1000 / state.iterations());
  state.counters["ratio"] = benchmark::Counter(raw > 0 ? engine / raw : 0);
}
BENCHMARK(FrameEngineAgainstRawGL)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  Scene scene;
  if (!scene.failure.empty()) {
    std::fprintf(stderr, "opengl_frame_bench: %s\n", scene.failure.c_str());
    return 1;
  }
  TheScene = &scene;
  return bench::RunWithRatios(argc, argv, {{"FrameEngineAgainstRawGL", "its raw GL frames", true}});
}
