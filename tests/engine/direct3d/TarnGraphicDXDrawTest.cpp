// The Direct3D picture's drawing operations: the vertices, colours, states and
// world transforms each one hands the device.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PictureFixture.h"
#include "engine/FloatArguments.h"

namespace {

using FakeDX::Call;

// Each draw test starts from a picture loaded from a 64 x 32 opaque white PNG, so texture
// coordinates are source pixels over 64 and 32, and untinted vertices are 0xFFFFFFFF; the calls
// made by the load are then cleared.
class DrawTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    ASSERT_TRUE(picture.LoadImageFile(WriteFilled("sheet.png", 64, 32, 0xFFFFFFFF).c_str(), true, true));
    device.ClearRecord();
  }
  // The one draw recorded since the last clear.
  const FakeDX::Draw& Only() {
    EXPECT_EQ(Draws().size(), 1u);
    return Draws().front();
  }
  // Where a vertex of the draw lands in window pixels (y down).
  static WorldPoint Window(const FakeDX::Draw& d, int i) {
    // Vertices and the world transform use y pointing up, so negating y gives window rows that
    // count downwards.
    const WorldPoint w = Apply(d.world, d.vertices[i].x, d.vertices[i].y);
    return {w.x, -w.y};
  }
  // Checks three elements of the world matrix, enough to catch a leftover translation or a changed
  // x scale.
  void ExpectWorldIsIdentityAgain() {
    EXPECT_EQ(device.World._11, 1.0f);
    EXPECT_EQ(device.World._41, 0.0f);
    EXPECT_EQ(device.World._42, 0.0f);
  }
  TarnGraphicDX picture;
};

// Every vertex the picture sends has z, the reserved word and the specular colour all at zero.
void ExpectVertex(const D3DLVERTEX& v, float x, float y, float tu, float tv, std::uint32_t color) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.dwReserved, 0u);
  EXPECT_EQ(v.specular, 0u);
  EXPECT_FLOAT_EQ(v.tu, tu);
  EXPECT_FLOAT_EQ(v.tv, tv);
  EXPECT_EQ(v.color, color);
}

TEST_F(DrawTest, BlendRegionOfTheCursorsSize) {
  picture.BlendRegion(0, 0, 16, 16, 100, 50, false, false);
  const FakeDX::Draw& d = Only();
  EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(d.format, 0x1E2u);
  EXPECT_EQ(d.flags, 0u);
  ASSERT_EQ(d.vertices.size(), 4u);
  // A 16 x 16 region of the 64 x 32 sheet spans u 0.25 and v 0.5.
  const float u = 16.0f / 64, v = 16.0f / 32;
  // The vertices run top-left, top-right, bottom-left, bottom-right in region-local coordinates,
  // with y negative going down; the destination goes into the world matrix.
  ExpectVertex(d.vertices[0], 0, 0, 0, 0, 0xFFFFFFFF);
  ExpectVertex(d.vertices[1], 16, 0, u, 0, 0xFFFFFFFF);
  ExpectVertex(d.vertices[2], 0, -16, 0, v, 0xFFFFFFFF);
  ExpectVertex(d.vertices[3], 16, -16, u, v, 0xFFFFFFFF);
  // Destination (100, 50) becomes the translation (99.5, -49.5), which is half a pixel left and up
  // in the window.
  EXPECT_FLOAT_EQ(d.world._41, 99.5f);
  EXPECT_FLOAT_EQ(d.world._42, -49.5f);
  EXPECT_EQ(d.texture, picture.Texture);
  // at() fails the test when a state was never set, so these lines also check that each state was
  // sent.
  EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_SRCBLEND), 5u);
  EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_DESTBLEND), 6u);
  // With wrap off the three address states are 3, and with wrap on they are 1; filtering is 1
  // without smoothing and 2 with it.
  for (DWORD s : {D3DTSS_ADDRESS, D3DTSS_ADDRESSU, D3DTSS_ADDRESSV}) EXPECT_EQ(d.stageStates.at(s), 3u);
  for (DWORD s : {D3DTSS_MAGFILTER, D3DTSS_MINFILTER}) EXPECT_EQ(d.stageStates.at(s), 1u);
  ExpectWorldIsIdentityAgain();
}

