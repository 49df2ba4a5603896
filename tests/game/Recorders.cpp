/*
 * Gives the recording doubles their out-of-line bodies. Each method here appends exactly one
 * RecordedCall to the shared CallLog under the double's name, turning every argument it keeps into
 * a float: integers are cast, and bools are stored as 0 or 1. Pointer and text arguments are not
 * logged, but two of them are kept in public fields instead (loadedFiles and title). The window
 * also keeps a frame count and a quit flag. Methods that return bool report success
 * unconditionally, so the game under test never takes a failure path through these doubles.
 */
#include "Recorders.h"

// The argument vector is taken by value and moved into the record, so a brace list written at the
// call site becomes the stored vector. Calls are kept in the order Add is reached, across all
// doubles that share the log.
void CallLog::Add(const std::string& object, const std::string& op, std::vector<float> args) {
  calls_.push_back({object, op, std::move(args)});
}

// A linear scan that copies each record whose object and op both match, keeping log order. No
// match gives an empty vector rather than an error.
std::vector<RecordedCall> CallLog::Of(const std::string& object, const std::string& op) const {
  std::vector<RecordedCall> found;
  for (const RecordedCall& call : calls_)
    if (call.object == object && call.op == op) found.push_back(call);
  return found;
}

// Drops the arguments so a test can compare call order alone. For example, a ResetView on the
// double named "window" becomes "window.ResetView".
std::vector<std::string> CallLog::Sequence() const {
  std::vector<std::string> names;
  for (const RecordedCall& call : calls_) names.push_back(call.object + "." + call.op);
  return names;
}

bool RecordingGraphic::LoadImageFile(const char* file, bool highQuality, bool keepAlpha) {
  // The file name is kept here rather than in the log, whose args hold only floats.
  loadedFiles.push_back(file);
  log_.Add(name_, "LoadImageFile", {Flag(highQuality), Flag(keepAlpha)});
  // Success is reported without touching any file, so a test never needs real images.
  return true;
}

void RecordingGraphic::FillRectangle(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                     float alpha) {
  log_.Add(name_, "FillRectangle", {x1, y1, x2, y2, red, green, blue, alpha});
}

void RecordingGraphic::DrawSegment(float x1, float y1, float x2, float y2, float red, float green, float blue,
                                   float alpha) {
  log_.Add(name_, "DrawSegment", {x1, y1, x2, y2, red, green, blue, alpha});
}

void RecordingGraphic::DrawPoint(float x, float y, float red, float green, float blue, float alpha) {
  log_.Add(name_, "DrawPoint", {x, y, red, green, blue, alpha});
}

void RecordingGraphic::CopyRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                  bool flipH, bool flipV) {
  // The int16_t offsets become floats exactly, since every 16-bit integer is representable in a
  // float.
  log_.Add(name_, "CopyRegion", {sx1, sy1, sx2, sy2, float(dx), float(dy), Flag(flipH), Flag(flipV)});
}

void RecordingGraphic::CopyRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx,
                                             std::int16_t dy, float angle, float zoom, bool flipH, bool flipV) {
  log_.Add(name_, "CopyRegionTransformed",
           {sx1, sy1, sx2, sy2, float(dx), float(dy), angle, zoom, Flag(flipH), Flag(flipV)});
}

void RecordingGraphic::BlendRegion(float sx1, float sy1, float sx2, float sy2, std::int16_t dx, std::int16_t dy,
                                   bool flipH, bool flipV) {
  log_.Add(name_, "BlendRegion", {sx1, sy1, sx2, sy2, float(dx), float(dy), Flag(flipH), Flag(flipV)});
}

void RecordingGraphic::BlendRegionTransformed(float sx1, float sy1, float sx2, float sy2, std::int16_t dx,
                                              std::int16_t dy, float angle, float zoom, float alpha, bool flipH,
                                              bool flipV) {
  // Eleven values are logged; alpha lands at index 8, the index that RulesTest's OverlayAlphas
  // reads.
  log_.Add(name_, "BlendRegionTransformed",
           {sx1, sy1, sx2, sy2, float(dx), float(dy), angle, zoom, alpha, Flag(flipH), Flag(flipV)});
}

