// Test doubles of the window and picture interfaces that record every call in
// one shared log, so that a test sees what a frame drew and in what order.
#pragma once

#include <string>
#include <vector>

#include "engine/TarnGraphic.h"
#include "engine/TarnWindow.h"

// One entry per intercepted call. Only numeric and flag arguments reach args, so text and pointer
// arguments leave no trace here.
struct RecordedCall {
  std::string object;  // the name the double was given
  std::string op;      // the operation, as the interface names it
  std::vector<float> args;  // in argument order; flags as 0 or 1
};

// Shared by reference among all doubles of a test, so one vector holds the interleaved order of
// calls to different objects. Records are only ever added or all cleared, never edited.
class CallLog {
 public:
  // The default empty list serves operations with no argument worth recording, such as Release or
  // ResetView.
  void Add(const std::string& object, const std::string& op, std::vector<float> args = {});
  // Lets a test look at one frame or one table case alone. The doubles keep their reference and go
  // on logging into the same object.
  void Clear() { calls_.clear(); }
  // Returns a reference to the live vector, so it also shows calls added after it was taken.
  // References to single elements may not survive a later Add that grows the vector.
  const std::vector<RecordedCall>& Calls() const { return calls_; }
  // The calls of one object and operation, in order.
  std::vector<RecordedCall> Of(const std::string& object, const std::string& op) const;
  // "object.op" for every call, in order.
  std::vector<std::string> Sequence() const;

 private:
  std::vector<RecordedCall> calls_;
};

// Width and Height return the size given at construction (0 by default) and are not logged, so
// size queries never appear in a call sequence.
class RecordingGraphic : public TarnGraphic {
 public:
  // The log is held by reference and must outlive the double, because the destructor writes to it.
  RecordingGraphic(CallLog& log, std::string name, float width = 0, float height = 0)
      : log_(log), name_(std::move(name)), width_(width), height_(height) {}
  // Destruction itself is logged, under the base class's destructor name.
  ~RecordingGraphic() override { log_.Add(name_, "~TarnGraphic"); }

  bool LoadImageFile(const char* file, bool highQuality, bool keepAlpha) override;
  // Release only records the call; the double stays usable and keeps its size.
  void Release() override { log_.Add(name_, "Release"); }
  float Width() override { return width_; }
  float Height() override { return height_; }
  void SetSmoothing(bool linear) override { log_.Add(name_, "SetSmoothing", {Flag(linear)}); }
  void FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                     float alpha) override;
  void DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                   float alpha) override;
  void DrawPoint(float x, float y, float red, float green, float blue, float alpha) override;
  void CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                  bool flipV) override;
  void CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                             float angle, float zoom, bool flipH, bool flipV) override;
  void BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy, bool flipH,
                   bool flipV) override;
  void BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                              float angle, float zoom, float alpha, bool flipH, bool flipV) override;
  void FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height, float repeat,
                 float angle) override;
  void BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4, float sy4, float dx1,
                 float dy1, float dx2, float dy2, float dx3, float dy3, float dx4, float dy4) override;
  void SetBlendMode(std::int32_t mode) override { log_.Add(name_, "SetBlendMode", {float(mode)}); }
  void BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2,
                            float alpha, float angle) override;
  bool CaptureBackBuffer(TarnPixelCallback) override;
  bool CaptureFrontBuffer() override;
  void SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) override;
  void SetWrap(bool repeat) override { log_.Add(name_, "SetWrap", {Flag(repeat)}); }
  bool WriteScreenshot(const char* file, std::int32_t format, std::int32_t width, std::int32_t height) override;
  void SetTint(float red, float green, float blue, float alpha) override;
  bool CreateFromPixels(std::uint32_t* pixels, std::int32_t width, std::int32_t height, bool highQuality) override;
  // The pixel and wrap operations here log only their name; no pixel data is kept.
  void RefreshFromPixels() override { log_.Add(name_, "RefreshFromPixels"); }
  void UseRepeatWrap() override { log_.Add(name_, "UseRepeatWrap"); }

  // The file names given to LoadImageFile, in order.
  std::vector<std::string> loadedFiles;

 private:
  // Used for every bool argument of the picture double, so tests can compare flags against exactly
  // 1 and 0.
  static float Flag(bool b) { return b ? 1.0f : 0.0f; }
  // Not owned; see the constructor for the lifetime this needs.
  CallLog& log_;
  // Becomes the object field of every record. Of and Sequence match on it, so doubles sharing one
  // log need different names to be told apart.
  std::string name_;
  float width_;
  float height_;
};

// Unlike the picture double, the window keeps state that tests read directly: the title, the frame
// count and the quit flag.
class RecordingWindow : public TarnWindow {
 public:
  // The default name is the one RulesTest filters on when it looks for RequestQuit.
  RecordingWindow(CallLog& log, std::string name = "window") : log_(log), name_(std::move(name)) {}
  ~RecordingWindow() override { log_.Add(name_, "~TarnWindow"); }

  void ResetView() override { log_.Add(name_, "ResetView"); }
  void SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) override;
  void SetBackgroundColor(float red, float green, float blue, float alpha) override;
  bool OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                  const char* title) override;
  void RequestQuit() override;
  void SetFullScreen(bool fullScreen) override { log_.Add(name_, "SetFullScreen", {fullScreen ? 1.0f : 0.0f}); }
  // IsForeground, HasRectangleTextures and ProbeAcceleration give fixed answers and are not
  // logged: always in the foreground, acceleration present, no rectangle textures.
  bool IsForeground() override { return true; }
  void SetCaption(const char*) override { log_.Add(name_, "SetCaption"); }
  void PresentFrame(bool waitWhileInactive, bool resetView) override;
  void PumpOneMessage() override { log_.Add(name_, "PumpOneMessage"); }
  bool QuitRequested() override { return quit_; }
  // No native window exists, so any code that asks for the handle gets nullptr.
  HWND NativeHandle() override { return nullptr; }
  void LimitFrameRate(std::int32_t framesPerSecond) override;
  bool HasRectangleTextures() override { return false; }
  bool ProbeAcceleration() override { return true; }
  void AllowRectangleTextures(bool) override { log_.Add(name_, "AllowRectangleTextures"); }
  void SetBrightness(float level) override { log_.Add(name_, "SetBrightness", {level}); }
  // The size stays 640 by 480 whatever OpenWindow was asked for.
  std::int16_t Width() override { return 640; }
  std::int16_t Height() override { return 480; }
  void Restore() override { log_.Add(name_, "Restore"); }
  void Minimize() override { log_.Add(name_, "Minimize"); }
  void SetDrawnCursor(bool on) override { log_.Add(name_, "SetDrawnCursor", {on ? 1.0f : 0.0f}); }
  // The filter and the handler are only logged, never stored or called, so no message or event
  // reaches the game through them.
  void SetMessageFilter(TarnMessageFilter) override { log_.Add(name_, "SetMessageFilter"); }
  void SetEventHandler(TarnEventHandler) override { log_.Add(name_, "SetEventHandler"); }

  // What the close box does: the quit state, without a RequestQuit call.
  void Close() { quit_ = true; }
  // Lets one test run several cases on the same window by clearing the flag between them; it
  // leaves no log entry.
  void ResetQuit() { quit_ = false; }

  // Holds the text last passed to OpenWindow.
  std::string title;
  int frames = 0;  // PresentFrame calls so far

 private:
  CallLog& log_;
  std::string name_;
  // Set by RequestQuit or Close and read back by QuitRequested; starts false.
  bool quit_ = false;
};
