// Spans are shaded into a small ARGB buffer (or taken straight from the
// texture when a span maps texel for texel), then one run writer chosen per
// primitive blends the buffer into the target. Nothing here allocates, and
// the choices are made per primitive or per span, never per pixel.
#include "platform/directx/Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include "platform/directx/AlphaRuns.h"
#include "platform/directx/Controls.h"

namespace directx {
namespace {

constexpr int kSub = 256;  // sub-pixel steps a pixel
constexpr int kChunk = 256;

inline std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return -FloorDiv(-a, b); }

// std::llround without the library call where that is exact (below 2^52,
// where v minus its integer part is exact); the library beyond, and for NaN.
inline std::int64_t RoundHalfAway(double v) {
  if (!(std::fabs(v) < 4503599627370496.0)) return std::llround(v);
  std::int64_t i = static_cast<std::int64_t>(v);
  double f = v - static_cast<double>(i);
  return i + (f >= 0.5) - (f <= -0.5);
}

// x × y / 255, rounded, for x and y in 0..255.
inline std::uint32_t Mul255(std::uint32_t x, std::uint32_t y) {
  std::uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}

inline std::uint32_t Modulate(std::uint32_t a, std::uint32_t b) {
  return Mul255(a >> 24, b >> 24) << 24 | Mul255((a >> 16) & 255, (b >> 16) & 255) << 16 |
         Mul255((a >> 8) & 255, (b >> 8) & 255) << 8 | Mul255(a & 255, b & 255);
}

// ---- Run writers: blend n ARGB source pixels into the target ----------------

struct Target32 {
  using Pixel = std::uint32_t;
  static std::uint32_t Load(Pixel p) { return p | 0xFF000000u; }
  static Pixel Store(std::uint32_t c) { return c | 0xFF000000u; }
};
struct Target565 {
  using Pixel = std::uint16_t;
  static std::uint32_t Load(Pixel p) { return FromR5G6B5(p); }
  static Pixel Store(std::uint32_t c) { return static_cast<Pixel>(ToR5G6B5(c)); }
};
struct Target1555 {
  using Pixel = std::uint16_t;
  static std::uint32_t Load(Pixel p) { return FromX1R5G5B5(p); }
  static Pixel Store(std::uint32_t c) { return static_cast<Pixel>(ToX1R5G5B5(c)); }
};

// s × a + d × (255 − a) per channel, two channels at a time.
inline std::uint32_t Lerp(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  std::uint32_t na = 255 - a;
  std::uint32_t rb = (s & 0xFF00FF) * a + (d & 0xFF00FF) * na + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  std::uint32_t ag = ((s >> 8) & 0xFF00FF) * a + ((d >> 8) & 0xFF00FF) * na + 0x800080;
  ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
  return rb | ag;
}
// s + d × (255 − a) / 255, saturated, for pre-multiplied colour.
inline std::uint32_t Over(std::uint32_t s, std::uint32_t d, std::uint32_t a) {
  std::uint32_t na = 255 - a;
  std::uint32_t rb = (d & 0xFF00FF) * na + 0x800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  std::uint32_t ag = ((d >> 8) & 0xFF00FF) * na + 0x800080;
  ag = ((ag + ((ag >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  rb += s & 0xFF00FF;
  ag += (s >> 8) & 0xFF00FF;
  // saturate each 9-bit lane
  rb |= 0x1000100 - ((rb >> 8) & 0x10001);
  ag |= 0x1000100 - ((ag >> 8) & 0x10001);
  return (rb & 0xFF00FF) | (ag & 0xFF00FF) << 8;
}

struct BlendFactors {
  DWORD src, dest;
};

using RunWriter = void (*)(void*, const std::uint32_t*, int, const BlendFactors&);

template <class T>
void WriteReplace(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) d[i] = T::Store(src[i]);
}

// Source alpha and its inverse, one pixel at a time.
template <class T>
void WriteAlpha(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) {
    std::uint32_t s = src[i];
    std::uint32_t a = s >> 24;
    if (a == 0) continue;
    if (a == 255)
      d[i] = T::Store(s);
    else
      d[i] = T::Store(Lerp(s, T::Load(d[i]), a));
  }
}

// Rows of texels blended straight into the target: a vector writer of
// AlphaRuns.h, given the texture's alpha planes once it has them. Where a
// primitive has none, its RunWriter is called a row at a time.
using RowsWriter = void (*)(void*, std::ptrdiff_t, const AlphaSource&, int, int);

struct Writers {
  RunWriter run;
  RowsWriter rows = nullptr;
};

// A RowsWriter as a RunWriter: one row.
template <RowsWriter kRows>
void WriteRun(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  kRows(dst, 0, AlphaSource{src, 0, nullptr, 0, 0}, n, 1);
}

template <RowsWriter kRows>
Writers VectorWriters() {
  return {WriteRun<kRows>, kRows};
}

// The alpha blend of the writers in use; chosen per primitive.
template <class T>
Writers AlphaWriters() {
  constexpr bool k32 = std::is_same_v<T, Target32>, k565 = std::is_same_v<T, Target565>;
  switch (ActiveRunWriters()) {
#ifdef TARN_AVX2_RUNS
    case PlatformTest::RunWriters::Avx2:
      return k32    ? VectorWriters<AlphaRows32Avx2>()
             : k565 ? VectorWriters<AlphaRows565Avx2>()
                    : VectorWriters<AlphaRows1555Avx2>();
#endif
#ifdef __SSE2__
    case PlatformTest::RunWriters::Sse2:
      return k32    ? VectorWriters<AlphaRows32Sse2>()
             : k565 ? VectorWriters<AlphaRows565Sse2>()
                    : VectorWriters<AlphaRows1555Sse2>();
#endif
    default: return {WriteAlpha<T>};
  }
}

template <class T>
void WritePremultiplied(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) {
    std::uint32_t s = src[i];
    std::uint32_t a = s >> 24;
    if (a == 255)
      d[i] = T::Store(s);
    else
      d[i] = T::Store(Over(s, T::Load(d[i]), a));
  }
}

// Source alpha and destination alpha: the targets have no alpha channel, so
// the source is added, scaled by its alpha, and the sum saturates.
template <class T>
void WriteAddAlpha(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) {
    std::uint32_t s = src[i];
    std::uint32_t a = s >> 24;
    if (a == 0) continue;
    std::uint32_t c = T::Load(d[i]), out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
      out |= std::min<std::uint32_t>(((c >> shift) & 255) + Mul255((s >> shift) & 255, a), 255) << shift;
    d[i] = T::Store(out);
  }
}

// Zero and inverse source alpha: the destination fades by the source's alpha.
template <class T>
void WriteErase(void* dst, const std::uint32_t* src, int n, const BlendFactors&) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) {
    std::uint32_t a = src[i] >> 24;
    if (a == 0) continue;
    d[i] = T::Store(Lerp(0, T::Load(d[i]), a));
  }
}

