// The device's rasteriser: Direct3D 7's pixel rules, transforms, stage-0
// modulation, blend factors, filtering, addressing and 16-bit targets.
#include <cmath>
#include <string>

#include "DirectXFixture.h"

namespace {

using namespace dxtest;

// Headless DirectXTest with helpers that draw the way the engine does. Targets are 32-bit unless a
// format is passed to Offscreen.
class RasteriserTest : public DirectXTest {
 protected:
  // The engine's region draw: a strip from the world origin, moved to
  // (dx - 0.5, -dy + 0.5) so that texel centres land on pixel centres.
  void DrawRegion(IDirect3DDevice7* device, float dx, float dy, float w, float h, D3DCOLOR colour, float u1 = 0,
                  float v1 = 0, float u2 = 1, float v2 = 1) {
    // Pixel centres sit on whole coordinates, so the quad spans dx - 0.5 to dx + w - 0.5 and
    // covers exactly the centres dx to dx + w - 1. With dx = 5 and w = 37, pixel 5's centre lands
    // at u = 0.5 / 37, the centre of texel 0.
    D3DMATRIX world = Translation(dx - 0.5f, -dy + 0.5f);
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    D3DLVERTEX v[4] = {Vertex(0, 0, colour, u1, v1), Vertex(w, 0, colour, u2, v1), Vertex(0, -h, colour, u1, v2),
                       Vertex(w, -h, colour, u2, v2)};
    // The strip's vertex order gives two triangles that share the diagonal from (w, 0) to (0, -h).
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
    D3DMATRIX identity = Identity();
    // Restoring the identity stops later DrawRect calls, which pass window coordinates directly,
    // from being moved.
    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &identity);
  }
  // An untextured rectangle at exact window coordinates (no offset).
  void DrawRect(IDirect3DDevice7* device, float x1, float y1, float x2, float y2, D3DCOLOR colour) {
    // y is negated to reach world space. There is no half-pixel offset, so the rectangle from 0 to
    // 8 covers the pixel centres 0 to 7 under the top-left rule.
    D3DLVERTEX v[6] = {Vertex(x1, -y1, colour), Vertex(x2, -y1, colour), Vertex(x2, -y2, colour),
                       Vertex(x2, -y2, colour), Vertex(x1, -y2, colour), Vertex(x1, -y1, colour)};
    // The texture stays unbound afterwards, so a later DrawRegion needs SetTexture again, as in
    // SixteenBitTargets.
    device->SetTexture(0, nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, v, 6, 0), D3D_OK);
  }
  // Red varies with x and green with y. Since 13 and 29 are odd, no two columns or rows match for
  // sizes up to 256. Blue is 0x55 and alpha is opaque; for example, texel (2, 1) is 0xFF212055.
  static std::vector<std::uint32_t> Numbered(int w, int h) {
    std::vector<std::uint32_t> t(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t[y * w + x] = 0xFF000000u | ((x * 13 + 7) & 255) << 16 | ((y * 29 + 3) & 255) << 8 | 0x55;
    return t;
  }
};

// The tables whose pixels go through the run writers, once under each set of
// writers this processor has.
class RasteriserWriterTest : public RasteriserTest, public testing::WithParamInterface<PlatformTest::RunWriters> {
 protected:
  // LimitRunWriters returns the set now in force. Asking for one that AvailableRunWriters reported
  // must give exactly that set, or the case would run on other writers.
  void SetUp() override {
    RasteriserTest::SetUp();
    ASSERT_EQ(PlatformTest::LimitRunWriters(GetParam()), GetParam());
  }
};

// One instance of each TEST_P per set that AvailableRunWriters reports, named by RunWritersName.
INSTANTIATE_TEST_SUITE_P(EachWriter, RasteriserWriterTest, testing::ValuesIn(PlatformTest::AvailableRunWriters()),
                         [](const testing::TestParamInfo<PlatformTest::RunWriters>& writers) {
                           return std::string(PlatformTest::RunWritersName(writers.param));
                         });

TEST_F(RasteriserTest, RunWritersAreHeldToWhatTheProcessorHas) {
  std::vector<PlatformTest::RunWriters> available = PlatformTest::AvailableRunWriters();
  ASSERT_FALSE(available.empty());
  // The widest set comes first and the plain writers come last.
  EXPECT_EQ(available.back(), PlatformTest::RunWriters::Plain);
  // Asking for more than the processor has gives the widest it has.
  EXPECT_EQ(PlatformTest::LimitRunWriters(PlatformTest::RunWriters::Avx2), available.front());
  for (PlatformTest::RunWriters w : available) EXPECT_EQ(PlatformTest::LimitRunWriters(w), w);
  // Limiting to Plain and then resetting must not stop a later request from getting the widest set
  // again.
  PlatformTest::LimitRunWriters(PlatformTest::RunWriters::Plain);
  PlatformTest::ResetDirectX();
  EXPECT_EQ(PlatformTest::LimitRunWriters(PlatformTest::RunWriters::Avx2), available.front());
}

TEST_P(RasteriserWriterTest, OneToOneQuadLandsTexelForTexel) {
  const int tw = 37, th = 11;  // odd sizes: no power-of-two shortcut
  struct Case {
    DWORD filter;
    bool blend;
    D3DCOLOR colour;
  } cases[] = {{D3DTFG_POINT, false, 0xFFFFFFFF},
               {D3DTFG_LINEAR, false, 0xFFFFFFFF},
               {D3DTFG_POINT, true, 0xFFFFFFFF},
               {D3DTFG_LINEAR, true, 0xFFFFFFFF}};
  // The vertex colour is white so modulation leaves texels unchanged, and texel alpha is opaque so
  // blending also gives the texel. Linear filtering can agree with point only because each pixel
  // centre lands exactly on a texel centre.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "filter " << c.filter << " blend " << c.blend);
    IDirectDrawSurface7* target = Offscreen(64, 32);
    IDirect3DDevice7* device = DeviceOn(target);
    // Filled after DeviceOn. Everything outside the region must keep 0x123456.
    Fill(target, 0x123456);
    std::vector<std::uint32_t> texels = Numbered(tw, th);
    device->SetTexture(0, TextureOf(tw, th, texels));
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, c.filter);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, c.filter);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.blend);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawRegion(device, 5, 3, tw, th, c.colour);
    std::vector<std::uint32_t> px = Pixels32(target);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        bool inside = x >= 5 && x < 5 + tw && y >= 3 && y < 3 + th;
        // Pixel (x, y) inside the region shows texel (x - 5, y - 3).
        std::uint32_t want = inside ? texels[(y - 3) * tw + (x - 5)] & 0xFFFFFF : 0x123456;
        ASSERT_EQ(px[y * 64 + x], want) << "pixel " << x << "," << y;
      }
  }
}

TEST_F(RasteriserTest, SubRegionAndTintedCopyStayExact) {
  IDirectDrawSurface7* target = Offscreen(32, 32);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  std::vector<std::uint32_t> texels = Numbered(16, 16);
  device->SetTexture(0, TextureOf(16, 16, texels));
  // Texels (4, 2) to (12, 10), modulated by a half-red tint.
  DrawRegion(device, 1, 1, 8, 8, 0xFF80FFFF, 4 / 16.0f, 2 / 16.0f, 12 / 16.0f, 10 / 16.0f);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Pixel (1 + x, 1 + y) shows texel (4 + x, 2 + y), eight texels over eight pixels. Only red
      // is scaled, by 128 / 255 with rounding: texel (4, 2) has red 59, giving (59 * 128 + 127) /
      // 255 = 30.
      std::uint32_t t = texels[(y + 2) * 16 + x + 4];
      std::uint32_t r = (((t >> 16) & 255) * 128 + 127) / 255;
      ASSERT_EQ(Pixel32(target, 1 + x, 1 + y) & 0xFFFFFF, (r << 16) | (t & 0xFFFF)) << x << "," << y;
    }
}

