// The OpenGL picture's drawing operations, on the recording driver: exact
// corners, texture coordinates, colours and the state each one leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "GLTestSupport.h"
#include "engine/FloatArguments.h"
#include "engine/TarnGraphicGL.h"
#include "platform/OpenGL.h"

namespace {

using GLTest::CallsNamed;
using PlatformTest::GLPrimitives;
using PlatformTest::GLState;

// One expected vertex: x and y in OpenGL's bottom-up screen coordinates, plus texture s and t; a
// negative s or t is left unchecked.
struct Corner {
  float x, y, s, t;
};

class DrawTest : public GLTest::RecordingTest {
 protected:
  // A picture whose texture is exactly width x height texels.
  void Make(TarnGraphicGL& picture, int width, int height) {
    // Each picture gets its own buffer in the fixture's list, with every word all bits set, and
    // the buffer lasts until the test ends.
    buffers.emplace_back(static_cast<std::size_t>(width) * height, 0xFFFFFFFFu);
    ASSERT_TRUE(picture.CreateFromPixels(buffers.back().data(), width, height, true));
    // Cleared so the upload's calls are not counted by the checks that follow.
    PlatformTest::ClearGLCalls();
  }

  // The one primitive drawn, as corners (s and t not checked when negative).
  static void ExpectQuad(const std::vector<Corner>& corners, GLenum mode = GL_QUADS) {
    // Exactly one primitive must have been drawn since the last clear.
    ASSERT_EQ(GLPrimitives().size(), 1u);
    const auto& primitive = GLPrimitives()[0];
    EXPECT_EQ(primitive.mode, mode);
    ASSERT_EQ(primitive.vertices.size(), corners.size());
    for (std::size_t i = 0; i < corners.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "corner " << i);
      EXPECT_FLOAT_EQ(primitive.vertices[i].x, corners[i].x);
      EXPECT_FLOAT_EQ(primitive.vertices[i].y, corners[i].y);
      if (corners[i].s >= 0) {
        EXPECT_FLOAT_EQ(primitive.vertices[i].s, corners[i].s);
      }
      if (corners[i].t >= 0) {
        EXPECT_FLOAT_EQ(primitive.vertices[i].t, corners[i].t);
      }
    }
  }

  static void ExpectColour(float r, float g, float b, float a) {
    ASSERT_FALSE(GLPrimitives().empty());
    // Checks the colour of the first vertex of the last primitive drawn.
    const float* c = GLPrimitives().back().vertices.at(0).color;
    EXPECT_FLOAT_EQ(c[0], r);
    EXPECT_FLOAT_EQ(c[1], g);
    EXPECT_FLOAT_EQ(c[2], b);
    EXPECT_FLOAT_EQ(c[3], a);
  }

  static void ExpectCall(const std::string& name, std::vector<double> args) {
    const auto calls = CallsNamed(name);
    // Exactly one call of that name is expected, with each argument within 1e-4.
    ASSERT_EQ(calls.size(), 1u) << name;
    ASSERT_EQ(calls[0].args.size(), args.size()) << name;
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_NEAR(calls[0].args[i], args[i], 1e-4) << name << " " << i;
  }

  std::vector<std::vector<std::uint32_t>> buffers;
};

// Texture coordinates of the source edges: 10 and 50.5 on a 256-wide texture, 20 and 45.75 on a
// 128-high one.
constexpr float S1 = 10.0f / 256, S2 = 50.5f / 256, T1 = 20.0f / 128, T2 = 45.75f / 128;

