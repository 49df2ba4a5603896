// A Direct3D picture bound to the recording device, and picture files made
// by the test through the imaging kit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "engine/direct3d/TarnGraphicDX.h"
#include "support/TempFolder.h"

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a picture of width x height pixels (0xAARRGGBB words, top row
  // first) as a PNG (with alpha) or a BMP (24-bit); returns its path.
  std::string WritePicture(const std::string& name, int width, int height, const std::vector<std::uint32_t>& argb);
  // A width x height picture of one colour.
  std::string WriteFilled(const std::string& name, int width, int height, std::uint32_t argb);
  // The draws of one operation, recorded afresh.
  const std::vector<FakeDX::Draw>& Draws() const { return device.Draws; }

  FakeDX::DirectDraw directDraw;
  FakeDX::Device device;
  FakeDX::Surface* backBuffer = nullptr;
  testsupport::TempFolder folder{"tarn-d3d"};
};

// The world point p transformed by m (row vector, w = 1): x and y.
struct WorldPoint {
  float x, y;
};
WorldPoint Apply(const D3DMATRIX& m, float x, float y);