TEST_F(RasteriserTest, QuadsDrawnWholeMatchTheirTwoTriangles) {
  // The same quads as one strip (drawn a row at a time) and as a list of its
  // two triangles (drawn edge by edge), with edges on and off pixel centres.
  struct Quad {
    float x1, y1, x2, y2;
    DWORD filter, address;
  } quads[] = {{2, 3, 19, 11, D3DTFG_POINT, D3DTADDRESS_CLAMP},
               {2.5f, 3.5f, 19.5f, 11.5f, D3DTFG_POINT, D3DTADDRESS_WRAP},
               {1.25f, 0.75f, 30.6f, 14.1f, D3DTFG_LINEAR, D3DTADDRESS_WRAP},
               {-5, -5, 7.5f, 40, D3DTFG_LINEAR, D3DTADDRESS_CLAMP}};
  std::vector<std::uint32_t> texels = Numbered(8, 8);
  for (const Quad& q : quads) {
    SCOPED_TRACE(testing::Message() << q.x1 << "," << q.y1 << " " << q.x2 << "," << q.y2);
    std::vector<std::uint32_t> results[2];
    for (int asList = 0; asList < 2; ++asList) {
      IDirectDrawSurface7* target = Offscreen(32, 16);
      // Each pass gets its own target and device, so both results start from the same state.
      IDirect3DDevice7* device = DeviceOn(target);
      Fill(target, 0x202020);
      device->SetTexture(0, TextureOf(8, 8, texels));
      device->SetTextureStageState(0, D3DTSS_MAGFILTER, q.filter);
      device->SetTextureStageState(0, D3DTSS_MINFILTER, q.filter);
      device->SetTextureStageState(0, D3DTSS_ADDRESS, q.address);
      device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
      // u runs to 1.5 and v to 2, so wrap and clamp both take effect. The vertex alpha 0xC0 blends
      // over 0x202020, so a pixel drawn twice would come out different.
      D3DLVERTEX a = Vertex(q.x1, -q.y1, 0xC0FF8040, 0, 0), b = Vertex(q.x2, -q.y1, 0xC0FF8040, 1.5f, 0);
      D3DLVERTEX c = Vertex(q.x1, -q.y2, 0xC0FF8040, 0, 2), d = Vertex(q.x2, -q.y2, 0xC0FF8040, 1.5f, 2);
      // The list's second triangle, c, b, d, is the strip's b, c, d in the other winding, which
      // DeviceOn's D3DCULL_NONE still draws.
      D3DLVERTEX strip[4] = {a, b, c, d}, list[6] = {a, b, c, c, b, d};
      if (asList)
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, list, 6, 0);
      else
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, strip, 4, 0);
      results[asList] = Pixels32(target);
    }
    // The two ways of drawing must cover the same pixels with the same texels, exactly.
    for (int i = 0; i < 32 * 16; ++i)
      ASSERT_EQ(results[0][i], results[1][i]) << "pixel " << i % 32 << "," << i / 32;
  }
}

TEST_F(RasteriserTest, SharedEdgesFillEachPixelOnce) {
  IDirectDrawSurface7* target = Offscreen(40, 30);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  // ONE + ONE adds, so a pixel covered twice would read 0x20 and a missed one 0; only 0x10 shows a
  // single fill.
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  // A 5 × 4 grid of points from (2, 2) to (30, 20), the inner ones moved by
  // quarter pixels so that edges pass through pixel centres, triangulated
  // both ways, drawn with alternating winding.
  const float xs[5] = {2, 9, 15.5f, 23.25f, 30};
  const float ys[4] = {2, 7.5f, 13, 20};
  auto at = [&](int i, int j) {
    float x = xs[i], y = ys[j];
    if (i > 0 && i < 4 && j > 0 && j < 3) {
      // Only inner points move. at(1, 1) becomes (8.5, 8), with y on a pixel centre, and at(2, 1)
      // becomes (15.75, 7.5).
      x += (i + j) % 2 ? 0.25f : -0.5f;
      y += (i * j) % 2 ? 0.5f : 0.0f;
    }
    return Vertex(x, -y, 0x00000010);
  };
  std::vector<D3DLVERTEX> tris;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j) {
      D3DLVERTEX a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Odd cells split along a–c and even ones along b–d. In odd cells a, b, c is clockwise on
      // the screen and a, d, c counter-clockwise; even cells draw both triangles clockwise.
      if ((i + j) % 2) {
        tris.insert(tris.end(), {a, b, c, a, d, c});
      } else {
        tris.insert(tris.end(), {a, b, d, b, c, d});
      }
    }
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, tris.data(), static_cast<DWORD>(tris.size()),
                                  0),
            D3D_OK);
  std::vector<std::uint32_t> px = Pixels32(target);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // Top and left edges belong to the shape, bottom and right ones do not.
      bool inside = x >= 2 && x < 30 && y >= 2 && y < 20;
      ASSERT_EQ(px[y * 40 + x], inside ? 0x10u : 0u) << "pixel " << x << "," << y;
    }
}

TEST_P(RasteriserWriterTest, BlendFactorPairs) {
  // Each case fills the target with background, draws source over the whole 8 × 8 target and
  // expects want, with products rounded. Take INVDESTALPHA with INVDESTCOLOR over 0x804020: the
  // black source adds nothing, and each channel d becomes d × (255 - d) / 255. That gives red 128
  // × 127 / 255 ≈ 64, green 64 × 191 / 255 ≈ 48 and blue 32 × 223 / 255 ≈ 28, which is 0x40301C.
  struct Case {
    DWORD src, dest;
    D3DCOLOR source, background, want;
  } cases[] = {
      {D3DBLEND_ONE, D3DBLEND_ZERO, 0x80FF0000, 0x0000FF, 0xFF0000},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x80FF0000, 0x0000FF, 0x80007F},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0x00FF0000, 0x0000FF, 0x0000FF},
      {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0xFFFF0000, 0x0000FF, 0xFF0000},
      {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 0x80800000, 0x0000FF, 0x80007F},
      {D3DBLEND_ONE, D3DBLEND_INVSRCALPHA, 0x80FFFFFF, 0xFFFFFF, 0xFFFFFF},  // saturates
      {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA, 0x40FFFFFF, 0xC86432, 0x964B25},
      {D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 0x80640000, 0x32463C, 0x64463C},  // no destination alpha: 1
      {D3DBLEND_SRCALPHA, D3DBLEND_DESTALPHA, 0xC0FF80FF, 0xC86432, 0xFFC4F2},  // red saturates
      {D3DBLEND_ONE, D3DBLEND_ONE, 0xFFC8C8C8, 0x640000, 0xFFC8C8},
      {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 0xFF80FF00, 0xC86432, 0x646400},
      {D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, 0xFF00FF00, 0x102030, 0x002000},
      {D3DBLEND_INVDESTALPHA, D3DBLEND_INVDESTCOLOR, 0xFF000000, 0x804020, 0x40301C},
  };
  // For example, SRCALPHA with INVSRCALPHA at alpha 0x80 over blue gives red 255 × 128 / 255 = 128
  // and blue 255 × 127 / 255 = 127, which is 0x80007F.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factors " << c.src << "," << c.dest << " source " << std::hex << c.source);
    IDirectDrawSurface7* target = Offscreen(8, 8);
    IDirect3DDevice7* device = DeviceOn(target);
    Fill(target, c.background);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, c.src);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, c.dest);
    DrawRect(device, 0, 0, 8, 8, c.source);
    // (7, 7) is the rectangle's last pixel, inside under the top-left rule.
    EXPECT_EQ(Pixel32(target, 3, 3) & 0xFFFFFF, c.want);
    EXPECT_EQ(Pixel32(target, 7, 7) & 0xFFFFFF, c.want);
  }
}