// The source is 40.5 by 25.75, truncated to a 40 by 25 quad at (100, 30). On a 480-high screen its
// y runs from 480 - 30 = 450 down to 425, while s and t keep the untruncated edges. A flip swaps
// the two s values or the two t values.
TEST_F(DrawTest, RegionQuadsSqueezeTheSourceIntoItsTruncatedSizeWithEveryFlip) {
  struct {
    bool flipH, flipV;
    Corner a, b, c, d;
  } cases[] = {
      {false, false, {100, 450, S1, T1}, {100, 425, S1, T2}, {140, 425, S2, T2}, {140, 450, S2, T1}},
      {true, false, {100, 450, S2, T1}, {100, 425, S2, T2}, {140, 425, S1, T2}, {140, 450, S1, T1}},
      {false, true, {100, 450, S1, T2}, {100, 425, S1, T1}, {140, 425, S2, T1}, {140, 450, S2, T2}},
      {true, true, {100, 450, S2, T2}, {100, 425, S2, T1}, {140, 425, S1, T1}, {140, 450, S1, T2}},
  };
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flipH " << c.flipH << " flipV " << c.flipV);
    for (bool blended : {false, true}) {
      PlatformTest::ClearGLCalls();
      if (blended)
        picture.BlendRegion(10, 20, 50.5f, 45.75f, 100, 30, c.flipH, c.flipV);
      else
        picture.CopyRegion(10, 20, 50.5f, 45.75f, 100, 30, c.flipH, c.flipV);
      ExpectQuad({c.a, c.b, c.c, c.d});
      // CopyRegion draws unblended and BlendRegion blended, with the same corners.
      EXPECT_EQ(GLPrimitives()[0].blend, blended);
    }
    ExpectColour(1, 1, 1, 1);  // BlendRegion with the tint off
  }
}

TEST_F(DrawTest, CursorSizedBlendOnASmallTexture) {
  TarnGraphicGL picture;
  Make(picture, 64, 64);
  picture.BlendRegion(0, 0, 16, 16, 100, 50, false, false);
  // 16 of 64 texels is 0.25, and y runs from 480 - 50 = 430 down to 414.
  ExpectQuad({{100, 430, 0, 0}, {100, 414, 0, 0.25f}, {116, 414, 0.25f, 0.25f}, {116, 430, 0.25f, 0}});
}

TEST_F(DrawTest, CopyRegionTransformedAlwaysGoesThroughTheMatrix) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  picture.CopyRegionTransformed(10, 20, 50.5f, 45.75f, 100, 30, 30, 2, false, false);
  // The centre uses the untruncated size: 100 + 40.5/2 = 120.25 and 480 - (30 + 25.75/2) =
  // 437.125.
  ExpectCall("glTranslatef", {120.25, 437.125, 0});
  ExpectCall("glRotatef", {30, 0, 0, 1});
  // Zoom scales x and y only; z is scaled by 0.
  ExpectCall("glScalef", {2, 2, 0});
  // The 40 by 25 quad sits about the centre, with 25 split into 12 above and 13 below.
  ExpectQuad({{-20, 12, S1, T1}, {-20, -13, S1, T2}, {20, -13, S2, T2}, {20, 12, S2, T1}});
  // The matrix pushed for the transform is popped again.
  EXPECT_EQ(GLState().modelViewDepth, 1);

  PlatformTest::ClearGLCalls();
  picture.CopyRegionTransformed(0, 0, 41, 15, 100, 50, 0, 1, false, false);
  // 41 by 15 at (100, 50) has its centre at (120.5, 422.5), and the odd sizes split into -20..21
  // and 7..-8.
  ExpectCall("glTranslatef", {120.5, 422.5, 0});
  // Unlike BlendRegionTransformed, a zero angle still issues the rotation.
  ExpectCall("glRotatef", {0, 0, 0, 1});
  ExpectCall("glScalef", {1, 1, 0});
  ExpectQuad({{-20, 7, -1, -1}, {-20, -8, -1, -1}, {21, -8, -1, -1}, {21, 7, -1, -1}});

  PlatformTest::ClearGLCalls();
  picture.CopyRegionTransformed(0, 0, 41, 15, 100, 50, 30, 0, false, false);
  // Zoom 0 makes no GL call at all.
  EXPECT_TRUE(PlatformTest::GLCalls().empty());
}