inline std::uint32_t Factor(DWORD f, std::uint32_t s, std::uint32_t d, std::uint32_t sa, std::uint32_t da,
                            std::uint32_t fallback) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return s;
    case D3DBLEND_INVSRCCOLOR: return 255 - s;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return d;
    case D3DBLEND_INVDESTCOLOR: return 255 - d;
    default: return fallback;
  }
}

// Any pair of factors. The targets have no alpha channel, so the
// destination's alpha reads as 1.
template <class T>
void WriteGeneric(void* dst, const std::uint32_t* src, int n, const BlendFactors& bf) {
  auto* d = static_cast<typename T::Pixel*>(dst);
  for (int i = 0; i < n; ++i) {
    std::uint32_t s = src[i];
    std::uint32_t dc = T::Load(d[i]);
    std::uint32_t sa = s >> 24, da = 255;
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      std::uint32_t sc = (s >> shift) & 255, dcc = (dc >> shift) & 255;
      std::uint32_t v = (sc * Factor(bf.src, sc, dcc, sa, da, 255) + dcc * Factor(bf.dest, sc, dcc, sa, da, 0) + 127) / 255;
      out |= std::min<std::uint32_t>(v, 255) << shift;
    }
    d[i] = T::Store(out);
  }
}

template <class T>
Writers ChooseWritersFor(const RasterState& rs) {
  if (!rs.blend) return {WriteReplace<T>};
  if (rs.srcBlend == D3DBLEND_ONE && rs.destBlend == D3DBLEND_ZERO) return {WriteReplace<T>};
  if (rs.srcBlend == D3DBLEND_SRCALPHA && rs.destBlend == D3DBLEND_INVSRCALPHA) return AlphaWriters<T>();
  if (rs.srcBlend == D3DBLEND_ONE && rs.destBlend == D3DBLEND_INVSRCALPHA) return {WritePremultiplied<T>};
  if (rs.srcBlend == D3DBLEND_ZERO && rs.destBlend == D3DBLEND_INVSRCALPHA) return {WriteErase<T>};
  if (rs.srcBlend == D3DBLEND_SRCALPHA && rs.destBlend == D3DBLEND_DESTALPHA) return {WriteAddAlpha<T>};
  return {WriteGeneric<T>};
}