TEST_F(RasteriserTest, BlendingOffReplacesWhateverThePair) {
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0x0000FF);
  device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  // With blending off, the source colour replaces the pixel and its alpha 0x10 plays no part, even
  // with the SRCALPHA pair set.
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE);
  DrawRect(device, 0, 0, 8, 8, 0x10FF0000);
  EXPECT_EQ(Pixel32(target, 4, 4) & 0xFFFFFF, 0xFF0000u);
}

TEST_P(RasteriserWriterTest, StageZeroModulatesTextureByVertexColourAndAlpha) {
  // The texel is 0x80C86432 everywhere. With blending, the alpha is texel alpha times vertex
  // alpha: 128 × 128 / 255 ≈ 64. Over black, red 0xC8 (200) then becomes 200 × 64 / 255 ≈ 50 =
  // 0x32.
  struct Case {
    D3DCOLOR vertex;
    bool blend;
    D3DCOLOR want;
  } cases[] = {
      {0xFFFFFFFF, false, 0xC86432},
      {0xFF80FF00, false, 0x646400},   // colour times colour
      {0xFFFFFFFF, true, 0x643219},    // texel alpha 128 over black
      {0x80FFFFFF, true, 0x32190D},    // alpha 128 × 128 = 64
      {0x00FFFFFF, true, 0x000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vertex << " blend " << c.blend);
    IDirectDrawSurface7* target = Offscreen(8, 8);
    IDirect3DDevice7* device = DeviceOn(target);
    Fill(target, 0);
    // A 2 × 2 texture of one colour, so filtering and addressing cannot change the sampled value.
    device->SetTexture(0, TextureOf(2, 2, std::vector<std::uint32_t>(4, 0x80C86432)));
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, c.blend);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawRegion(device, 0, 0, 8, 8, c.vertex);
    EXPECT_EQ(Pixel32(target, 4, 4) & 0xFFFFFF, c.want);
  }
}

TEST_F(RasteriserTest, UntexturedDrawsUseTheVertexColour) {
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  // No texture is bound after DeviceOn, so the vertex colour alone decides. Pixel (0, 0) shows
  // that the top-left corner is included.
  DrawRect(device, 0, 0, 8, 8, 0xFF336699);
  EXPECT_EQ(Pixel32(target, 0, 0) & 0xFFFFFF, 0x336699u);
}

TEST_F(RasteriserTest, WrapMirrorAndClampAddressing) {
  const std::uint32_t A = 0xFF110000, B = 0xFF002200, C = 0xFF000033, D = 0xFF444444;
  struct Case {
    DWORD mode;
    std::uint32_t want[12];
  } cases[] = {
      {D3DTADDRESS_WRAP, {A, B, C, D, A, B, C, D, A, B, C, D}},
      {D3DTADDRESS_MIRROR, {A, B, C, D, D, C, B, A, A, B, C, D}},
      {D3DTADDRESS_CLAMP, {A, B, C, D, D, D, D, D, D, D, D, D}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "address mode " << c.mode);
    IDirectDrawSurface7* target = Offscreen(16, 4);
    IDirect3DDevice7* device = DeviceOn(target);
    Fill(target, 0);
    device->SetTexture(0, TextureOf(4, 1, {A, B, C, D}));
    device->SetTextureStageState(0, D3DTSS_ADDRESS, c.mode);
    // u runs from 0 to 3 over 12 pixels, one texel per pixel, and pixel x samples u = (x + 0.5) /
    // 4. That is the centre of texel x % 4 in repeat x / 4. Mirror reverses the second repeat, and
    // clamp holds D once u passes 1.
    DrawRegion(device, 0, 0, 12, 2, 0xFFFFFFFF, 0, 0, 3, 1);
    for (int x = 0; x < 12; ++x) EXPECT_EQ(Pixel32(target, x, 1) & 0xFFFFFF, c.want[x] & 0xFFFFFF) << "pixel " << x;
    // Pixel 12 lies just past the region and stays black.
    EXPECT_EQ(Pixel32(target, 12, 1) & 0xFFFFFF, 0u);
  }
}

TEST_F(RasteriserTest, PointAndLinearFiltering) {
  // Two texels, black and white, stretched over eight pixels.
  for (DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
    SCOPED_TRACE(testing::Message() << "filter " << filter);
    IDirectDrawSurface7* target = Offscreen(8, 2);
    IDirect3DDevice7* device = DeviceOn(target);
    // The green background makes an undrawn pixel fail the grey check below.
    Fill(target, 0x00FF00);
    device->SetTexture(0, TextureOf(2, 1, {0xFF000000, 0xFFFFFFFF}));
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
    DrawRegion(device, 0, 0, 8, 2, 0xFFFFFFFF);
    for (int x = 0; x < 8; ++x) {
      // Texel coordinate at the pixel centre, in texels, less half a texel.
      double s = (x + 0.5) / 4.0 - 0.5;
      // Pixel 5, for example, has s = 5.5 / 4 - 0.5 = 0.875 and expects about 223 under linear
      // filtering. Point filtering switches at pixel 4, halfway along.
      double want = filter == D3DTFG_POINT ? (x < 4 ? 0 : 255) : 255 * std::min(1.0, std::max(0.0, s));
      double got = Pixel32(target, x, 0) & 255;
      EXPECT_NEAR(got, want, 1.0) << "pixel " << x;
      EXPECT_EQ(Pixel32(target, x, 0) & 0xFFFFFF, (Pixel32(target, x, 0) & 255) * 0x010101u) << "grey";
    }
  }
}

TEST_F(RasteriserTest, MinificationUsesTheMinifyingFilter) {
  IDirectDrawSurface7* target = Offscreen(4, 4);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  // Columns alternate black and white; shrunk to half, linear averages them.
  std::vector<std::uint32_t> stripes(8 * 8);
  for (int i = 0; i < 64; ++i) stripes[i] = (i % 2) ? 0xFFFFFFFF : 0xFF000000;
  device->SetTexture(0, TextureOf(8, 8, stripes));
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
  device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
  DrawRegion(device, 0, 0, 4, 4, 0xFFFFFFFF);
  // Pixel (1, 1) samples u = 1.5 / 4, which is texel coordinate 1.5 / 4 × 8 - 0.5 = 2.5, halfway
  // between black texel 2 and white texel 3. Magnification is point, so this average can only come
  // from the minifying filter.
  EXPECT_NEAR(static_cast<double>(Pixel32(target, 1, 1) & 255), 127.5, 1.0);
}