TEST_F(DrawTest, BlendRegionTransformedTransformsOnlyWhenAsked) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  picture.BlendRegionTransformed(10, 20, 50.5f, 45.75f, 100, 30, 0, 1, 1, false, false);
  // Angle 0 and zoom 1 draw like BlendRegion, with no matrix calls.
  EXPECT_TRUE(CallsNamed("glTranslatef").empty());
  EXPECT_TRUE(CallsNamed("glRotatef").empty());
  EXPECT_TRUE(CallsNamed("glScalef").empty());
  ExpectQuad({{100, 450, S1, T1}, {100, 425, S1, T2}, {140, 425, S2, T2}, {140, 450, S2, T1}});

  PlatformTest::ClearGLCalls();
  picture.BlendRegionTransformed(10, 20, 50.5f, 45.75f, 100, 30, 0, 2, 1, false, false);
  ExpectCall("glTranslatef", {120.25, 437.125, 0});
  // Zoom 2 at angle 0 translates and scales but skips the rotation.
  EXPECT_TRUE(CallsNamed("glRotatef").empty());
  ExpectCall("glScalef", {2, 2, 0});
  ExpectQuad({{-20, 12, S1, T1}, {-20, -13, S1, T2}, {20, -13, S2, T2}, {20, 12, S2, T1}});
}

TEST_F(DrawTest, BlendRegionTransformedDrawsNothingInvisible) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  struct {
    float zoom, alpha;
  } cases[] = {{1, 0}, {1, -0.5f}, {0, 1}};
  for (const auto& c : cases) {
    picture.BlendRegionTransformed(0, 0, 10, 10, 0, 0, 0, c.zoom, c.alpha, false, false);
    EXPECT_TRUE(PlatformTest::GLCalls().empty()) << c.zoom << " " << c.alpha;
  }
}

TEST_F(DrawTest, BlendRegionTransformedFadesTheTint) {
  TarnGraphicGL picture;
  Make(picture, 512, 512);
  picture.BlendRegionTransformed(0, 174, 289, 262, 130, 150, 0, 1, 0.5f, false, false);
  // 289 by 88 at (130, 150) makes y run from 330 down to 242.
  ExpectQuad({{130, 330, -1, -1}, {130, 242, -1, -1}, {419, 242, -1, -1}, {419, 330, -1, -1}});
  ExpectColour(1, 1, 1, 0.5f);
  picture.SetTint(0.5f, 0.25f, 0.125f, 0.75f);
  picture.BlendRegionTransformed(0, 174, 289, 262, 130, 150, 0, 1, 0.5f, false, false);
  // The tint's colour is kept and its alpha multiplied by the draw's: 0.75 * 0.5 = 0.375.
  ExpectColour(0.5f, 0.25f, 0.125f, 0.375f);
}

TEST_F(DrawTest, BlendRegionStretchedTruncatesItsCorners) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  picture.BlendRegionStretched(10, 20, 50.5f, 45.75f, 100, 30, 171.5f, 80.25f, 1, 0);
  // Destination corners are made bottom-up and then truncated: 480 - 80.25 = 399.75 gives 399, and
  // 171.5 gives 171.
  ExpectQuad({{100, 450, S1, T1}, {100, 399, S1, T2}, {171, 399, S2, T2}, {171, 450, S2, T1}});
  EXPECT_TRUE(CallsNamed("glTranslatef").empty());

  PlatformTest::ClearGLCalls();
  picture.BlendRegionStretched(10, 20, 50.5f, 45.75f, 100, 30, 171.5f, 80.25f, 1, 30);
  // With an angle, the quad turns about the centre of the untruncated rectangle: (100 + 171.5)/2
  // and 480 - (30 + 80.25)/2.
  ExpectCall("glTranslatef", {135.75, 424.875, 0});
  ExpectCall("glRotatef", {30, 0, 0, 1});
  // The 71.5 by 50.25 rectangle becomes a quad of ±35 by ±25 about that centre.
  ExpectQuad({{-35, 25, S1, T1}, {-35, -25, S1, T2}, {35, -25, S2, T2}, {35, 25, S2, T1}});
}

TEST_F(DrawTest, BlendRegionStretchedAlphaAndTint) {
  TarnGraphicGL picture;
  Make(picture, 64, 64);
  struct {
    bool tint;
    float alpha, expected;
  } cases[] = {{false, -0.5f, 1}, {false, 0, 0}, {false, 0.25f, 0.25f}, {true, -0.5f, -0.25f}, {true, 1, 0.5f}};
  for (const auto& c : cases) {
    PlatformTest::ClearGLCalls();
    if (c.tint)
      picture.SetTint(1, 1, 1, 0.5f);
    else
      picture.SetTint(1, 1, 1, 1);
    picture.BlendRegionStretched(0, 0, 8, 8, 0, 0, 8, 8, c.alpha, 0);
    ExpectColour(1, 1, 1, c.expected);
  }
}