Writers ChooseWriters(const RasterState& rs) {
  switch (rs.target.format) {
    case Format::R5G6B5: return ChooseWritersFor<Target565>(rs);
    case Format::X1R5G5B5: return ChooseWritersFor<Target1555>(rs);
    default: return ChooseWritersFor<Target32>(rs);
  }
}

// ---- Texture sampling ----------------------------------------------------------

inline int AddressTexel(std::int64_t i, int size, Address mode) {
  if (i >= 0 && i < size) return static_cast<int>(i);
  switch (mode) {
    case Address::Clamp: return i < 0 ? 0 : size - 1;
    case Address::Wrap: {
      std::int64_t m = i % size;
      return static_cast<int>(m < 0 ? m + size : m);
    }
    case Address::Mirror: {
      std::int64_t period = 2 * static_cast<std::int64_t>(size);
      std::int64_t m = i % period;
      if (m < 0) m += period;
      return static_cast<int>(m < size ? m : period - 1 - m);
    }
  }
  return 0;
}

inline std::uint32_t SamplePoint(const RasterState& rs, std::int64_t s, std::int64_t t) {
  int x = AddressTexel(s >> 16, rs.texWidth, rs.addressU);
  int y = AddressTexel(t >> 16, rs.texHeight, rs.addressV);
  return rs.texels[static_cast<std::ptrdiff_t>(y) * rs.texStride + x];
}

inline std::uint32_t SampleLinear(const RasterState& rs, std::int64_t s, std::int64_t t) {
  s -= 0x8000;
  t -= 0x8000;
  std::int64_t x0 = s >> 16, y0 = t >> 16;
  std::uint32_t fx = static_cast<std::uint32_t>((s >> 8) & 255), fy = static_cast<std::uint32_t>((t >> 8) & 255);
  int xa = AddressTexel(x0, rs.texWidth, rs.addressU), xb = AddressTexel(x0 + 1, rs.texWidth, rs.addressU);
  int ya = AddressTexel(y0, rs.texHeight, rs.addressV), yb = AddressTexel(y0 + 1, rs.texHeight, rs.addressV);
  const std::uint32_t* ra = rs.texels + static_cast<std::ptrdiff_t>(ya) * rs.texStride;
  const std::uint32_t* rb = rs.texels + static_cast<std::ptrdiff_t>(yb) * rs.texStride;
  std::uint32_t c00 = ra[xa], c10 = ra[xb], c01 = rb[xa], c11 = rb[xb];
  std::uint32_t out = 0;
  for (int shift = 0; shift <= 24; shift += 8) {
    std::uint32_t a = (c00 >> shift) & 255, b = (c10 >> shift) & 255;
    std::uint32_t c = (c01 >> shift) & 255, d = (c11 >> shift) & 255;
    std::uint32_t top = a * (256 - fx) + b * fx;
    std::uint32_t bottom = c * (256 - fx) + d * fx;
    std::uint32_t v = (top * (256 - fy) + bottom * fy + 32768) >> 16;
    out |= v << shift;
  }
  return out;
}

// ---- Span shading ----------------------------------------------------------------

// Attributes at a span's first pixel and their steps along x, in 16.16.
struct Span {
  std::int64_t s, t, ds, dt;
  std::int64_t c[4], dc[4];  // b, g, r, a in 0..255 × 65536
};

inline std::uint32_t Pack(const std::int64_t* c) {
  std::uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    std::int64_t v = (c[i] + 0x8000) >> 16;
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    out |= static_cast<std::uint32_t>(v) << (8 * i);
  }
  return out;
}

inline std::uint32_t CombineStage(const RasterState& rs, std::uint32_t tex, std::uint32_t diffuse) {
  std::uint32_t colour, alpha;
  switch (rs.colour) {
    case Combine::Modulate: colour = Modulate(tex, diffuse); break;
    case Combine::Texture: colour = tex; break;
    default: colour = diffuse; break;
  }
  switch (rs.alpha) {
    case Combine::Modulate: alpha = Mul255(tex >> 24, diffuse >> 24); break;
    case Combine::Texture: alpha = tex >> 24; break;
    default: alpha = diffuse >> 24; break;
  }
  return (colour & 0xFFFFFF) | alpha << 24;
}

