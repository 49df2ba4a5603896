// State of the test controls, read by the implementation. Internal.
#pragma once

#include <vector>

#include "platform/directx/Testing.h"

namespace directx {

// A display mode (width, height, bits per pixel) that the tests make fail.
struct FailedMode {
  DWORD width, height, bits;
};

struct Controls {
  // Indexed by PlatformTest::DirectXCall cast to int (see Failing); any call whose entry is true
  // is made to fail.
  bool fail[12] = {};
  bool failNormalLevel = false;
  bool failExclusiveLevel = false;
  std::vector<FailedMode> failedModes;
  bool retrace = true;
  bool record = false;
  std::vector<PlatformTest::RecordedDraw> draws;
  std::vector<GUID> deviceAttempts;
  int liveObjects = 0;
  // The run writers in use, AVX2 unless a test picks another.
  PlatformTest::RunWriters runWriters = PlatformTest::RunWriters::Avx2;
};

Controls& TestControls();
// Device::SetViewport reads this before anything else.
inline bool Failing(PlatformTest::DirectXCall c) { return TestControls().fail[static_cast<int>(c)]; }

}  // namespace directx