TEST_F(DrawTest, ScreenshotScalingShrinksTheFrameIntoTheBottomLeft) {
  TarnGraphicGL picture;
  Make(picture, 1024, 1024);
  // This is the shrink the scaled screenshot draws: 640 by 480 of a 1024 texture into (0,
  // 360)-(160, 480), which is the bottom-left 160 by 120 on a 480-high screen.
  picture.BlendRegionStretched(0, 0, 640, 480, 0, 360, 160, 480, 1, 0);
  ExpectQuad({{0, 120, 0, 0}, {0, 0, 0, 0.46875f}, {160, 0, 0.625f, 0.46875f}, {160, 120, 0.625f, 0}});
}

TEST_F(DrawTest, FillTiledShowsTilesTurnedAndLosesOddPixels) {
  TarnGraphicGL picture;
  Make(picture, 64, 64);
  picture.FillTiled(100, 30, 101, 51, 3, 45);
  // The centre in whole pixels is 100 + 101/2 = 150 and 480 - (30 + 51/2) = 425.
  ExpectCall("glTranslatef", {150, 425, 0});
  ExpectCall("glRotatef", {45, 0, 0, 1});
  // Half sizes of 50 and 25 drop each odd pixel, and s and t run from the repeat count 3 down to
  // 0.
  ExpectQuad({{-50, 25, 3, 3}, {-50, -25, 3, 0}, {50, -25, 0, 0}, {50, 25, 0, 3}});
  EXPECT_FALSE(GLPrimitives()[0].blend);
  EXPECT_EQ(GLState().modelViewDepth, 1);
}

TEST_F(DrawTest, FillRectangleCornersAndBlending) {
  TarnGraphicGL picture;  // never loaded: filling needs no texture
  // x truncates to 10 and 100; y is 480 - 20.25 = 459.75 and 480 - 60.5 = 419.5, truncated to 459
  // and 419.
  picture.FillRectangle(10.5f, 20.25f, 100.75f, 60.5f, 0.1f, 0.2f, 0.3f, 1);
  ExpectQuad({{10, 459, -1, -1}, {100, 459, -1, -1}, {100, 419, -1, -1}, {10, 419, -1, -1}});
  EXPECT_FALSE(GLPrimitives()[0].blend);
  EXPECT_FALSE(GLPrimitives()[0].texture2D);
  // Alpha 1 sets the colour with glColor3f and leaves the blend function alone.
  EXPECT_EQ(CallsNamed("glColor3f").size(), 1u);
  EXPECT_TRUE(CallsNamed("glBlendFunc").empty());

  PlatformTest::ClearGLCalls();
  picture.SetBlendMode(BlendPremultiplied);  // plays no part
  // Alpha 0.5 blends with the fixed SRC_ALPHA pair, whatever the picture's mode. Here 591.5
  // truncates to 591, 480 - 409 = 71 and 480 - 424 = 56.
  picture.FillRectangle(549, 409, 591.5f, 424, 1, 0.8f, 0.8f, 0.5f);
  ExpectQuad({{549, 71, -1, -1}, {591, 71, -1, -1}, {591, 56, -1, -1}, {549, 56, -1, -1}});
  ExpectColour(1, 0.8f, 0.8f, 0.5f);
  EXPECT_TRUE(GLPrimitives()[0].blend);
  EXPECT_EQ(GLPrimitives()[0].blendSource, GL_SRC_ALPHA);
  EXPECT_EQ(GLPrimitives()[0].blendDest, GL_ONE_MINUS_SRC_ALPHA);

  PlatformTest::ClearGLCalls();
  // Any alpha below 1 blends, even 0.999.
  picture.FillRectangle(0, 0, 1, 1, 1, 1, 1, 0.999f);
  EXPECT_TRUE(GLPrimitives()[0].blend);
}