// General shading of n ≤ kChunk pixels into out.
void ShadeSpan(const RasterState& rs, bool linear, bool gouraud, Span sp, std::uint32_t* out, int n) {
  std::uint32_t diffuse = Pack(sp.c);
  for (int i = 0; i < n; ++i) {
    if (gouraud) {
      diffuse = Pack(sp.c);
      for (int k = 0; k < 4; ++k) sp.c[k] += sp.dc[k];
    }
    std::uint32_t tex = 0xFFFFFFFFu;
    if (rs.texels) {
      tex = linear ? SampleLinear(rs, sp.s, sp.t) : SamplePoint(rs, sp.s, sp.t);
      sp.s += sp.ds;
      sp.t += sp.dt;
    }
    out[i] = CombineStage(rs, tex, diffuse);
  }
}

void ModulateRun(const std::uint32_t* tex, std::uint32_t colour, const RasterState& rs, std::uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = CombineStage(rs, tex[i], colour);
}

// ---- Triangle set-up ----------------------------------------------------------------

struct Plane {
  double a0, dx, dy;  // value at the reference point, steps per pixel
  double At(double x, double y) const { return a0 + dx * x + dy * y; }
};

struct Setup {
  double x0, y0;  // reference point in pixels
  double area;    // in pixels squared, positive
  double dx1, dy1, dx2, dy2;
  Plane MakePlane(double a0, double a1, double a2) const {
    Plane p;
    p.dx = ((a1 - a0) * dy2 - (a2 - a0) * dy1) / area;
    p.dy = ((a2 - a0) * dx1 - (a1 - a0) * dx2) / area;
    p.a0 = a0 - p.dx * x0 - p.dy * y0;
    return p;
  }
};

// The plane set-up of the triangle whose first three corners, in subpixels,
// are X and Y, with the cross product of its edges (twice its area) in subpixels squared.
Setup MakeSetup(const std::int64_t* X, const std::int64_t* Y, std::int64_t area) {
  Setup st;
  st.x0 = static_cast<double>(X[0]) / kSub;
  st.y0 = static_cast<double>(Y[0]) / kSub;
  st.dx1 = static_cast<double>(X[1] - X[0]) / kSub;
  st.dy1 = static_cast<double>(Y[1] - Y[0]) / kSub;
  st.dx2 = static_cast<double>(X[2] - X[0]) / kSub;
  st.dy2 = static_cast<double>(Y[2] - Y[0]) / kSub;
  st.area = static_cast<double>(area) / (static_cast<double>(kSub) * kSub);
  return st;
}

// 16.16 fixed point, rounded half away from zero.
inline std::int64_t Fixed(double v) {
  // Far beyond any texture or colour; keeps the conversion defined.
  constexpr double kLimit = 1099511627776.0;  // 2^40: sums of products stay in 64 bits
  double x = v * 65536.0;
  if (!(x < kLimit)) x = x != x ? 0 : kLimit;
  if (x < -kLimit) x = -kLimit;
  return static_cast<std::int64_t>(x + std::copysign(0.5, x));  // x ± 0.5, without a branch on the sign
}

struct Edge {
  std::int64_t nx, ny, ax, ay, bias;
};