TEST_F(RasteriserTest, QuarterTurnMovesEveryTexel) {
  IDirectDrawSurface7* target = Offscreen(32, 32);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  std::vector<std::uint32_t> texels = Numbered(4, 2);
  device->SetTexture(0, TextureOf(4, 2, texels));
  // Counter-clockwise on the screen about the quad's origin, then moved:
  // texel (tx, ty) lands on pixel (10 + ty, 20 - tx).
  D3DMATRIX world{};
  // With row vectors, x' = -y + 9.5 and y' = x - 20.5. The centre of texel (1, 0), at (1.5, -0.5),
  // goes to (10, -19), which is window pixel (10, 19) = (10 + 0, 20 - 1).
  world._12 = 1;
  world._21 = -1;
  world._33 = world._44 = 1;
  world._41 = 9.5f;
  world._42 = -20.5f;
  device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
  D3DLVERTEX v[4] = {Vertex(0, 0, 0xFFFFFFFF, 0, 0), Vertex(4, 0, 0xFFFFFFFF, 1, 0), Vertex(0, -2, 0xFFFFFFFF, 0, 1),
                     Vertex(4, -2, 0xFFFFFFFF, 1, 1)};
  ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_LVERTEX, v, 4, 0), D3D_OK);
  int drawn = 0;
  std::vector<std::uint32_t> px = Pixels32(target);
  // Numbered texels all have blue 0x55, so each drawn pixel is non-zero and the count must be
  // exactly the eight texels.
  for (std::uint32_t p : px) drawn += p != 0;
  EXPECT_EQ(drawn, 8);
  for (int ty = 0; ty < 2; ++ty)
    for (int tx = 0; tx < 4; ++tx)
      EXPECT_EQ(px[(20 - tx) * 32 + 10 + ty], texels[ty * 4 + tx] & 0xFFFFFF) << tx << "," << ty;
}

TEST_F(RasteriserTest, ViewAndProjectionScaleAboutTheCentre) {
  IDirectDrawSurface7* target = Offscreen(40, 40);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  // A zoom of 2 about the centre (20, 20): the window point (10, 10) lands
  // on (0, 0) and (15, 15) on (10, 10).
  D3DMATRIX view{};
  view._11 = 2;
  view._22 = 2;
  view._44 = 1;
  // The translation applies after the zoom. The window point (10, 10) is world (10, -10), which
  // scales to (20, -20) and moves to (-20, 20). The projection's 2 / 40 then turns that into (-1,
  // 1), the top-left corner.
  view._41 = -40;
  view._42 = 40;
  device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
  DrawRect(device, 10, 10, 15, 15, 0xFFFFFFFF);
  std::vector<std::uint32_t> px = Pixels32(target);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(px[y * 40 + x], (x < 10 && y < 10) ? 0xFFFFFFu : 0u) << x << "," << y;
}

TEST_F(RasteriserTest, ViewportLimitsDrawingAndClearing) {
  IDirectDrawSurface7* target = Offscreen(20, 20);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  D3DVIEWPORT7 vp{5, 5, 10, 10, 0, 1};
  ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
  // With no rectangles, the clear covers only the viewport, so pixels outside it keep the fill's
  // 0.
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1, 0), D3D_OK);
  // The same projection over a 10-pixel viewport: (−10, 10)…(30, −30) covers it all and more.
  DrawRect(device, -100, -100, 100, 100, 0xFF00FF00);
  D3DRECT r{0, 0, 7, 7};
  // This rectangle is also cut to the viewport, leaving red only at 5 and 6 on each axis.
  ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1, 0), D3D_OK);
  std::vector<std::uint32_t> px = Pixels32(target);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      bool in = x >= 5 && x < 15 && y >= 5 && y < 15;
      std::uint32_t want = !in ? 0 : (x < 7 && y < 7 ? 0xFF0000 : 0x00FF00);
      ASSERT_EQ(px[y * 20 + x], want) << x << "," << y;
    }
}

TEST_F(RasteriserTest, CullingFollowsTheWinding) {
  // Clockwise on the screen is (0,0) (8,0) (0,8); the other order is counter-clockwise.
  D3DLVERTEX cw[3] = {Vertex(0, 0, 0xFFFFFFFF), Vertex(8, 0, 0xFFFFFFFF), Vertex(0, -8, 0xFFFFFFFF)};
  D3DLVERTEX ccw[3] = {cw[0], cw[2], cw[1]};
  // The cull mode names the winding that is dropped, so D3DCULL_CCW keeps the clockwise triangle.
  struct Case {
    DWORD cull;
    bool cwDrawn, ccwDrawn;
  } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}};
  for (const Case& c : cases) {
    for (bool clockwise : {true, false}) {
      // A new target and device for each draw, so a pixel from one draw cannot show in the next.
      IDirectDrawSurface7* target = Offscreen(8, 8);
      IDirect3DDevice7* device = DeviceOn(target);
      Fill(target, 0);
      device->SetRenderState(D3DRENDERSTATE_CULLMODE, c.cull);
      device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, clockwise ? cw : ccw, 3, 0);
      // Pixel (1, 1) lies inside the triangle whichever order its corners come in.
      EXPECT_EQ(Pixel32(target, 1, 1) != 0, clockwise ? c.cwDrawn : c.ccwDrawn)
          << "cull " << c.cull << " clockwise " << clockwise;
    }
  }
}