TEST_F(DrawTest, SegmentsAndPointsPassTheirFloatsUnrounded) {
  TarnGraphicGL picture;
  // Opaque: there and back, once, the depth buffer untouched.
  for (float alpha : {1.0f, 2.0f}) {
    SCOPED_TRACE(alpha);
    PlatformTest::ClearGLCalls();
    picture.DrawSegment(10.5f, 20.25f, 100.75f, 60.5f, 1, 0, 0, alpha);
    // y is 480 - 20.25 = 459.75, passed on unrounded.
    ExpectQuad({{10.5f, 459.75f, -1, -1}, {100.75f, 419.5f, -1, -1}}, GL_LINE_LOOP);
    EXPECT_EQ(CallsNamed("glVertex2f").size(), 2u);
    EXPECT_TRUE(GLPrimitives()[0].blend);
    EXPECT_FALSE(GLPrimitives()[0].depthTest);
    ExpectColour(1, 0, 0, alpha);
  }
  // Translucent: the loop marks its pixels in the depth buffer without colour,
  // then blends where a pixel is still marked, unmarking it; the depth test
  // and the depth range are as before afterwards.
  for (float alpha : {0.5f, 0.999f}) {
    SCOPED_TRACE(alpha);
    PlatformTest::ClearGLCalls();
    picture.DrawSegment(10.5f, 20.25f, 100.75f, 60.5f, 1, 0, 0, alpha);
    const auto& drawn = GLPrimitives();
    ASSERT_EQ(drawn.size(), 2u);
    for (const auto& p : drawn) {
      EXPECT_EQ(p.mode, GL_LINE_LOOP);
      ASSERT_EQ(p.vertices.size(), 2u);
      EXPECT_FLOAT_EQ(p.vertices[0].x, 10.5f);
      EXPECT_FLOAT_EQ(p.vertices[0].y, 459.75f);
      EXPECT_FLOAT_EQ(p.vertices[1].x, 100.75f);
      EXPECT_FLOAT_EQ(p.vertices[1].y, 419.5f);
      EXPECT_TRUE(p.depthTest);
      EXPECT_TRUE(p.depthWrite);
      EXPECT_TRUE(p.blend);
    }
    // The first pass writes depth 1 wherever the loop goes. The second passes GL_LESS only where
    // its depth of 0 is below that mark, and writing 0 makes any second visit to the pixel fail,
    // so each pixel blends once.
    EXPECT_FALSE(drawn[0].colorWrite);
    EXPECT_EQ(drawn[0].depthFunc, GL_ALWAYS);
    EXPECT_EQ(drawn[0].depthNear, 1);
    EXPECT_EQ(drawn[0].depthFar, 1);
    EXPECT_TRUE(drawn[1].colorWrite);
    EXPECT_EQ(drawn[1].depthFunc, GL_LESS);
    EXPECT_EQ(drawn[1].depthNear, 0);
    EXPECT_EQ(drawn[1].depthFar, 0);
    EXPECT_EQ(drawn[1].vertices[0].color[3], alpha);
    const auto& state = PlatformTest::GLState();
    EXPECT_FALSE(state.depthTest);
    EXPECT_EQ(state.depthFunc, GL_LESS);
    EXPECT_EQ(state.depthRange[0], 0);
    EXPECT_EQ(state.depthRange[1], 1);
    EXPECT_TRUE(state.colorMask[0] && state.colorMask[1] && state.colorMask[2] && state.colorMask[3]);
    ExpectColour(1, 0, 0, alpha);
  }
  // Without a depth buffer to mark with, translucent goes once.
  PlatformTest::SetGLDepthBits(0);
  PlatformTest::ClearGLCalls();
  picture.DrawSegment(10.5f, 20.25f, 100.75f, 60.5f, 1, 0, 0, 0.5f);
  // The line is drawn as GL_LINES rather than a loop, once, with no depth test.
  ExpectQuad({{10.5f, 459.75f, -1, -1}, {100.75f, 419.5f, -1, -1}}, GL_LINES);
  EXPECT_FALSE(GLPrimitives()[0].depthTest);

  PlatformTest::ClearGLCalls();
  picture.DrawPoint(3.5f, 4.25f, 0, 1, 0, 1);
  ExpectQuad({{3.5f, 475.75f, -1, -1}}, GL_POINTS);
  // A point goes to OpenGL in double precision.
  EXPECT_EQ(CallsNamed("glVertex2d").size(), 1u);
  EXPECT_TRUE(GLPrimitives()[0].blend);  // blended whatever the alpha
}