class Shader {
 public:
  Shader(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2,
         const Setup& st)
      : rs_(rs), writers_(ChooseWriters(rs)), writer_(writers_.run) {
    bf_ = {rs.srcBlend, rs.destBlend};
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    // Flat shading has given every corner one colour before this point.
    gouraud_ = !(v0.r == v1.r && v0.r == v2.r && v0.g == v1.g && v0.g == v2.g && v0.b == v1.b &&
                             v0.b == v2.b && v0.a == v1.a && v0.a == v2.a);
    const float ScreenVertex::*ch[4] = {&ScreenVertex::b, &ScreenVertex::g, &ScreenVertex::r, &ScreenVertex::a};
    for (int k = 0; k < 4; ++k) {
      if (gouraud_)
        colour_[k] = st.MakePlane(v[0]->*ch[k], v[1]->*ch[k], v[2]->*ch[k]);
      else
        colour_[k] = {v0.*ch[k], 0, 0};
    }
    constColour_ = 0;
    for (int k = 0; k < 4; ++k) {
      std::int64_t c = RoundHalfAway(colour_[k].a0);
      c = c < 0 ? 0 : (c > 255 ? 255 : c);
      constColour_ |= static_cast<std::uint32_t>(c) << (8 * k);
    }
    s_ = t_ = Plane{0, 0, 0};
    if (rs.texels) {
      s_ = st.MakePlane(v0.s, v1.s, v2.s);
      t_ = st.MakePlane(v0.t, v1.t, v2.t);
      std::int64_t dsdx = Fixed(s_.dx), dtdx = Fixed(t_.dx), dsdy = Fixed(s_.dy), dtdy = Fixed(t_.dy);
      double density = std::fabs(s_.dx * t_.dy - s_.dy * t_.dx);
      linear_ = density > 1.0 ? rs.linearMin : rs.linearMag;
      unitMapping_ = dsdx == 65536 && dtdx == 0 && dsdy == 0 && dtdy == 65536;
    }
    whiteSource_ = !gouraud_ && constColour_ == 0xFFFFFFFFu;
    // Attributes at pixel (0, 0) and their steps, in 16.16: rows then need
    // no floating point.
    sAt00_ = Fixed(s_.a0);
    tAt00_ = Fixed(t_.a0);
    sp_.ds = Fixed(s_.dx);
    sp_.dt = Fixed(t_.dx);
    dsdy_ = Fixed(s_.dy);
    dtdy_ = Fixed(t_.dy);
  }

  void Row(int y, int x0, int x1) {  // x1 exclusive
    // The colour's 16.16 values, which runs of texels straight from the
    // texture never need.
    if (!colourSteps_) {
      for (int k = 0; k < 4; ++k) {
        cAt00_[k] = Fixed(colour_[k].a0);
        sp_.dc[k] = Fixed(colour_[k].dx);
        dcdy_[k] = Fixed(colour_[k].dy);
      }
      colourSteps_ = true;
    }
    auto* row = rs_.target.pixels + static_cast<std::ptrdiff_t>(y) * rs_.target.pitch;
    int bpp = BytesPerPixel(rs_.target.format);
    Span sp{};
    if (rs_.texels) {
      sp.s = sAt00_ + x0 * sp_.ds + y * dsdy_;
      sp.t = tAt00_ + x0 * sp_.dt + y * dtdy_;
      sp.ds = sp_.ds;
      sp.dt = sp_.dt;
      if (unitMapping_ && !gouraud_ && TexelRun(sp, row, bpp, x0, x1)) return;
    }
    for (int k = 0; k < 4; ++k) {
      sp.c[k] = cAt00_[k] + x0 * sp_.dc[k] + y * dcdy_[k];
      sp.dc[k] = sp_.dc[k];
    }
    std::uint32_t buffer[kChunk];
    if (!rs_.texels && !gouraud_) {
      std::uint32_t c = CombineStage(rs_, 0xFFFFFFFFu, constColour_);
      std::fill(buffer, buffer + std::min(kChunk, x1 - x0), c);
      for (int x = x0; x < x1; x += kChunk)
        writer_(row + x * bpp, buffer, std::min(kChunk, x1 - x), bf_);
      return;
    }
    for (int x = x0; x < x1; x += kChunk) {
      int n = std::min(kChunk, x1 - x);
      ShadeSpan(rs_, linear_, gouraud_, sp, buffer, n);
      writer_(row + x * bpp, buffer, n, bf_);
      sp.s += sp.ds * n;
      sp.t += sp.dt * n;
      for (int k = 0; k < 4; ++k) sp.c[k] += sp.dc[k] * n;
    }
  }