TEST_F(RasteriserTest, FlatShadingTakesEachPrimitivesLeadVertex) {
  // The lead vertex of triangle i: 3i in a list, i in a strip (also for the
  // triangles drawn the other way round), i + 1 in a fan; the first of a
  // line. A lead cut off by the viewport still gives its colour.
  const D3DCOLOR A = 0xFF200000, B = 0xFF004000, C = 0xFF000060, D = 0xFF808080, E = 0xFF646400;
  // A pixel to read and the colour its primitive's lead vertex should give it.
  struct Probe {
    int x, y;
    D3DCOLOR colour;
  };
  // In the three-triangle strip, the triangles are (0, 1, 2), (1, 2, 3) and (2, 3, 4), so their
  // leads are A, B and C. In the fan, the triangles (0, 1, 2) and (0, 2, 3) lead with B and C.
  struct Case {
    const char* name;
    D3DPRIMITIVETYPE type;
    std::vector<D3DLVERTEX> vertices;
    std::vector<Probe> probes;
  } cases[] = {
      {"strip of three",
       D3DPT_TRIANGLESTRIP,
       {Vertex(0, 0, A), Vertex(0, -10, B), Vertex(10, 0, C), Vertex(10, -10, D), Vertex(20, 0, E)},
       {{3, 3, A}, {7, 7, B}, {13, 3, C}}},
      {"rectangle strip, corners in one plane",
       D3DPT_TRIANGLESTRIP,
       {Vertex(0, 0, 0xFF000000), Vertex(20, 0, 0xFF640000), Vertex(0, -10, 0xFF006400), Vertex(20, -10, 0xFF646400)},
       {{3, 3, 0xFF000000}, {16, 7, 0xFF640000}}},
      {"fan",
       D3DPT_TRIANGLEFAN,
       {Vertex(10, -10, A), Vertex(0, 0, B), Vertex(20, 0, C), Vertex(20, -20, D)},
       {{10, 3, B}, {16, 10, C}}},
      {"list, lead far outside",
       D3DPT_TRIANGLELIST,
       {Vertex(-2000, -10, A), Vertex(20, 0, B), Vertex(20, -20, C)},
       {{15, 10, A}, {19, 3, A}}},
      {"line strip, lead far outside",
       D3DPT_LINESTRIP,
       {Vertex(-2000, -25, A), Vertex(20, -25, B), Vertex(20, -30, C)},
       {{0, 25, A}, {19, 25, A}, {20, 27, B}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IDirectDrawSurface7* target = Offscreen(32, 32);
    IDirect3DDevice7* device = DeviceOn(target);
    Fill(target, 0);
    device->SetRenderState(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT);
    // Copied because DrawPrimitive takes a non-const pointer and c is const.
    std::vector<D3DLVERTEX> v = c.vertices;
    ASSERT_EQ(device->DrawPrimitive(c.type, D3DFVF_LVERTEX, v.data(), static_cast<DWORD>(v.size()), 0), D3D_OK);
    for (const Probe& p : c.probes)
      EXPECT_EQ(Pixel32(target, p.x, p.y) & 0xFFFFFF, p.colour & 0xFFFFFF) << "pixel " << p.x << "," << p.y;
  }
}

TEST_F(RasteriserTest, LinesLeaveOutTheirLastPixelAndPointsHitTheirPixel) {
  IDirectDrawSurface7* target = Offscreen(32, 32);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  D3DLVERTEX lines[6] = {Vertex(10, -10, 0xFFFF0000), Vertex(20, -10, 0xFFFF0000),   // horizontal
                         Vertex(3, -12, 0xFF00FF00),  Vertex(3, -17, 0xFF00FF00),    // vertical
                         Vertex(0, -20, 0xFF0000FF),  Vertex(5, -25, 0xFF0000FF)};   // diagonal
  // Each line leaves out its end pixel: the horizontal one covers x 10 to 19, the vertical one y
  // 12 to 16, and the diagonal one (0, 20) to (4, 24).
  ASSERT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_LVERTEX, lines, 6, 0), D3D_OK);
  // A point lands on the pixel whose centre is nearest, so (27.4, 3.6) in window terms hits pixel
  // (27, 4).
  D3DLVERTEX points[2] = {Vertex(27, -8, 0xFFFFFFFF), Vertex(27.4f, -3.6f, 0xFF808080)};
  ASSERT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_LVERTEX, points, 2, 0), D3D_OK);
  std::vector<std::uint32_t> want(32 * 32, 0);
  for (int x = 10; x < 20; ++x) want[10 * 32 + x] = 0xFF0000;
  for (int y = 12; y < 17; ++y) want[y * 32 + 3] = 0x00FF00;
  for (int i = 0; i < 5; ++i) want[(20 + i) * 32 + i] = 0x0000FF;
  want[8 * 32 + 27] = 0xFFFFFF;
  want[4 * 32 + 27] = 0x808080;
  std::vector<std::uint32_t> px = Pixels32(target);
  // Every other pixel must stay black, so nothing extra may be drawn.
  for (int i = 0; i < 32 * 32; ++i) ASSERT_EQ(px[i], want[i]) << "pixel " << i % 32 << "," << i / 32;
}

TEST_F(RasteriserTest, LineStripsShadeAlongTheLine) {
  IDirectDrawSurface7* target = Offscreen(16, 4);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  D3DLVERTEX strip[3] = {Vertex(0, -1, 0xFF000000), Vertex(10, -1, 0xFF0000FF), Vertex(10, -3, 0xFF00FF00)};
  ASSERT_EQ(device->DrawPrimitive(D3DPT_LINESTRIP, D3DFVF_LVERTEX, strip, 3, 0), D3D_OK);
  EXPECT_EQ(Pixel32(target, 0, 1) & 0xFFFFFF, 0u);
  // Halfway along the first line, which runs from black to 0x0000FF over ten pixels, blue is near
  // 127.5.
  EXPECT_NEAR(static_cast<double>(Pixel32(target, 5, 1) & 255), 127.5, 1.0);
  EXPECT_EQ(Pixel32(target, 10, 1) & 0xFFFFFF, 0x0000FFu);  // the second line's first pixel
  EXPECT_EQ(Pixel32(target, 10, 3) & 0xFFFFFF, 0u);         // the strip's last pixel
}

TEST_P(RasteriserWriterTest, SixteenBitTargets) {
  struct Case {
    DDPIXELFORMAT format;
    DWORD white;
    // Worked through for R5G6B5. The opaque texel 0x646432 is cut to red 100 >> 3 = 12, green 100
    // >> 2 = 25 and blue 50 >> 3 = 6, giving 0x6326. Half-transparent red over white gives red 31,
    // green 255 × 127 / 255 = 127 >> 2 = 31 and blue 127 >> 3 = 15, giving 0xFBEF.
    std::uint16_t opaqueTexel, halfRedOverWhite;
  } cases[] = {
      {R5G6B5(), 0xFFFF, 0x6326, 0xFBEF},
      {X1R5G5B5(), 0x7FFF, 0x3186, 0x7DEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "green mask " << std::hex << c.format.dwGBitMask);
    IDirectDrawSurface7* target = Offscreen(8, 8, &c.format);
    IDirect3DDevice7* device = DeviceOn(target);
    Fill(target, c.white);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawRect(device, 0, 0, 4, 8, 0x80FF0000);
    // Bound only after DrawRect, which unbinds the texture.
    device->SetTexture(0, TextureOf(4, 8, std::vector<std::uint32_t>(32, 0xFF646432)));
    DrawRegion(device, 4, 0, 4, 8, 0xFFFFFFFF);
    EXPECT_EQ(Pixel16(target, 1, 1), c.halfRedOverWhite);
    EXPECT_EQ(Pixel16(target, 5, 5), c.opaqueTexel);
  }
}