TEST_F(DrawTest, BlendQuadMapsEachPoint) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  // Source corners (0,0), (0,128), (256,128) and (256,0) map to s and t of 0 and 1 on the 256 by
  // 128 texture. Each destination corner is made bottom-up and truncated: (100.5, 10.25) becomes
  // (100, 469) and (200.9, 10) becomes (200, 470).
  picture.BlendQuad(0, 0, 0, 128, 256, 128, 256, 0, 100.5f, 10.25f, 100, 100, 200, 100, 200.9f, 10);
  ExpectQuad({{100, 469, 0, 0}, {100, 380, 0, 1}, {200, 380, 1, 1}, {200, 470, 1, 0}});
  ExpectColour(1, 1, 1, 1);
}

// A float that the operation makes an integer but that has none (NaN, an
// infinity, beyond int32) draws nothing and leaves every state as it was; a
// float that goes to OpenGL as a float is passed on.
TEST_F(DrawTest, FloatsWithoutAnIntegerDrawNothing) {
  TarnGraphicGL picture;
  Make(picture, 256, 128);
  using FloatArguments::Args;
  // Each entry gives a name, the arguments for a normal draw, a list of argument positions and the
  // call. The list is empty for the operations the earlier tests show passing floats unrounded
  // (segments and points) and for FillTiled's repeat and angle. It holds only the destination
  // positions for BlendQuad and BlendRegionStretched.
  const std::vector<FloatArguments::Operation> operations = {
      {"FillRectangle", {10, 20, 100, 60}, {0, 1, 2, 3},
       [&](const Args& a) { picture.FillRectangle(a[0], a[1], a[2], a[3], 1, 0, 0, 0.5f); }},
      {"DrawSegment", {10, 20, 100, 60}, {},
       [&](const Args& a) { picture.DrawSegment(a[0], a[1], a[2], a[3], 1, 0, 0, 1); }},
      {"DrawPoint", {10, 20}, {}, [&](const Args& a) { picture.DrawPoint(a[0], a[1], 1, 0, 0, 1); }},
      {"CopyRegion", {10, 20, 50.5f, 45.75f}, {0, 1, 2, 3},
       [&](const Args& a) { picture.CopyRegion(a[0], a[1], a[2], a[3], 100, 30, false, false); }},
      {"BlendRegion", {10, 20, 50.5f, 45.75f}, {0, 1, 2, 3},
       [&](const Args& a) { picture.BlendRegion(a[0], a[1], a[2], a[3], 100, 30, true, false); }},
      {"CopyRegionTransformed (sx1 sy1 sx2 sy2 angle zoom)", {10, 20, 50.5f, 45.75f, 30, 2}, {0, 1, 2, 3},
       [&](const Args& a) {
         picture.CopyRegionTransformed(a[0], a[1], a[2], a[3], 100, 30, a[4], a[5], false, false);
       }},
      {"BlendRegionTransformed (sx1 sy1 sx2 sy2 angle zoom)", {10, 20, 50.5f, 45.75f, 30, 2}, {0, 1, 2, 3},
       [&](const Args& a) {
         picture.BlendRegionTransformed(a[0], a[1], a[2], a[3], 100, 30, a[4], a[5], 1, false, false);
       }},
      {"BlendRegionTransformed at rest", {10, 20, 50.5f, 45.75f}, {0, 1, 2, 3},
       [&](const Args& a) { picture.BlendRegionTransformed(a[0], a[1], a[2], a[3], 100, 30, 0, 1, 1, false, false); }},
      {"FillTiled (repeat angle)", {3, 45}, {},
       [&](const Args& a) { picture.FillTiled(100, 30, 101, 51, a[0], a[1]); }},
      {"BlendQuad", {0, 0, 0, 128, 256, 128, 256, 0, 100.5f, 10.25f, 100, 100, 200, 100, 200.9f, 10},
       {8, 9, 10, 11, 12, 13, 14, 15},
       [&](const Args& a) {
         picture.BlendQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                           a[14], a[15]);
       }},
      {"BlendRegionStretched", {10, 20, 50.5f, 45.75f, 100, 30, 171.5f, 80.25f}, {4, 5, 6, 7},
       [&](const Args& a) { picture.BlendRegionStretched(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 1, 0); }},
      {"BlendRegionStretched turned (... angle)", {10, 20, 50.5f, 45.75f, 100, 30, 171.5f, 80.25f, 30},
       {4, 5, 6, 7},
       [&](const Args& a) {
         picture.BlendRegionStretched(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 1, a[8]);
       }},
  };
  // The hooks clear the recording, count primitives and report whether no call was made at all.
  FloatArguments::ExpectEachDrawsNothingOrPassesOn(
      operations, {PlatformTest::ClearGLCalls, [] { return GLPrimitives().size(); },
                   [] { return PlatformTest::GLCalls().empty(); }, nullptr});

  // At the edges of int32, what fits is truncated as ever.
  const struct {
    float x;
    bool drawn;
  } edges[] = {{2147483520.0f, true}, {2147483648.0f, false}, {-2147483648.0f, true}, {-2147483904.0f, false}};
  for (const auto& e : edges) {
    PlatformTest::ClearGLCalls();
    picture.FillRectangle(e.x, 20, 100, 60, 1, 1, 1, 1);
    ASSERT_EQ(GLPrimitives().size(), e.drawn ? 1u : 0u) << e.x;
    if (e.drawn) {
      // The value is already whole, so truncation keeps it exactly.
      EXPECT_EQ(GLPrimitives()[0].vertices[0].x, e.x);
    }
  }
}