  // Rows x0..x1 of y0..y1 when each is a pass-through texel run of the
  // texture row after the last one's: the same writes Row makes, without
  // working the run out again for every row. False when that does not hold.
  bool TexelRows(int y0, int y1, int x0, int x1) const {
    if (!rs_.texels || !unitMapping_ || gouraud_ || !PassThrough()) return false;
    std::int64_t s = sAt00_ + x0 * sp_.ds + y0 * dsdy_, t = tAt00_ + x0 * sp_.dt + y0 * dtdy_;
    if (linear_ && (((s & 0xFFFF) != 0x8000) || ((t & 0xFFFF) != 0x8000))) return false;
    std::int64_t col = s >> 16, firstRow = t >> 16;
    int n = x1 - x0;
    if (col < 0 || col + n > rs_.texWidth || firstRow < 0 || firstRow + (y1 - y0) > rs_.texHeight) return false;
    int bpp = BytesPerPixel(rs_.target.format);
    auto* row = rs_.target.pixels + static_cast<std::ptrdiff_t>(y0) * rs_.target.pitch + x0 * bpp;
    const std::uint32_t* src = rs_.texels + static_cast<std::ptrdiff_t>(firstRow) * rs_.texStride + col;
    if (writers_.rows) {
      // 16-bit targets take a plane a channel, 32-bit ones pairs of channels.
      const bool pairs = bpp == 4;
      const std::uint16_t* planes =
          rs_.texture
              ? rs_.texture->AlphaPlanes(static_cast<std::size_t>(n) * (y1 - y0),
                                         pairs ? Surface::PlaneLayout::Pairs : Surface::PlaneLayout::Channels)
              : nullptr;
      std::ptrdiff_t planeStride = 4 * static_cast<std::ptrdiff_t>(rs_.texWidth), gap = rs_.texWidth * (pairs ? 2 : 1);
      if (planes) planes += firstRow * planeStride + col * (pairs ? 2 : 1);
      writers_.rows(row, rs_.target.pitch, AlphaSource{src, rs_.texStride, planes, planeStride, gap}, n, y1 - y0);
      return true;
    }
    for (int y = y0; y < y1; ++y, row += rs_.target.pitch, src += rs_.texStride) writer_(row, src, n, bf_);
    return true;
  }

  // A span that reads one texel row texel for texel: no sampling at all.
  bool TexelRun(const Span& sp, std::uint8_t* row, int bpp, int x0, int x1) const {
    if (linear_ && (((sp.s & 0xFFFF) != 0x8000) || ((sp.t & 0xFFFF) != 0x8000))) return false;
    std::int64_t col = sp.s >> 16;
    int n = x1 - x0;
    if (col < 0 || col + n > rs_.texWidth) return false;
    int ty = AddressTexel(sp.t >> 16, rs_.texHeight, rs_.addressV);
    const std::uint32_t* src = rs_.texels + static_cast<std::ptrdiff_t>(ty) * rs_.texStride + col;
    if (PassThrough()) {
      writer_(row + x0 * bpp, src, n, bf_);
      return true;
    }
    std::uint32_t buffer[kChunk];
    for (int i = 0; i < n; i += kChunk) {
      int m = std::min(kChunk, n - i);
      ModulateRun(src + i, constColour_, rs_, buffer, m);
      writer_(row + (x0 + i) * bpp, buffer, m, bf_);
    }
    return true;
  }

  // One pixel with the attributes at (x, y); for lines and points.
  void Pixel(int x, int y, double s, double t, const float* bgra) const {
    Span sp{};
    sp.s = Fixed(s);
    sp.t = Fixed(t);
    for (int k = 0; k < 4; ++k) sp.c[k] = Fixed(bgra[k]);
    std::uint32_t out;
    ShadeSpan(rs_, rs_.linearMag, false, sp, &out, 1);
    auto* row = rs_.target.pixels + static_cast<std::ptrdiff_t>(y) * rs_.target.pitch;
    writer_(row + x * BytesPerPixel(rs_.target.format), &out, 1, bf_);
  }

  explicit Shader(const RasterState& rs) : rs_(rs), writers_(ChooseWriters(rs)), writer_(writers_.run) { bf_ = {rs.srcBlend, rs.destBlend}; }

 private:
  // Texels go to the writer as they are: no colour to modulate them by.
  bool PassThrough() const { return whiteSource_ && rs_.colour != Combine::Diffuse && rs_.alpha != Combine::Diffuse; }

  const RasterState& rs_;
  Writers writers_;
  RunWriter writer_;
  BlendFactors bf_{};
  // Filled by the constructor of triangles, unused by the one of lines and points.
  Plane colour_[4];
  Plane s_, t_;
  std::uint32_t constColour_ = 0xFFFFFFFFu;
  bool gouraud_ = false;
  bool linear_ = false;
  bool unitMapping_ = false;
  bool whiteSource_ = false;
  bool colourSteps_ = false;  // cAt00_, sp_.dc and dcdy_ made
  Span sp_;  // the steps along x (ds, dt and dc only)
  std::int64_t sAt00_ = 0, tAt00_ = 0, dsdy_ = 0, dtdy_ = 0;
  std::int64_t cAt00_[4], dcdy_[4];
};

}  // namespace