TEST_P(RasteriserWriterTest, SixteenBitBlendsOverEveryPixelValue) {
  // Every 16-bit value once as the destination of a half-transparent blend:
  // channels are widened by repeating their top bits, blended with rounding,
  // and cut back to their top bits (X1R5G5B5's unused top bit becomes 0).
  struct Case {
    DDPIXELFORMAT format;
    int redShift, greenBits;
  } cases[] = {{R5G6B5(), 11, 6}, {X1R5G5B5(), 10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "green bits " << c.greenBits);
    IDirectDrawSurface7* target = Offscreen(256, 256, &c.format);
    IDirect3DDevice7* device = DeviceOn(target);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int i = 0; i < 65536; ++i) {
      std::uint16_t v = static_cast<std::uint16_t>(i);
      // Value i goes to pixel (i % 256, i / 256), so the 256 × 256 target holds each 16-bit value
      // once.
      std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + (i / 256) * d.lPitch + (i % 256) * 2, &v, 2);
    }
    target->Unlock(nullptr);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const int a = 0x5A, src[3] = {0x33, 0x66, 0x99};
    DrawRect(device, 0, 0, 256, 256, 0x5A336699);
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int i = 0; i < 65536; ++i) {
      int bits[3] = {5, c.greenBits, 5}, shifts[3] = {c.redShift, 5, 0};
      int want = 0;
      for (int k = 0; k < 3; ++k) {
        int field = (i >> shifts[k]) & ((1 << bits[k]) - 1);
        // Repeating the top bits widens a five-bit 31 to 248 | 7 = 255 and keeps 0 at 0. For six
        // bits, the shifts are 2 and 4.
        int wide = (field << (8 - bits[k])) | (field >> (2 * bits[k] - 8));
        // For destination 0 in R5G6B5, red is (0x33 × 0x5A + 127) / 255 = 4717 / 255 = 18, stored
        // as 18 >> 3 = 2.
        int blended = (src[k] * a + wide * (255 - a) + 127) / 255;
        want |= (blended >> (8 - bits[k])) << shifts[k];
      }
      std::uint16_t got;
      std::memcpy(&got, static_cast<std::uint8_t*>(d.lpSurface) + (i / 256) * d.lPitch + (i % 256) * 2, 2);
      ASSERT_EQ(got, want) << "destination " << std::hex << i;
    }
    target->Unlock(nullptr);
    // Opaque source pixels replace the destination.
    DrawRect(device, 0, 0, 256, 256, 0xFF336699);
    // Opaque 0x336699 cut to each layout: red 0x33 >> 3 = 6, blue 0x99 >> 3 = 19, and green 0x66
    // cut to its top 6 or 5 bits.
    std::uint16_t opaque = static_cast<std::uint16_t>((0x33 >> 3) << c.redShift | (0x66 >> (8 - c.greenBits)) << 5 | 0x99 >> 3);
    // Every 15th row, enough to see that the replacement covers the target.
    for (int y = 0; y < 256; y += 15)
      for (int x = 0; x < 256; ++x) ASSERT_EQ(Pixel16(target, x, y), opaque) << x << "," << y;
  }
}

TEST_P(RasteriserWriterTest, BlendsRunsOfEveryLength) {
  // Runs of 1 to 20 texels, so that every remainder after whole groups of
  // pixels is met, each texel with its own alpha (clear, opaque and between)
  // over a destination that varies along the row, on each target format.
  // Channels of a 16-bit target are widened by repeating their top bits,
  // blended with rounding and cut back to their top bits.
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    int bytes;
    int shifts[3], bits[3];  // blue, green, red
  } cases[] = {{"X8R8G8B8", X8R8G8B8(), 4, {0, 8, 16}, {8, 8, 8}},
               {"R5G6B5", R5G6B5(), 2, {0, 5, 11}, {5, 6, 5}},
               {"X1R5G5B5", X1R5G5B5(), 2, {0, 5, 10}, {5, 5, 5}}};
  // Run n, of n texels, goes on row n - 1 starting at x = 3. Row y therefore holds y + 1 blended
  // pixels, and the rest of the target must keep its background.
  const int kLongest = 20, kLeft = 3;
  auto background = [](int x, int y) -> std::uint32_t {
    return static_cast<std::uint32_t>((x * 37 + y) & 255) << 16 | ((x * 11 + 200) & 255) << 8 | ((y * 53 + x) & 255);
  };
  // Eleven alphas, picked by (i + n) % 11, so each run length meets a different mix of clear,
  // opaque and partial texels.
  const std::uint32_t alphas[] = {0, 255, 1, 128, 254, 0, 77, 255, 200, 0, 13};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A colour as the target's raw value, and back as 8-bit channels.
    auto pack = [&](std::uint32_t rgb) {
      std::uint32_t raw = 0;
      // Keeps each channel's top bits; for R5G6B5, the colour 0xFF8040 packs to 31 << 11 | 32 << 5
      // | 8.
      for (int k = 0; k < 3; ++k) raw |= (((rgb >> (8 * k)) & 255) >> (8 - c.bits[k])) << c.shifts[k];
      return raw;
    };
    auto widen = [&](std::uint32_t raw, int k) {
      std::uint32_t field = (raw >> c.shifts[k]) & ((1u << c.bits[k]) - 1);
      // Eight-bit channels pass through unchanged; narrower ones repeat their top bits, as in the
      // 16-bit test above.
      return c.bits[k] == 8 ? field : (field << (8 - c.bits[k])) | (field >> (2 * c.bits[k] - 8));
    };
    IDirectDrawSurface7* target = Offscreen(32, kLongest, &c.format);
    IDirect3DDevice7* device = DeviceOn(target);
    DDSURFACEDESC2 d = Desc();
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kLongest; ++y)
      for (int x = 0; x < 32; ++x) {
        std::uint32_t v = pack(background(x, y));
        std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * c.bytes, &v, c.bytes);
      }
    target->Unlock(nullptr);
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<std::vector<std::uint32_t>> runs;
    for (int n = 1; n <= kLongest; ++n) {
      std::vector<std::uint32_t> texels(n);
      for (int i = 0; i < n; ++i)
        texels[i] = alphas[(i + n) % 11] << 24 | ((i * 90 + n) & 255) << 16 | ((n * 17) & 255) << 8 | ((i * 5) & 255);
      device->SetTexture(0, TextureOf(n, 1, texels));
      DrawRegion(device, kLeft, n - 1, n, 1, 0xFFFFFFFF);
      runs.push_back(texels);
    }
    ASSERT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kLongest; ++y)
      for (int x = 0; x < 32; ++x) {
        std::uint32_t dest = pack(background(x, y)), want = dest, got = 0;
        std::memcpy(&got, static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch + x * c.bytes, c.bytes);
        // The unused top byte of X8R8G8B8 is left out of the comparison.
        if (c.bytes == 4) got &= 0xFFFFFF;
        // Pixels outside row y's run keep want = dest, the packed background.
        if (x >= kLeft && x < kLeft + y + 1) {
          std::uint32_t s = runs[y][x - kLeft], a = s >> 24;
          want = 0;
          for (int k = 0; k < 3; ++k) {
            std::uint32_t blended = (((s >> (8 * k)) & 255) * a + widen(dest, k) * (255 - a) + 127) / 255;
            want |= (blended >> (8 - c.bits[k])) << c.shifts[k];
          }
        }
        ASSERT_EQ(got, want) << "pixel " << x << "," << y;
      }
    target->Unlock(nullptr);
  }
}