// What each operation leaves behind for the next. The picture's own pair
// differs from the fixed one, and both from the pair set before each draw.
TEST_F(DrawTest, StateLeftByEachOperation) {
  TarnGraphicGL picture;
  Make(picture, 64, 64);
  picture.SetTint(0.5f, 0.5f, 0.5f, 0.5f);
  picture.SetBlendMode(BlendPremultiplied);
  const int name = static_cast<int>(picture.TextureName);
  // Fixed is the pair used by translucent fills, segments and points; Own is the picture's
  // premultiplied pair; Before is set ahead of each draw.
  constexpr GLenum Fixed[2] = {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}, Own[2] = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
                   Before[2] = {GL_ONE, GL_ONE};
  struct Case {
    const char* operation;
    std::function<void()> draw;
    bool texture2D;
    int bound;
    bool blend;
    float colour;  // the current colour's red; -1: unchanged from the 0.25 set before
    const GLenum* pair;  // the blend function left
  };
  // Translucent fills, segments and points leave the fixed pair, blending and texturing off, and
  // red at 1; an opaque fill sets no blend function. Copies and tiling leave texturing on with the
  // picture bound, blending off and the colour unchanged. Blended drawing leaves the picture's own
  // pair, with the tint's 0.5 as red for BlendRegion and BlendQuad and 1 for the transformed and
  // stretched draws.
  const Case cases[] = {
      {"FillRectangle", [&] { picture.FillRectangle(0, 0, 4, 4, 0, 0, 0, 0.5f); }, false, -1, false, 1, Fixed},
      {"opaque FillRectangle", [&] { picture.FillRectangle(0, 0, 4, 4, 0, 0, 0, 1); }, false, -1, false, 1, Before},
      {"DrawSegment", [&] { picture.DrawSegment(0, 0, 4, 4, 0, 0, 0, 1); }, false, -1, false, 1, Fixed},
      {"DrawPoint", [&] { picture.DrawPoint(0, 0, 0, 0, 0, 1); }, false, -1, false, 1, Fixed},
      {"CopyRegion", [&] { picture.CopyRegion(0, 0, 4, 4, 0, 0, false, false); }, true, name, false, -1, Before},
      {"CopyRegionTransformed", [&] { picture.CopyRegionTransformed(0, 0, 4, 4, 0, 0, 9, 2, false, false); },
       true, name, false, -1, Before},
      {"FillTiled", [&] { picture.FillTiled(0, 0, 4, 4, 1, 0); }, true, name, false, -1, Before},
      {"BlendRegion", [&] { picture.BlendRegion(0, 0, 4, 4, 0, 0, false, false); }, true, name, true, 0.5f, Own},
      {"BlendQuad", [&] { picture.BlendQuad(0, 0, 0, 4, 4, 4, 4, 0, 0, 0, 0, 4, 4, 4, 4, 0); }, true, name, true,
       0.5f, Own},
      {"BlendRegionTransformed",
       [&] { picture.BlendRegionTransformed(0, 0, 4, 4, 0, 0, 9, 2, 1, false, false); }, true, name, true, 1, Own},
      {"BlendRegionStretched", [&] { picture.BlendRegionStretched(0, 0, 4, 4, 0, 0, 4, 4, 1, 9); }, true, name,
       true, 1, Own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation);
    // Every case starts from the same colour and the Before pair.
    glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
    glBlendFunc(Before[0], Before[1]);
    PlatformTest::ClearGLCalls();
    c.draw();
    EXPECT_EQ(GLState().texture2D, c.texture2D);
    EXPECT_EQ(TarnGraphicGL::BoundTexture, c.bound);
    EXPECT_EQ(GLState().blend, c.blend);
    EXPECT_FLOAT_EQ(GLState().color[0], c.colour < 0 ? 0.25f : c.colour);
    EXPECT_EQ(GLState().blendSource, c.pair[0]);
    EXPECT_EQ(GLState().blendDest, c.pair[1]);
    ASSERT_EQ(GLPrimitives().size(), 1u);
    if (c.blend || c.pair == Fixed) {  // drawn blended, with that pair
      EXPECT_EQ(GLPrimitives()[0].blendSource, c.pair[0]);
      EXPECT_EQ(GLPrimitives()[0].blendDest, c.pair[1]);
    }
    // Even the draws turned by 9 degrees and zoomed by 2 leave a single identity matrix on the
    // modelview stack.
    EXPECT_EQ(GLState().modelViewDepth, 1);
    EXPECT_EQ(GLState().matrixMode, GL_MODELVIEW);
    EXPECT_EQ(GLState().modelView.m[0], 1);  // the identity it started from
    EXPECT_EQ(GLState().modelView.m[12], 0);
  }
}

