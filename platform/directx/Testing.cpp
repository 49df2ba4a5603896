/*
 * Backs the test hooks with one Controls object, a function-local static made on the first call to
 * TestControls and shared through the directx namespace. Each PlatformTest function either sets a
 * field of it or returns one. Controls therefore persist from test to test until ResetDirectX puts
 * them back to their defaults.
 */
#include "platform/directx/Testing.h"

#include "platform/directx/Controls.h"
#include "platform/directx/Device.h"
#include "platform/directx/Objects.h"
#include "platform/directx/Rasteriser.h"

namespace directx {

Controls& TestControls() {
  static Controls controls;
  return controls;
}

}  // namespace directx

namespace PlatformTest {

using directx::TestControls;

void FailDirectX(DirectXCall call, bool fail) { TestControls().fail[static_cast<int>(call)] = fail; }

void FailCooperativeLevel(CooperativeLevel level, bool fail) {
  (level == CooperativeLevel::Normal ? TestControls().failNormalLevel : TestControls().failExclusiveLevel) = fail;
}

void FailDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, bool fail) {
  auto& modes = TestControls().failedModes;
  // Any entry for the same width, height and depth is dropped first, so repeated calls never stack
  // duplicates and fail=false removes the entry.
  for (auto it = modes.begin(); it != modes.end();) {
    if (it->width == width && it->height == height && it->bits == bitsPerPixel)
      it = modes.erase(it);
    else
      ++it;
  }
  if (fail) modes.push_back({width, height, bitsPerPixel});
}

void LoseAllSurfaces() {
  for (directx::Surface* s : directx::AllSurfaces()) s->MarkLost();
}

void SetRetrace(bool on) { TestControls().retrace = on; }

void RecordDraws(bool on) { TestControls().record = on; }
const std::vector<RecordedDraw>& RecordedDraws() { return TestControls().draws; }
void ClearRecordedDraws() { TestControls().draws.clear(); }

const std::vector<GUID>& DeviceCreationAttempts() { return TestControls().deviceAttempts; }

const GUID* DeviceTypeOf(IDirect3DDevice7* device) {
  return device ? static_cast<directx::Device*>(device)->Type() : nullptr;
}

int LiveDirectXObjects() { return TestControls().liveObjects; }

RunWriters LimitRunWriters(RunWriters widest) {
  TestControls().runWriters = widest;
  return directx::ActiveRunWriters();
}

std::vector<RunWriters> AvailableRunWriters() {
  std::vector<RunWriters> out;
  // RunWriters is ordered widest first, so a value at or above the widest present is one the
  // processor has; with Sse2 widest, Avx2 is skipped and Sse2 and Plain are kept.
  for (RunWriters w : {RunWriters::Avx2, RunWriters::Sse2, RunWriters::Plain})
    if (w >= directx::WidestRunWriters()) out.push_back(w);
  return out;
}

const char* RunWritersName(RunWriters writers) {
  switch (writers) {
    case RunWriters::Avx2: return "Avx2";
    case RunWriters::Sse2: return "Sse2";
    case RunWriters::Plain: return "Plain";
  }
  return "?";
}

void ResetDirectX() {
  auto& c = TestControls();
  int live = c.liveObjects;
  // The live count survives the reset so objects that outlive it are still counted.
  c = directx::Controls{};
  c.liveObjects = live;
}

}  // namespace PlatformTest