TEST_F(DrawTest, RegionStatesAreSentOnEveryCallFromThePicture) {
  picture.SetBlendMode(BlendPremultiplied);
  picture.SetWrap(true);
  picture.SetSmoothing(true);
  picture.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
  picture.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
  ASSERT_EQ(Draws().size(), 2u);
  for (const FakeDX::Draw& d : Draws()) {
    // Copies send blending off; the premultiplied mode shows only in the source blend value 2.
    EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_SRCBLEND), 2u);
    EXPECT_EQ(d.stageStates.at(D3DTSS_ADDRESSV), 1u);
    EXPECT_EQ(d.stageStates.at(D3DTSS_MINFILTER), 2u);
  }
  // Ten stage-state calls for two identical draws: the five states checked above are sent with
  // every draw.
  EXPECT_EQ(device.CountCalls(Call::StageState), 10);
  EXPECT_EQ(device.CountCalls(Call::SetTexture), 1);  // selected once, then current
}

TEST_F(DrawTest, SourceCoordinatesAreTruncatedExceptWhenStretched) {
  // The copy truncates toward zero: 10.7 becomes 10, -2.5 becomes -2, 20.9 becomes 20 and 8.2
  // becomes 8.
  picture.CopyRegion(10.7f, -2.5f, 20.9f, 8.2f, 0, 0, false, false);
  const FakeDX::Draw& copy = Only();
  EXPECT_FLOAT_EQ(copy.vertices[0].tu, 10.0f / 64);
  EXPECT_FLOAT_EQ(copy.vertices[0].tv, -2.0f / 32);
  EXPECT_FLOAT_EQ(copy.vertices[3].x, 10);   // 20 - 10
  EXPECT_FLOAT_EQ(copy.vertices[3].y, -10);  // -2 - 8
  device.ClearRecord();
  // The arguments are the source rectangle, the destination rectangle (0, 0)-(10, 10), alpha 1 and
  // angle 0; the source fractions pass through unchanged.
  picture.BlendRegionStretched(10.7f, -2.5f, 20.9f, 8.2f, 0, 0, 10, 10, 1, 0);
  const FakeDX::Draw& stretched = Only();
  EXPECT_FLOAT_EQ(stretched.vertices[0].tu, 10.7f / 64);
  EXPECT_FLOAT_EQ(stretched.vertices[0].tv, -2.5f / 32);
  EXPECT_FLOAT_EQ(stretched.vertices[3].tu, 20.9f / 64);
}

TEST_F(DrawTest, ARightToLeftSourceExtendsLeftOfTheDestination) {
  // Source x runs from 16 back to 0, so the width is -16 and the quad reaches left of the
  // destination: 50 - 0.5 - 16 = 33.5.
  picture.BlendRegion(16, 0, 0, 8, 50, 10, false, false);
  const FakeDX::Draw& d = Only();
  EXPECT_FLOAT_EQ(d.vertices[1].x, -16);
  EXPECT_FLOAT_EQ(d.vertices[0].tu, 16.0f / 64);  // not mirrored: the left edge shows texel 0
  EXPECT_FLOAT_EQ(d.vertices[1].tu, 0);
  EXPECT_FLOAT_EQ(Window(d, 0).x, 49.5f);
  EXPECT_FLOAT_EQ(Window(d, 1).x, 33.5f);
}