// The colour BlendRegion leaves stays current and CopyRegion sets none, so the plain picture
// copies in the other's red tint. Once FillRectangle leaves white, the copy comes out white.
TEST_F(DrawTest, TintLeftByBlendRegionColoursTheNextCopy) {
  TarnGraphicGL tinted, plain;
  Make(tinted, 8, 8);
  Make(plain, 8, 8);
  tinted.SetTint(1, 0, 0, 1);
  tinted.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  plain.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
  ExpectColour(1, 0, 0, 1);
  tinted.FillRectangle(0, 0, 1, 1, 0, 0, 1, 1);
  plain.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
  ExpectColour(1, 1, 1, 1);
}

// FillRectangle leaves BoundTexture at -1, as StateLeftByEachOperation shows, so the same texture
// is bound again and texturing switched back on.
TEST_F(DrawTest, UntexturedDrawingMakesTheNextBindEnableTexturingAgain) {
  TarnGraphicGL picture;
  Make(picture, 8, 8);
  picture.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  picture.FillRectangle(0, 0, 1, 1, 0, 0, 0, 1);
  PlatformTest::ClearGLCalls();
  picture.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  EXPECT_EQ(CallsNamed("glBindTexture").size(), 1u);
  ASSERT_EQ(GLPrimitives().size(), 1u);
  EXPECT_TRUE(GLPrimitives()[0].texture2D);
  EXPECT_EQ(GLPrimitives()[0].texture, picture.TextureName);
}

// A picture that was never loaded draws with texture name 0.
TEST_F(DrawTest, EmptyPictureDrawsWithTheDefaultTexture) {
  TarnGraphicGL picture;
  picture.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  ASSERT_EQ(GLPrimitives().size(), 1u);
  EXPECT_EQ(GLPrimitives()[0].texture, 0u);
}

}  // namespace
