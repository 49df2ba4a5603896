// Shared by the OpenGL back end's tests: a recording context with a 640 x 480
// drawing area, picture files made on the spot, and readers of the record.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/TarnGraphicGL.h"
#include "platform/ImageKit.h"
#include "platform/Testing.h"
#include "support/TempFolder.h"

namespace GLTest {

// Pixels as R, G, B, A bytes, the top row first.
struct Rgba {
  std::uint8_t r, g, b, a;
};
using Pixels = std::vector<Rgba>;

inline std::uint32_t Word(Rgba p) {
  return p.r | (std::uint32_t(p.g) << 8) | (std::uint32_t(p.b) << 16) | (std::uint32_t(p.a) << 24);
}

// Saves width x height pixels as a picture file through the kit.
inline std::string SavePicture(const std::string& path, int width, int height, const Pixels& top, int kitFormat) {
  std::vector<std::uint8_t> bgra(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Rgba p = top[static_cast<std::size_t>(y) * width + x];
      std::uint8_t* out = &bgra[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
      out[0] = p.b, out[1] = p.g, out[2] = p.r, out[3] = p.a;
    }
  KitImage image(KitFormatNone);
  EXPECT_TRUE(image.FillFromArray(bgra.data(), width, height, 32, width * 4, false));
  EXPECT_TRUE(image.Save(path.c_str(), kitFormat));
  return path;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetGL();
    PlatformTest::CaptureMessageBoxes(true);
    PlatformTest::ClearMessageBoxes();
    PlatformTest::UseRecordingGL(true);
    PlatformTest::MakeRecordingContextCurrent();
    TarnGraphicGL::SetScreenSize(640, 480, 32);
    TarnGraphicGL::BoundTexture = -1;
    PlatformTest::ClearGLCalls();
  }
  void TearDown() override {
    PlatformTest::ResetGL();
    PlatformTest::CaptureMessageBoxes(false);
  }

  // Saves a picture file through the kit (BMP has no alpha; PNG and TGA keep it).
  std::string WriteFile(const std::string& name, int width, int height, const Pixels& top, int kitFormat) {
    return SavePicture((folder / name).string(), width, height, top, kitFormat);
  }

  // A picture file of one colour.
  std::string WritePlain(const std::string& name, int width, int height, Rgba colour, int kitFormat) {
    return WriteFile(name, width, height, Pixels(static_cast<std::size_t>(width) * height, colour), kitFormat);
  }

  testsupport::TempFolder folder{"tarn-gl"};
};

inline std::vector<PlatformTest::GLCall> CallsNamed(const std::string& name) {
  std::vector<PlatformTest::GLCall> found;
  for (const auto& call : PlatformTest::GLCalls())
    if (call.name == name) found.push_back(call);
  return found;
}

// The texel (x, y) of a recorded texture, y counted from its first row.
inline Rgba Texel(const PlatformTest::GLRecordedTexture& texture, int x, int y) {
  const std::uint8_t* t = &texture.texels[(static_cast<std::size_t>(y) * texture.width + x) * 4];
  return Rgba{t[0], t[1], t[2], t[3]};
}

inline bool operator==(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline std::ostream& operator<<(std::ostream& out, Rgba p) {
  return out << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

}  // namespace GLTest