PlatformTest::RunWriters WidestRunWriters() {
  static const PlatformTest::RunWriters widest = [] {
#ifdef TARN_AVX2_RUNS
    __builtin_cpu_init();  // may be asked before the constructors that would do it
    if (__builtin_cpu_supports("avx2")) return PlatformTest::RunWriters::Avx2;
#endif
#ifdef __SSE2__
    return PlatformTest::RunWriters::Sse2;
#else
    return PlatformTest::RunWriters::Plain;
#endif
  }();
  return widest;
}

PlatformTest::RunWriters ActiveRunWriters() {
  return std::max(TestControls().runWriters, WidestRunWriters());
}

void RasteriseTriangle(const RasterState& rs, const ScreenVertex& a, const ScreenVertex& b,
                       const ScreenVertex& c) {
  const ScreenVertex* v[3] = {&a, &b, &c};
  std::int64_t X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = RoundHalfAway(v[i]->x * kSub);
    Y[i] = RoundHalfAway(v[i]->y * kSub);
  }
  std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  // Positive area is clockwise on the screen (y grows downward).
  if ((rs.cull == D3DCULL_CCW && area < 0) || (rs.cull == D3DCULL_CW && area > 0)) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  int rowFirst = static_cast<int>(std::max<std::int64_t>(CeilDiv(std::min({Y[0], Y[1], Y[2]}), kSub), rs.clipY0));
  int rowLast = static_cast<int>(std::min<std::int64_t>(FloorDiv(std::max({Y[0], Y[1], Y[2]}), kSub), rs.clipY1 - 1));
  if (rowFirst > rowLast) return;

  // Inside: nx (x − ax) + ny (y − ay) ≥ 0, or > 0 on edges that are neither
  // top nor left.
  Edge edges[3];
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    Edge& e = edges[i];
    e.nx = Y[i] - Y[j];
    e.ny = X[j] - X[i];
    e.ax = X[i];
    e.ay = Y[i];
    bool topLeft = e.nx > 0 || (e.nx == 0 && e.ny > 0);
    e.bias = topLeft ? 0 : 1;
  }

  Setup st = MakeSetup(X, Y, area);
  Shader shader(rs, *v[0], *v[1], *v[2], st);

  for (int y = rowFirst; y <= rowLast; ++y) {
    std::int64_t lo = rs.clipX0, hi = rs.clipX1 - 1;
    std::int64_t py = static_cast<std::int64_t>(y) * kSub;
    for (const Edge& e : edges) {
      // nx × X ≥ K, with X = px × kSub
      std::int64_t k = e.bias - e.ny * (py - e.ay) + e.nx * e.ax;
      std::int64_t d = e.nx * kSub;
      if (d > 0)
        lo = std::max(lo, CeilDiv(k, d));
      else if (d < 0)
        hi = std::min(hi, FloorDiv(k, d));
      else if (k > 0)
        hi = lo - 1;
    }
    if (lo <= hi) shader.Row(y, static_cast<int>(lo), static_cast<int>(hi + 1));
  }
}