TEST_F(RasteriserTest, EveryRunWriterSetDrawsThePlainWritersPixels) {
  // One varied frame drawn with each set of run writers the processor has,
  // every raw byte of the target compared with the plain writers' (the unused
  // bits of X8R8G8B8 and X1R5G5B5 included): regions of every width from 1 to
  // 41 at every alignment, texels in blocks that are all clear, all opaque,
  // 0 / 255 / between, or anything, so that whole vectors of each kind and
  // the last few pixels of a run all meet every kind of texel; rows as wide
  // as the texture. Those regions are drawn once before and once after the
  // whole texture, which makes the texture worth its premultiplied planes.
  // Then a tinted region, a shaded triangle, lines and points.
  struct Case {
    const char* name;
    DDPIXELFORMAT format;
    int bytes;
  } cases[] = {{"X8R8G8B8", X8R8G8B8(), 4}, {"R5G6B5", R5G6B5(), 2}, {"X1R5G5B5", X1R5G5B5(), 2}};
  const int kW = 160, kH = 100, kTexW = 128, kTexH = 64;
  std::vector<std::uint32_t> texels(kTexW * kTexH);
  std::uint32_t seed = 12345;
  // A fixed-seed generator. Texels and background are made once, before any draw, so every set of
  // writers draws exactly the same input.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  const std::uint32_t edges[] = {0, 255, 1, 128, 254};
  for (int y = 0; y < kTexH; ++y)
    for (int x = 0; x < kTexW; ++x) {
      std::uint32_t a;
      // The alpha kind changes every eight texels along a row and moves on by one kind per row.
      switch ((x / 8 + y) % 4) {
        case 0: a = 0; break;
        case 1: a = 255; break;
        case 2: a = edges[next() % 5]; break;
        default: a = next() & 255; break;
      }
      texels[y * kTexW + x] = a << 24 | (next() & 0xFFFFFF);
    }
  std::vector<std::uint32_t> background(kW * kH);
  // Random 32-bit words, so the unused bits of X8R8G8B8 and X1R5G5B5 start out set or clear at
  // random. A 16-bit row takes its bytes from the first half of its words.
  for (auto& v : background) v = next() ^ next() << 16;

  auto draw = [&](const Case& c) {
    IDirectDrawSurface7* target = Offscreen(kW, kH, &c.format);
    IDirect3DDevice7* device = DeviceOn(target);
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kH; ++y)
      std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch,
                  reinterpret_cast<const std::uint8_t*>(&background[y * kW]), kW * c.bytes);
    target->Unlock(nullptr);
    device->SetTexture(0, TextureOf(kTexW, kTexH, texels));
    device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    auto region = [&](int dx, int dy, int w, int h, int sx, int sy, D3DCOLOR colour) {
      DrawRegion(device, static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(w),
                 static_cast<float>(h), colour, sx / float(kTexW), sy / float(kTexH), (sx + w) / float(kTexW),
                 (sy + h) / float(kTexH));
    };
    // Fewer texels than the texture holds.
    auto regions = [&](int top) {
      // dx stays below kW - w and sx below kTexW - w, so each region lies inside the target and
      // takes its texels from inside the texture. The term top + (w * 5) % 20 spreads the regions
      // over 20 rows.
      for (int w = 1; w <= 41; ++w) region((w * 7) % (kW - w), top + (w * 5) % 20, w, 4, (w * 3) % (kTexW - w), w % 60, 0xFFFFFFFF);
      region(0, top + 24, kTexW, 6, 0, 10, 0xFFFFFFFF);
      region(3, top + 31, 100, 9, 17, 30, 0xFFFFFFFF);
    };
    regions(0);
    region(20, 30, kTexW, kTexH, 0, 0, 0xFFFFFFFF);
    regions(50);
    region(5, 85, 90, 5, 9, 3, 0xC0FF80FF);  // tinted: shaded a span at a time
    D3DLVERTEX triangle[3] = {Vertex(2, -60, 0x80FF0000), Vertex(150, -66, 0x20FFFF00),
                              Vertex(40, -99, 0xF00000FF)};
    device->SetTexture(0, nullptr);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, triangle, 3, 0), D3D_OK);
    D3DLVERTEX lines[4] = {Vertex(1, -1, 0x90FFFFFF), Vertex(159, -30, 0x10000000), Vertex(60, -2, 0xFF00FF00),
                           Vertex(61, -98, 0x4000FF00)};
    EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_LVERTEX, lines, 4, 0), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_LVERTEX, lines, 4, 0), D3D_OK);
    // Rows are copied without the pitch's padding, so two draws can be compared byte for byte.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(kW) * kH * c.bytes);
    EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int y = 0; y < kH; ++y)
      std::memcpy(&raw[static_cast<std::size_t>(y) * kW * c.bytes],
                  static_cast<std::uint8_t*>(d.lpSurface) + y * d.lPitch, kW * c.bytes);
    target->Unlock(nullptr);
    return raw;
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference frame comes from the plain writers. Each set from AvailableRunWriters, Plain
    // included, then draws the same frame on a fresh target.
    ASSERT_EQ(PlatformTest::LimitRunWriters(PlatformTest::RunWriters::Plain), PlatformTest::RunWriters::Plain);
    std::vector<std::uint8_t> plain = draw(c);
    for (PlatformTest::RunWriters writers : PlatformTest::AvailableRunWriters()) {
      SCOPED_TRACE(PlatformTest::RunWritersName(writers));
      ASSERT_EQ(PlatformTest::LimitRunWriters(writers), writers);
      std::vector<std::uint8_t> got = draw(c);
      for (std::size_t i = 0; i < got.size(); i += c.bytes) {
        std::uint32_t want = 0, have = 0;
        // Compared a pixel at a time, so a failure names its pixel.
        std::memcpy(&want, &plain[i], c.bytes);
        std::memcpy(&have, &got[i], c.bytes);
        int pixel = static_cast<int>(i / c.bytes);
        ASSERT_EQ(have, want) << "pixel " << pixel % kW << "," << pixel / kW;
      }
    }
  }
}