TEST_F(DrawTest, FlipsSelectTheTextureCorners) {
  // An 8 x 4 region: u runs from 0 to 8 / 64 and v from 0 to 4 / 32.
  const float u1 = 0, u2 = 8.0f / 64, t1 = 0, t2 = 4.0f / 32;
  const struct {
    bool h, v;
    float tu[4], tv[4];
  } cases[] = {
      {false, false, {u1, u2, u1, u2}, {t1, t1, t2, t2}},
      {true, false, {u2, u1, u2, u1}, {t1, t1, t2, t2}},
      {false, true, {u1, u2, u1, u2}, {t2, t2, t1, t1}},
      {true, true, {u2, u1, u2, u1}, {t2, t2, t1, t1}},
  };
  for (const auto& c : cases) {
    device.ClearRecord();
    // A horizontal flip swaps the u of the left and right vertices, and a vertical flip swaps the
    // v of the top and bottom vertices.
    picture.BlendRegion(0, 0, 8, 4, 0, 0, c.h, c.v);
    const FakeDX::Draw& d = Only();
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(d.vertices[i].tu, c.tu[i]) << c.h << c.v << i;
      EXPECT_FLOAT_EQ(d.vertices[i].tv, c.tv[i]) << c.h << c.v << i;
    }
  }
}

TEST_F(DrawTest, TintColoursCopiesButNotTiles) {
  // Each channel is its factor times 255, truncated, so 0.5 gives 0x7F and 0.25 gives 0x3F: here
  // alpha 0x7F, red 0xFF, green 0x7F and blue 0x3F.
  picture.SetTint(1, 0.5f, 0.25f, 0.5f);
  picture.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
  picture.FillTiled(0, 0, 8, 8, 1, 0);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].vertices[0].color, 0x7FFF7F3Fu);
  EXPECT_EQ(Draws()[1].vertices[0].color, 0xFFFFFFFFu);
}

TEST_F(DrawTest, TransformedRegionsThatDrawNothing) {
  // A copy with zoom 0, and blends with zoom 0 or with alpha 0 or -1, all draw nothing.
  picture.CopyRegionTransformed(0, 0, 8, 8, 10, 10, 30, 0, false, false);
  picture.BlendRegionTransformed(0, 0, 8, 8, 10, 10, 30, 0, 1, false, false);
  picture.BlendRegionTransformed(0, 0, 8, 8, 10, 10, 30, 1, 0, false, false);
  picture.BlendRegionTransformed(0, 0, 8, 8, 10, 10, 30, 1, -1, false, false);
  // A picture that was never loaded has no texture, so its textured operations draw nothing.
  TarnGraphicDX empty;
  empty.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  empty.FillTiled(0, 0, 8, 8, 1, 0);
  empty.BlendQuad(0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1);
  empty.BlendRegionStretched(0, 0, 1, 1, 0, 0, 1, 1, 1, 0);
  EXPECT_TRUE(Draws().empty());
  // These early returns happen before any world transform is set.
  EXPECT_EQ(device.CountCalls(Call::SetTransform), 0);
}