void RecordingGraphic::FillTiled(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                                 float repeat, float angle) {
  log_.Add(name_, "FillTiled", {float(x), float(y), float(width), float(height), repeat, angle});
}

void RecordingGraphic::BlendQuad(float sx1, float sy1, float sx2, float sy2, float sx3, float sy3, float sx4,
                                 float sy4, float dx1, float dy1, float dx2, float dy2, float dx3, float dy3,
                                 float dx4, float dy4) {
  // The four source corners come first, then the four destination corners, each as an x, y pair.
  log_.Add(name_, "BlendQuad", {sx1, sy1, sx2, sy2, sx3, sy3, sx4, sy4, dx1, dy1, dx2, dy2, dx3, dy3, dx4, dy4});
}

void RecordingGraphic::BlendRegionStretched(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1,
                                            float dx2, float dy2, float alpha, float angle) {
  log_.Add(name_, "BlendRegionStretched", {sx1, sy1, sx2, sy2, dx1, dy1, dx2, dy2, alpha, angle});
}

// The callback is neither called nor logged; only the fact of the capture is recorded.
bool RecordingGraphic::CaptureBackBuffer(TarnPixelCallback) {
  log_.Add(name_, "CaptureBackBuffer");
  return true;
}

bool RecordingGraphic::CaptureFrontBuffer() {
  log_.Add(name_, "CaptureFrontBuffer");
  return true;
}

void RecordingGraphic::SetTransparentColor(bool enable, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  log_.Add(name_, "SetTransparentColor", {Flag(enable), float(red), float(green), float(blue)});
}

// The file name is not recorded; only the format and size are.
bool RecordingGraphic::WriteScreenshot(const char*, std::int32_t format, std::int32_t width, std::int32_t height) {
  log_.Add(name_, "WriteScreenshot", {float(format), float(width), float(height)});
  return true;
}

void RecordingGraphic::SetTint(float red, float green, float blue, float alpha) {
  log_.Add(name_, "SetTint", {red, green, blue, alpha});
}

// The pixel pointer is never read, so a test may pass any buffer, including one it has not filled.
bool RecordingGraphic::CreateFromPixels(std::uint32_t*, std::int32_t width, std::int32_t height, bool highQuality) {
  log_.Add(name_, "CreateFromPixels", {float(width), float(height), Flag(highQuality)});
  return true;
}

void RecordingWindow::SetView(float scrollX, float scrollY, float angle, float zoom, bool clear) {
  // The window double has no Flag helper, so bools are converted inline to the same 1/0
  // convention.
  log_.Add(name_, "SetView", {scrollX, scrollY, angle, zoom, clear ? 1.0f : 0.0f});
}

void RecordingWindow::SetBackgroundColor(float red, float green, float blue, float alpha) {
  log_.Add(name_, "SetBackgroundColor", {red, green, blue, alpha});
}

bool RecordingWindow::OpenWindow(std::int16_t width, std::int16_t height, std::int16_t depth, bool windowed,
                                 const char* text) {
  // A null caption is stored as an empty string. The title goes to this field, not to the log.
  title = text ? text : "";
  log_.Add(name_, "OpenWindow", {float(width), float(height), float(depth), windowed ? 1.0f : 0.0f});
  return true;
}

void RecordingWindow::RequestQuit() {
  // The flag is what QuitRequested reports. The log entry is what lets a test tell this call apart
  // from Close, which sets the same flag silently.
  quit_ = true;
  log_.Add(name_, "RequestQuit");
}

void RecordingWindow::PresentFrame(bool waitWhileInactive, bool resetView) {
  // Counting here lets a test check the number of presented frames without filtering the log.
  ++frames;
  log_.Add(name_, "PresentFrame", {waitWhileInactive ? 1.0f : 0.0f, resetView ? 1.0f : 0.0f});
}

void RecordingWindow::LimitFrameRate(std::int32_t framesPerSecond) {
  log_.Add(name_, "LimitFrameRate", {float(framesPerSecond)});
}