TEST_F(RasteriserTest, TexturesAreBlendedAsTheyAreNow) {
  // A texture drawn often enough to be blended from its premultiplied planes,
  // then changed (through a lock, a blit onto it, a fill), then drawn into a
  // target of the other depth, which takes its planes laid out otherwise:
  // each draw shows the texels of that moment, with every set of writers.
  const int kTexW = 24, kTexH = 6, kW = 64, kH = 48;
  // Seeded per call, so the same seed gives the same texels; about a third of them come out clear.
  auto texels = [](std::uint32_t seed) {
    std::vector<std::uint32_t> t(kTexW * kTexH);
    for (auto& v : t) {
      seed = seed * 1103515245u + 12345u;
      std::uint32_t a = (seed >> 20) % 3 == 0 ? 0 : ((seed >> 22) % 2 ? 255 : (seed >> 8) & 255);
      v = a << 24 | ((seed >> 4) & 0xFFFFFF);
    }
    return t;
  };
  auto draw = [&](PlatformTest::RunWriters writers) {
    EXPECT_EQ(PlatformTest::LimitRunWriters(writers), writers);
    IDirectDrawSurface7* wide = Offscreen(kW, kH);
    DDPIXELFORMAT r5g6b5 = R5G6B5();
    IDirectDrawSurface7* narrow = Offscreen(kW, kH, &r5g6b5);
    Fill(wide, 0x00406080);
    Fill(narrow, 0x4208);
    IDirectDrawSurface7* texture = TextureOf(kTexW, kTexH, texels(1));
    IDirectDrawSurface7* other = TextureOf(kTexW, kTexH, texels(2));
    // Both devices draw from the same texture. wide is a 32-bit target; narrow is R5G6B5, filled
    // with the raw value 0x4208.
    std::vector<IDirect3DDevice7*> devices = {DeviceOn(wide), DeviceOn(narrow)};
    for (IDirect3DDevice7* device : devices) {
      device->SetTexture(0, texture);
      device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
      device->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
      device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    int y = 0;
    // Each region is six rows tall and starts three rows below the previous one, with x stepping
    // 0, 1, 2. Successive draws therefore overlap, and the result shows which texels each draw
    // used.
    auto region = [&](IDirect3DDevice7* device) {
      DrawRegion(device, static_cast<float>(y % 3), static_cast<float>(y), kTexW, kTexH, 0xFFFFFFFF);
      y += 3;
    };
    // Three draws of the unchanged texture before the first change, and three more after each
    // change.
    for (int i = 0; i < 3; ++i) region(devices[0]);
    std::vector<std::uint32_t> changed = texels(3);
    DDSURFACEDESC2 d = Desc();
    EXPECT_EQ(texture->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    for (int row = 0; row < kTexH; ++row)
      std::memcpy(static_cast<std::uint8_t*>(d.lpSurface) + row * d.lPitch, &changed[row * kTexW], kTexW * 4);
    texture->Unlock(nullptr);
    for (int i = 0; i < 3; ++i) region(devices[0]);
    RECT half{0, 0, kTexW / 2, kTexH};
    EXPECT_EQ(texture->Blt(&half, other, &half, DDBLT_WAIT, nullptr), DD_OK);
    for (int i = 0; i < 3; ++i) region(devices[0]);
    // The colour fill writes the raw A8R8G8B8 value 0x80FF8000, with half alpha, into every texel.
    Fill(texture, 0x80FF8000);
    for (int i = 0; i < 3; ++i) region(devices[0]);
    // The narrow target's regions start again from its top and are drawn after all three changes.
    y = 0;
    for (int i = 0; i < 4; ++i) region(devices[1]);
    std::vector<std::uint8_t> raw;
    for (IDirectDrawSurface7* target : {wide, narrow}) {
      EXPECT_EQ(target->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
      int bytes = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8);
      for (int row = 0; row < kH; ++row) {
        const auto* p = static_cast<const std::uint8_t*>(d.lpSurface) + row * d.lPitch;
        raw.insert(raw.end(), p, p + kW * bytes);
      }
      target->Unlock(nullptr);
    }
    return raw;
  };
  // Plain goes first as the reference; the byte counts must match before the bytes are compared.
  std::vector<std::uint8_t> plain = draw(PlatformTest::RunWriters::Plain);
  for (PlatformTest::RunWriters writers : PlatformTest::AvailableRunWriters()) {
    SCOPED_TRACE(PlatformTest::RunWritersName(writers));
    std::vector<std::uint8_t> got = draw(writers);
    ASSERT_EQ(got.size(), plain.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], plain[i]) << "byte " << i;
  }
}

TEST_F(RasteriserTest, GeometryFarOutsideTheTargetIsCut) {
  IDirectDrawSurface7* target = Offscreen(16, 16);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  // Corners at ±1e7 stretch the rectangle over the target's full width for rows 0 to 7. Row 8 lies
  // under its bottom edge and stays black.
  DrawRect(device, -1e7f, -1e7f, 1e7f, 8, 0xFFFFFFFF);
  EXPECT_EQ(Pixel32(target, 15, 7) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(Pixel32(target, 15, 8) & 0xFFFFFF, 0u);
}

TEST_F(RasteriserTest, WildVerticesAreSafe) {
  IDirectDrawSurface7* target = Offscreen(16, 16);
  IDirect3DDevice7* device = DeviceOn(target);
  Fill(target, 0);
  device->SetTexture(0, TextureOf(2, 2, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
  float nan = std::nanf(""), inf = INFINITY;
  // Each of the six address and filter pairs draws the same twelve vertices as four triangles, six
  // lines and twelve points, and every call must return D3D_OK.
  for (DWORD address : {D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP})
    for (DWORD filter : {D3DTFG_POINT, D3DTFG_LINEAR}) {
      device->SetTextureStageState(0, D3DTSS_ADDRESS, address);
      device->SetTextureStageState(0, D3DTSS_MAGFILTER, filter);
      device->SetTextureStageState(0, D3DTSS_MINFILTER, filter);
      D3DLVERTEX tris[] = {
          Vertex(nan, 0, 0xFFFFFFFF), Vertex(8, 0, 0xFFFFFFFF), Vertex(0, -8, 0xFFFFFFFF),          // not a number
          Vertex(0, 0, 0xFFFFFFFF), Vertex(inf, 0, 0xFFFFFFFF), Vertex(0, -8, 0xFFFFFFFF),          // infinite
          Vertex(0, 0, 0xFFFFFFFF, 1e30f, -1e30f), Vertex(16, 0, 0xFFFFFFFF, -1e30f, 1e30f),        // huge texture
          Vertex(0, -16, 0xFFFFFFFF, 3e9f, 7e9f),                                                      // coordinates
          Vertex(3, -3, 0xFF000000), Vertex(3.001f, -3, 0xFFFFFFFF), Vertex(3, -3.001f, 0x00FFFFFF),  // tiny, steep
      };
      EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, tris, 12, 0), D3D_OK);
      EXPECT_EQ(device->DrawPrimitive(D3DPT_LINELIST, D3DFVF_LVERTEX, tris, 12, 0), D3D_OK);
      EXPECT_EQ(device->DrawPrimitive(D3DPT_POINTLIST, D3DFVF_LVERTEX, tris, 12, 0), D3D_OK);
    }
  // The huge-coordinate triangle still covers its pixels, with texels.
  EXPECT_NE(Pixel32(target, 1, 1) & 0xFFFFFF, 0u);
  // (15, 15) lies past that triangle's diagonal x + y = 16 and stays black.
  EXPECT_EQ(Pixel32(target, 15, 15) & 0xFFFFFF, 0u);
}

TEST_F(RasteriserTest, DrawsAreRecordedWithTheirStates) {
  IDirectDrawSurface7* target = Offscreen(8, 8);
  IDirect3DDevice7* device = DeviceOn(target);
  IDirectDrawSurface7* texture = TextureOf(1, 1, {0xFFFFFFFF});
  // Recording starts after the device and texture exist; exactly one draw is expected after that.
  PlatformTest::RecordDraws(true);
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_DESTALPHA);
  device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
  DrawRegion(device, 3, 4, 2, 2, 0x7FFFFFFF, 0, 0, 1, 1);
  ASSERT_EQ(PlatformTest::RecordedDraws().size(), 1u);
  const PlatformTest::RecordedDraw& d = PlatformTest::RecordedDraws()[0];
  EXPECT_EQ(d.type, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(d.vertexFormat, D3DFVF_LVERTEX);
  EXPECT_EQ(d.texture, texture);
  EXPECT_EQ(d.target, target);
  ASSERT_EQ(d.vertices.size(), 4u);
  // vertices[3] is the strip's (w, -h) corner, carrying u2 = 1.
  EXPECT_EQ(d.vertices[3].x, 2.0f);
  EXPECT_EQ(d.vertices[3].y, -2.0f);
  EXPECT_EQ(d.vertices[3].color, 0x7FFFFFFFu);
  EXPECT_EQ(d.vertices[3].tu, 1.0f);
  // DrawRegion's translation (3 - 0.5, -4 + 0.5) is recorded even though DrawRegion resets the
  // world afterwards. The view's -4 is DeviceOn's -8 / 2.
  EXPECT_EQ(d.world._41, 2.5f);
  EXPECT_EQ(d.world._42, -3.5f);
  EXPECT_EQ(d.view._41, -4.0f);
  EXPECT_EQ(d.RenderState(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(d.RenderState(D3DRENDERSTATE_DESTBLEND), static_cast<DWORD>(D3DBLEND_DESTALPHA));
  EXPECT_EQ(d.StageState(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTFG_LINEAR));
  EXPECT_EQ(d.StageState(D3DTSS_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
  // DeviceOn left the scene open.
  EXPECT_TRUE(d.inScene);
  PlatformTest::ClearRecordedDraws();
  EXPECT_TRUE(PlatformTest::RecordedDraws().empty());
}

}  // namespace