// A float that the operation makes an integer but that has none (NaN, an
// infinity, beyond int32) draws nothing and sends the device nothing; a float
// that goes to the device as a float is passed on, for the device to clip or
// drop.
TEST_F(DrawTest, FloatsWithoutAnIntegerDrawNothing) {
  using FloatArguments::Args;
  const std::vector<FloatArguments::Operation> operations = {
      {"FillRectangle", {10, 20, 100, 60}, {},
       [&](const Args& a) { picture.FillRectangle(a[0], a[1], a[2], a[3], 1, 0, 0, 0.5f); }},
      {"DrawSegment", {10, 20, 100, 60}, {},
       [&](const Args& a) { picture.DrawSegment(a[0], a[1], a[2], a[3], 1, 0, 0, 1); }},
      {"DrawPoint", {10, 20}, {}, [&](const Args& a) { picture.DrawPoint(a[0], a[1], 1, 0, 0, 1); }},
      {"CopyRegion", {0, 0, 16, 8}, {0, 1, 2, 3},
       [&](const Args& a) { picture.CopyRegion(a[0], a[1], a[2], a[3], 40, 30, false, false); }},
      {"BlendRegion", {0, 0, 16, 8}, {0, 1, 2, 3},
       [&](const Args& a) { picture.BlendRegion(a[0], a[1], a[2], a[3], 40, 30, true, false); }},
      {"CopyRegionTransformed (sx1 sy1 sx2 sy2 angle zoom)", {0, 0, 16, 8, 30, 2}, {0, 1, 2, 3, 5},
       [&](const Args& a) {
         picture.CopyRegionTransformed(a[0], a[1], a[2], a[3], 40, 30, a[4], a[5], false, false);
       }},
      {"BlendRegionTransformed (sx1 sy1 sx2 sy2 angle zoom)", {0, 0, 16, 8, 30, 2}, {0, 1, 2, 3},
       [&](const Args& a) {
         picture.BlendRegionTransformed(a[0], a[1], a[2], a[3], 40, 30, a[4], a[5], 1, false, false);
       }},
      {"FillTiled (repeat angle)", {2, 45}, {}, [&](const Args& a) { picture.FillTiled(10, 20, 32, 16, a[0], a[1]); }},
      {"BlendQuad", {0, 0, 64, 0, 64, 32, 0, 32, 10, 10, 74, 10, 74, 42, 10, 42}, {},
       [&](const Args& a) {
         picture.BlendQuad(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                           a[14], a[15]);
       }},
      {"BlendRegionStretched (... angle)", {0, 0, 16, 8, 10, 20, 42, 36, 30}, {},
       [&](const Args& a) {
         picture.BlendRegionStretched(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], 1, a[8]);
       }},
  };
  // The four hooks clear the record, count the draws, report whether the device got no call at
  // all, and check that the world and DrawAlpha are back at rest.
  FloatArguments::ExpectEachDrawsNothingOrPassesOn(
      operations, {[&] { device.ClearRecord(); }, [&] { return Draws().size(); }, [&] { return device.Calls.empty(); },
                   [&] {
                     ExpectWorldIsIdentityAgain();
                     // DrawAlpha must return to 1 so that one blend's alpha is not carried into
                     // the next draw.
                     EXPECT_EQ(picture.DrawAlpha, 1.0f);
                   }});
}

TEST_F(DrawTest, TransformedAtRestDrawsWhatThePlainOperationDraws) {
  picture.BlendRegion(0, 0, 16, 8, 40, 30, true, false);
  // Angle 0, zoom 1 and alpha 1 are the resting values; the blend pair uses a horizontal flip and
  // the copy pair a vertical one.
  picture.BlendRegionTransformed(0, 0, 16, 8, 40, 30, 0, 1, 1, true, false);
  picture.CopyRegion(0, 0, 16, 8, 40, 30, false, true);
  picture.CopyRegionTransformed(0, 0, 16, 8, 40, 30, 0, 1, false, true);
  ASSERT_EQ(Draws().size(), 4u);
  for (int pair = 0; pair < 4; pair += 2)
    for (int i = 0; i < 4; ++i) {
      // The comparison is made in window space, so the two draws may split the position
      // differently between the vertices and the world matrix.
      const WorldPoint a = Window(Draws()[pair], i), b = Window(Draws()[pair + 1], i);
      EXPECT_FLOAT_EQ(a.x, b.x);
      EXPECT_FLOAT_EQ(a.y, b.y);
      EXPECT_EQ(Draws()[pair].vertices[i].color, Draws()[pair + 1].vertices[i].color);
    }
  ExpectWorldIsIdentityAgain();
  EXPECT_EQ(picture.DrawAlpha, 1.0f);
}