bool RasteriseRectangle(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1,
                        const ScreenVertex& v2, const ScreenVertex& v3) {
  const ScreenVertex* v[4] = {&v0, &v1, &v2, &v3};
  std::int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) {
    X[i] = RoundHalfAway(v[i]->x * kSub);
    Y[i] = RoundHalfAway(v[i]->y * kSub);
  }
  // Corners 0 and 3 opposite, 1 and 2 on one edge each with 0, either way round.
  bool rowsFirst = Y[0] == Y[1] && Y[2] == Y[3] && X[0] == X[2] && X[1] == X[3];
  bool columnsFirst = X[0] == X[1] && X[2] == X[3] && Y[0] == Y[2] && Y[1] == Y[3];
  if (!rowsFirst && !columnsFirst) return false;
  // The attributes must be one plane over the whole rectangle.
  auto flat = [](double a0, double a1, double a2, double a3) {
    double expected = a1 + a2 - a0;
    return std::fabs(expected - a3) <= 1e-9 * (1 + std::fabs(a3));
  };
  if (!flat(v0.s, v1.s, v2.s, v3.s) || !flat(v0.t, v1.t, v2.t, v3.t) || !flat(v0.r, v1.r, v2.r, v3.r) ||
      !flat(v0.g, v1.g, v2.g, v3.g) || !flat(v0.b, v1.b, v2.b, v3.b) || !flat(v0.a, v1.a, v2.a, v3.a))
    return false;
  std::int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return true;
  // The strip's two triangles share this winding.
  if ((rs.cull == D3DCULL_CCW && area < 0) || (rs.cull == D3DCULL_CW && area > 0)) return true;
  Setup st = MakeSetup(X, Y, area);
  Shader shader(rs, v0, v1, v2, st);
  // Pixel centres from the top and left edges up to, not on, the bottom and right ones.
  std::int64_t left = std::min(X[0], X[3]), right = std::max(X[0], X[3]);
  std::int64_t top = std::min(Y[0], Y[3]), bottom = std::max(Y[0], Y[3]);
  int x0 = static_cast<int>(std::max<std::int64_t>(CeilDiv(left, kSub), rs.clipX0));
  int x1 = static_cast<int>(std::min<std::int64_t>(CeilDiv(right, kSub), rs.clipX1));
  int y0 = static_cast<int>(std::max<std::int64_t>(CeilDiv(top, kSub), rs.clipY0));
  int y1 = static_cast<int>(std::min<std::int64_t>(CeilDiv(bottom, kSub), rs.clipY1));
  if (x0 >= x1 || y0 >= y1 || shader.TexelRows(y0, y1, x0, x1)) return true;
  for (int y = y0; y < y1; ++y) shader.Row(y, x0, x1);
  return true;
}

void RasteriseLine(const RasterState& rs, const ScreenVertex& v0, const ScreenVertex& v1) {
  double dx = v1.x - v0.x, dy = v1.y - v0.y;
  if (dx == 0 && dy == 0) return;
  Shader shader(rs);
  bool xMajor = std::fabs(dx) >= std::fabs(dy);
  double major0 = xMajor ? v0.x : v0.y, major1 = xMajor ? v1.x : v1.y;
  // Pixels whose centres lie from the first end up to, not including, the last.
  long first = std::lround(std::floor(major0 + 0.5)), last = std::lround(std::floor(major1 + 0.5));
  int step = last >= first ? 1 : -1;
  for (long m = first; m != last; m += step) {
    double f = (static_cast<double>(m) - major0) / (major1 - major0);
    double minor = xMajor ? v0.y + f * dy : v0.x + f * dx;
    long n = std::lround(std::floor(minor + 0.5));
    long x = xMajor ? m : n, y = xMajor ? n : m;
    if (x < rs.clipX0 || x >= rs.clipX1 || y < rs.clipY0 || y >= rs.clipY1) continue;
    float bgra[4] = {static_cast<float>(v0.b + f * (v1.b - v0.b)), static_cast<float>(v0.g + f * (v1.g - v0.g)),
                     static_cast<float>(v0.r + f * (v1.r - v0.r)), static_cast<float>(v0.a + f * (v1.a - v0.a))};
    shader.Pixel(static_cast<int>(x), static_cast<int>(y), v0.s + f * (v1.s - v0.s), v0.t + f * (v1.t - v0.t), bgra);
  }
}

void RasterisePoint(const RasterState& rs, const ScreenVertex& v) {
  long x = std::lround(std::floor(v.x + 0.5)), y = std::lround(std::floor(v.y + 0.5));
  if (x < rs.clipX0 || x >= rs.clipX1 || y < rs.clipY0 || y >= rs.clipY1) return;
  Shader shader(rs);
  float bgra[4] = {v.b, v.g, v.r, v.a};
  shader.Pixel(static_cast<int>(x), static_cast<int>(y), v.s, v.t, bgra);
}

void FillPixels(const PixelView& view, int x0, int y0, int x1, int y1, std::uint32_t raw) {
  if (x0 >= x1 || y0 >= y1) return;
  for (int y = y0; y < y1; ++y) {
    std::uint8_t* row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.pitch;
    if (BytesPerPixel(view.format) == 4) {
      auto* p = reinterpret_cast<std::uint32_t*>(row) + x0;
      std::fill(p, p + (x1 - x0), raw);
    } else {
      auto* p = reinterpret_cast<std::uint16_t*>(row) + x0;
      std::fill(p, p + (x1 - x0), static_cast<std::uint16_t>(raw));
    }
  }
}

}  // namespace directx