TEST_F(DrawTest, ZoomTwoPlacesCopyAndBlendDifferently) {
  // The copy zooms from the destination corner, from 100 - 0.5 = 99.5 to 99.5 + 64 = 163.5; the
  // blend zooms about the region's centre at 116, where a half-size of 32 gives 116 - 32 - 0.5 =
  // 83.5 up to 147.5.
  picture.CopyRegionTransformed(0, 0, 32, 32, 100, 100, 0, 2, false, false);
  picture.BlendRegionTransformed(0, 0, 32, 32, 100, 100, 0, 2, 1, false, false);
  ASSERT_EQ(Draws().size(), 2u);
  const float expected[2][2] = {{99.5f, 163.5f}, {83.5f, 147.5f}};
  for (int k = 0; k < 2; ++k) {
    EXPECT_FLOAT_EQ(Window(Draws()[k], 0).x, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(Window(Draws()[k], 0).y, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(Window(Draws()[k], 3).x, expected[k][1]) << k;
    EXPECT_FLOAT_EQ(Window(Draws()[k], 3).y, expected[k][1]) << k;
  }
  // Copies send blending off and blends send it on.
  EXPECT_EQ(Draws()[0].renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(Draws()[1].renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
}

TEST_F(DrawTest, TransformedRegionTurnsAboutItsCentre) {
  // The arguments are the source rectangle, the destination, the angle, the zoom, the alpha and
  // the two flips.
  picture.BlendRegionTransformed(0, 0, 20, 10, 100, 100, 90, 1, 1, false, false);
  const FakeDX::Draw& d = Only();
  // Centre at (110, 105) less half a pixel; a quarter turn counter-clockwise
  // takes the top-left corner to the bottom-left (6.28 leaves it a hair short).
  const WorldPoint corner = Window(d, 0);
  // The corner's offset of (-10, -5) from the centre turns to (-5, 10) in window space.
  EXPECT_NEAR(corner.x, 109.5f - 5, 0.05f);
  EXPECT_NEAR(corner.y, 104.5f + 10, 0.05f);
}

TEST_F(DrawTest, AlphaAndTintMultiplyIntoTheVertexColour) {
  // Alpha 0.5 on its own gives 0x7F; with the tint's own alpha of 0.5 it becomes 0.25 x 255 =
  // 63.75, which truncates to 0x3F.
  picture.BlendRegionTransformed(0, 0, 8, 8, 0, 0, 0, 1, 0.5f, false, false);
  picture.SetTint(1, 0.5f, 0.25f, 0.5f);
  picture.BlendRegionTransformed(0, 0, 8, 8, 0, 0, 0, 1, 0.5f, false, false);
  ASSERT_EQ(Draws().size(), 2u);
  EXPECT_EQ(Draws()[0].vertices[0].color, 0x7FFFFFFFu);
  EXPECT_EQ(Draws()[1].vertices[0].color, 0x3FFF7F3Fu);
  EXPECT_EQ(picture.DrawAlpha, 1.0f);
}

TEST_F(DrawTest, StretchedRegionLandsHalfAPixelLeftAndDown) {
  // The arguments are the source rectangle, the destination rectangle (10, 20)-(110, 70), the
  // alpha and the angle.
  picture.BlendRegionStretched(0, 0, 64, 32, 10, 20, 110, 70, 0, 0);
  const FakeDX::Draw& d = Only();
  EXPECT_EQ(d.vertices[0].color, 0x00FFFFFFu);  // alpha 0 still draws
  // Here x moves half a pixel left but y moves half a pixel down, unlike BlendRegion, which moves
  // half a pixel up.
  EXPECT_FLOAT_EQ(Window(d, 0).x, 9.5f);
  EXPECT_FLOAT_EQ(Window(d, 0).y, 20.5f);
  EXPECT_FLOAT_EQ(Window(d, 3).x, 109.5f);
  EXPECT_FLOAT_EQ(Window(d, 3).y, 70.5f);
  // The full 64 x 32 source maps to u and v of 1.
  EXPECT_FLOAT_EQ(d.vertices[3].tu, 1);
  EXPECT_FLOAT_EQ(d.vertices[3].tv, 1);
  ExpectWorldIsIdentityAgain();
  device.ClearRecord();
  // Turning about the centre changes the corner's offset of (-50, -25) into (-25, 50).
  picture.BlendRegionStretched(0, 0, 64, 32, 10, 20, 110, 70, 1, 90);
  const FakeDX::Draw& turned = Only();
  // The top-left corner turns about the centre (59.5, 45.5) to the bottom left.
  EXPECT_NEAR(Window(turned, 0).x, 59.5f - 25, 0.1f);
  EXPECT_NEAR(Window(turned, 0).y, 45.5f + 50, 0.1f);
}

TEST_F(DrawTest, FillTiledCoversItsRectangleUpright) {
  picture.SetWrap(true);
  // The arguments are x 10, y 20, width 5, height 8, repeat 2 and angle 0; the repeat count
  // becomes the far texture coordinate, so the sheet tiles twice in each direction.
  picture.FillTiled(10, 20, 5, 8, 2, 0);
  const FakeDX::Draw& d = Only();
  EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 0u);
  EXPECT_EQ(d.stageStates.at(D3DTSS_ADDRESSU), 1u);
  ExpectVertex(d.vertices[0], 0, 0, 0, 0, 0xFFFFFFFF);
  ExpectVertex(d.vertices[1], 5, 0, 2, 0, 0xFFFFFFFF);
  ExpectVertex(d.vertices[2], 0, -8, 0, 2, 0xFFFFFFFF);
  ExpectVertex(d.vertices[3], 5, -8, 2, 2, 0xFFFFFFFF);
  EXPECT_FLOAT_EQ(Window(d, 0).x, 10);  // no half-pixel offset
  EXPECT_FLOAT_EQ(Window(d, 0).y, 20);
  EXPECT_FLOAT_EQ(Window(d, 3).x, 15);
  EXPECT_FLOAT_EQ(Window(d, 3).y, 28);
  device.ClearRecord();
  picture.SetWrap(false);
  picture.SetSmoothing(true);
  // With wrap off, the address states are 3, and smoothing gives filter 2, as in the region draws.
  picture.FillTiled(10, 20, 5, 8, 2, 180);
  const FakeDX::Draw& turned = Only();
  EXPECT_EQ(turned.stageStates.at(D3DTSS_ADDRESSV), 3u);
  EXPECT_EQ(turned.stageStates.at(D3DTSS_MAGFILTER), 2u);
  // Turned about (x + 5 div 2, y + 8 div 2) = (12, 24).
  EXPECT_NEAR(Window(turned, 0).x, 14, 0.05f);
  EXPECT_NEAR(Window(turned, 0).y, 28, 0.05f);
}

TEST_F(DrawTest, BlendQuadDrawsTwoTrianglesUnderTheWorldInEffect) {
  // The first four pairs are the source corners and the last four the destination corners; the
  // source covers the whole 64 x 32 sheet, so u and v run from 0 to 1.
  picture.BlendQuad(0, 0, 64, 0, 64, 32, 0, 32, 1, 2, 30, 3, 29, 40, 2, 41);
  const FakeDX::Draw& d = Only();
  EXPECT_EQ(d.type, D3DPT_TRIANGLELIST);
  ASSERT_EQ(d.vertices.size(), 6u);
  // Two triangles, with corners 0 1 2 and 0 2 3, and the destination y negated.
  const float x[] = {1, 30, 29, 1, 29, 2}, y[] = {-2, -3, -40, -2, -40, -41};
  const float tu[] = {0, 1, 1, 0, 1, 0}, tv[] = {0, 0, 1, 0, 1, 1};
  for (int i = 0; i < 6; ++i) ExpectVertex(d.vertices[i], x[i], y[i], tu[i], tv[i], 0xFFFFFFFF);
  EXPECT_EQ(device.CountCalls(Call::SetTransform), 0);
  EXPECT_EQ(d.renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
}

TEST_F(DrawTest, PlainShapesBlendWithThePairInForce) {
  // Erase sets source blend 1 on this textured draw, and the shapes below keep it.
  picture.SetBlendMode(BlendErase);
  picture.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  device.ClearRecord();
  TarnGraphicDX other;  // any picture draws them, loaded or not
  // The colour arguments are red, green, blue and alpha: 0.5, 0.25, 1 and 1 give 0xFF7F3FFF.
  other.FillRectangle(1, 2, 11, 22, 0.5f, 0.25f, 1, 1);
  other.DrawSegment(1, 2, 3, 4, 1, 1, 1, 0.5f);
  other.DrawPoint(5, 6, 1, 0, 0, 1);
  ASSERT_EQ(Draws().size(), 3u);
  const FakeDX::Draw& fill = Draws()[0];
  EXPECT_EQ(fill.type, D3DPT_TRIANGLELIST);
  // The rectangle (1, 2)-(11, 22) is drawn as two triangles: top-left, top-right, bottom-right,
  // then bottom-right, bottom-left, top-left.
  const float fx[] = {1, 11, 11, 11, 1, 1}, fy[] = {-2, -2, -22, -22, -22, -2};
  for (int i = 0; i < 6; ++i) ExpectVertex(fill.vertices[i], fx[i], fy[i], 0, 0, 0xFF7F3FFF);
  EXPECT_EQ(fill.renderStates.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(fill.renderStates.at(D3DRENDERSTATE_SRCBLEND), 1u);  // the erase pair is still in force
  EXPECT_EQ(fill.texture, nullptr);
  EXPECT_EQ(Draws()[1].type, D3DPT_LINELIST);
  // The segment's alpha of 0.5 gives 0x7F.
  ExpectVertex(Draws()[1].vertices[1], 3, -4, 0, 0, 0x7FFFFFFF);
  EXPECT_EQ(Draws()[2].type, D3DPT_POINTLIST);
  ExpectVertex(Draws()[2].vertices[0], 5, -6, 0, 0, 0xFFFF0000);
  // Drawing untextured clears CurrentTexture, so the next textured draw has to select its texture
  // again.
  EXPECT_EQ(TarnGraphicDX::CurrentTexture, nullptr);
  EXPECT_EQ(device.CountCalls(Call::SetTransform), 0);
  for (const Call& c : device.Calls)
    EXPECT_FALSE(c.kind == Call::RenderState && c.state == D3DRENDERSTATE_SRCBLEND) << "no blend pair sent";
  // The next textured draw selects its texture again.
  picture.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
  EXPECT_EQ(device.Draws.back().texture, picture.Texture);
}

TEST_F(DrawTest, ALostTextureIsReloadedFromItsFile) {
  // This is the texture the load made; marking it lost makes the next draw reload the picture from
  // its file.
  FakeDX::Surface* lost = directDraw.LastTexture();
  lost->Lost = true;
  picture.BlendRegionTransformed(0, 0, 8, 8, 0, 0, 0, 1, 1, false, false);
  EXPECT_EQ(lost->References, 0);
  ASSERT_NE(picture.Texture, nullptr);
  EXPECT_NE(picture.Texture, static_cast<IDirectDrawSurface7*>(lost));
  EXPECT_EQ(directDraw.LastTexture()->Desc.ddpfPixelFormat.dwRGBBitCount, 32u);  // same format again
  EXPECT_EQ(Only().texture, picture.Texture);
}

// The draw that finds the texture lost and its file gone still draws its quad,
// with no texture; later textured draws of the picture draw nothing.
TEST_F(DrawTest, ALostTextureWhoseFileIsGoneDrawsItsQuadOnceUntextured) {
  const struct {
    const char* what;
    std::function<void(TarnGraphicDX&)> draw;
  } cases[] = {
      {"BlendRegion", [](TarnGraphicDX& p) { p.BlendRegion(0, 0, 8, 4, 10, 20, true, false); }},
      {"CopyRegion", [](TarnGraphicDX& p) { p.CopyRegion(2, 0, 8, 4, 10, 20, false, true); }},
      {"BlendRegionTransformed",
       [](TarnGraphicDX& p) { p.BlendRegionTransformed(0, 0, 8, 4, 10, 20, 30, 2, 0.5f, false, false); }},
      {"CopyRegionTransformed",
       [](TarnGraphicDX& p) { p.CopyRegionTransformed(0, 0, 8, 4, 10, 20, 30, 2, false, false); }},
      {"BlendRegionStretched", [](TarnGraphicDX& p) { p.BlendRegionStretched(0, 0, 8, 4, 10, 20, 50, 60, 1, 45); }},
  };
  // Each case loads a fresh picture and draws once to record the textured draw; it then removes
  // the file and loses the texture, so the reload fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TarnGraphicDX lost;
    ASSERT_TRUE(lost.LoadImageFile(WriteFilled("gone.png", 16, 8, 0xFFFFFFFF).c_str(), true, true));
    device.ClearRecord();
    c.draw(lost);  // as it draws with its texture
    ASSERT_EQ(Draws().size(), 1u);
    // Copied, because ClearRecord empties Draws and a reference would dangle.
    const FakeDX::Draw textured = Draws()[0];
    ASSERT_EQ(TarnGraphicDX::CurrentTexture, lost.Texture);

    // With the file gone, the reload cannot succeed.
    std::filesystem::remove(lost.FileName);
    directDraw.LastTexture()->Lost = true;
    device.ClearRecord();
    c.draw(lost);
    EXPECT_EQ(lost.Texture, nullptr);
    ASSERT_EQ(Draws().size(), 1u);
    const FakeDX::Draw& d = Draws()[0];
    EXPECT_EQ(d.texture, nullptr);
    EXPECT_EQ(TarnGraphicDX::CurrentTexture, nullptr);
    EXPECT_EQ(d.type, textured.type);
    ASSERT_EQ(d.vertices.size(), textured.vertices.size());
    for (std::size_t i = 0; i < d.vertices.size(); ++i) {
      EXPECT_EQ(d.vertices[i].x, textured.vertices[i].x) << i;
      EXPECT_EQ(d.vertices[i].y, textured.vertices[i].y) << i;
      EXPECT_EQ(d.vertices[i].color, textured.vertices[i].color) << i;
    }
    // The world and states match the textured draw; only the texture is missing.
    EXPECT_EQ(std::memcmp(&d.world, &textured.world, sizeof d.world), 0);
    EXPECT_EQ(d.renderStates, textured.renderStates);
    ExpectWorldIsIdentityAgain();
    EXPECT_EQ(lost.DrawAlpha, 1.0f);

    device.ClearRecord();
    // Replaying the same draw, and every other textured operation, records nothing.
    c.draw(lost);
    lost.CopyRegion(0, 0, 8, 8, 0, 0, false, false);
    lost.BlendRegion(0, 0, 8, 8, 0, 0, false, false);
    lost.FillTiled(0, 0, 8, 8, 1, 0);
    lost.BlendQuad(0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1);
    EXPECT_TRUE(Draws().empty()) << "nothing more until the picture is loaded again";
  }
}

TEST_F(DrawTest, ARefusedTextureDrawsNothingAndPutsEverythingBack) {
  // Clearing CurrentTexture forces each draw to select its texture, which the device now refuses.
  TarnGraphicDX::CurrentTexture = nullptr;
  device.RefuseTextures = true;
  // Each of these turns, zooms or fades, so each sets a world matrix or an alpha that has to be
  // put back even though nothing is drawn.
  picture.BlendRegionTransformed(0, 0, 8, 8, 0, 0, 45, 2, 0.5f, false, false);
  picture.BlendRegionStretched(0, 0, 8, 8, 0, 0, 8, 8, 0.5f, 45);
  picture.FillTiled(0, 0, 8, 8, 1, 45);
  picture.BlendQuad(0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(picture.DrawAlpha, 1.0f);
  ExpectWorldIsIdentityAgain();
}

}  // namespace
