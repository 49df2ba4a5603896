// The source-alpha blend of a run of ARGB pixels into a 32-bit or 16-bit
// target, written once over a set of vector operations (SSE2 or AVX2: see
// AlphaRuns.cpp and AlphaRunsAvx2.cpp) and giving exactly the plain writers'
// pixels: each channel s × a + d × (255 − a), divided by 255 with rounding;
// clear source pixels leave the target as it was, unused bits included.
//
// Everything here has internal linkage: the copy compiled for AVX2 must never
// stand in for the baseline one at link time.
#pragma once

#include <cstddef>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace directx {
namespace {
namespace kernels {

// What the kernels ask of a vector type O:
//   V, kWords (32-bit words a vector); Load, Store; LoadWords / StoreWords and
//   LoadHalves / StoreHalves for the first n (fewer than a vector's) 32-bit
//   or 16-bit values, touching nothing past them (the rest of the vector is
//   0); Zero, Set16, Set32; And, Or, Xor, AndNot (~a & b); Srl16<k>,
//   Sll16<k>; Add16, Sub16, Mullo16, Mulhi16 (unsigned); Eq8, Eq16; Pack16
//   (signed saturation) and
//   PackUs16 (unsigned), of a then b within each 128-bit lane; Mask (the
//   bytes' top bits); UnpackLo8 / UnpackHi8 (within each 128-bit lane);
//   SpreadAlpha (each pixel's fourth 16-bit channel over all four); Reorder,
//   which puts 16-bit pixels in the order that words narrowed by Pack or
//   UnpackLo8 / UnpackHi8 across two vectors come in, and back (it is its own
//   inverse). kFirstMask / kSecondMask are Mask's bits from a Pack's first and
//   second operand, kAlphaBytes its bits of the 32-bit words' top bytes.

// x / 255 rounded, for x = s × a + d × (255 − a) + 128 in each 16-bit lane:
// (x × 257) >> 16, which is (x + (x >> 8)) >> 8 for every such x.
template <class O>
inline typename O::V Divide255(typename O::V x) {
  return O::Mulhi16(x, O::Set16(0x0101));
}

// ---- 32-bit targets ------------------------------------------------------------

// Two pixels' channels in 16-bit lanes: s × a + d × (255 − a) + 128 taken as
// (s − d) × a + (d × 256 + 128) − d, one multiply and exact in 16 bits since
// the true value fits; dh is d × 256 + 128.
template <class O>
inline typename O::V Lerp2(typename O::V s, typename O::V d, typename O::V dh) {
  typename O::V a = O::SpreadAlpha(s);
  return Divide255<O>(O::Sub16(O::Add16(O::Mullo16(O::Sub16(s, d), a), dh), d));
}

// A vector of source pixels over the target's; clear holds 0xFF in each byte
// that is 0 in s. The X byte becomes 0xFF where the source is not clear and is
// kept where it is (the blend of a clear pixel is the target's own value).
template <class O>
inline typename O::V Blend32(typename O::V s, typename O::V d, typename O::V clear) {
  using V = typename O::V;
  const V zero = O::Zero(), half = O::Set16(static_cast<short>(0x8080));
  V lo = Lerp2<O>(O::UnpackLo8(s, zero), O::UnpackLo8(d, zero), O::UnpackLo8(half, d));
  V hi = Lerp2<O>(O::UnpackHi8(s, zero), O::UnpackHi8(d, zero), O::UnpackHi8(half, d));
  return O::Or(O::PackUs16(lo, hi), O::AndNot(clear, O::Set32(static_cast<int>(0xFF000000u))));
}

template <class O>
struct Alpha32 {
  using Pixel = std::uint32_t;
  static constexpr int kPixels = O::kWords;
  // A whole vector, with the shortcuts of all clear and all opaque pixels.
  static void Group(const std::uint32_t* src, Pixel* dst) {
    using V = typename O::V;
    V s = O::Load(src);
    // Mask's bits of the alpha bytes: all 0, or all 255.
    V clear = O::Eq8(s, O::Zero());
    if ((O::Mask(clear) & O::kAlphaBytes) == O::kAlphaBytes) return;
    if ((O::Mask(O::Eq8(s, O::Set32(-1))) & O::kAlphaBytes) == O::kAlphaBytes) {
      O::Store(dst, s);  // its alpha, 255, is the X byte
      return;
    }
    O::Store(dst, Blend32<O>(s, O::Load(dst), clear));
  }
  static void Part(const std::uint32_t* src, Pixel* dst, int n) {
    typename O::V s = O::LoadWords(src, n);
    O::StoreWords(dst, Blend32<O>(s, O::LoadWords(dst, n), O::Eq8(s, O::Zero())), n);
  }
  // The last vector of a run, read before the run is written.
  struct Last {
    typename O::V s, d;
    Last(const std::uint32_t* src, const Pixel* dst) : s(O::Load(src)), d(O::Load(dst)) {}
    void Store(Pixel* dst) const { O::Store(dst, Blend32<O>(s, d, O::Eq8(s, O::Zero()))); }
  };
};

// ---- 16-bit targets ------------------------------------------------------------

// R5G6B5 (kGreen6) or X1R5G5B5.
template <bool kGreen6>
struct Layout16 {
  static constexpr int kRedShift = kGreen6 ? 11 : 10;
  static constexpr int kGreenBits = kGreen6 ? 6 : 5;
};

// The 8-bit channel of the field at bit kShift, kBits wide, of each 16-bit
// pixel, with its top bits repeated below it: for 5 bits (f × 33) >> 2, for 6
// bits (f × 65) >> 4, taken as the high half of the field times a constant.
template <class O, int kShift, int kBits>
inline typename O::V Widen(typename O::V p) {
  // A field at bit 0 is moved to the top of its lane, where the constant fits 16 bits.
  constexpr int kUp = kShift == 0 ? 16 - kBits : 0;
  constexpr int kAt = kShift + kUp;
  // f × 2^kAt × m >> 16 = f × 33 / 4, or f × 65 / 16
  constexpr int kMultiplier = kBits == 5 ? 33 << (14 - kAt) : 65 << (12 - kAt);
  static_assert(kMultiplier > 0 && kMultiplier < 32768, "the multiplier must fit a signed 16-bit lane");
  typename O::V f = kUp ? O::template Sll16<kUp>(p)
                        : O::And(p, O::Set16(static_cast<short>(((1 << kBits) - 1) << kShift)));
  return O::Mulhi16(f, O::Set16(static_cast<short>(kMultiplier)));
}

// 8-bit channels in 16-bit lanes back to the target's fields: their top bits.
template <class O, bool kGreen6>
inline typename O::V Narrow(typename O::V r, typename O::V g, typename O::V b) {
  using L = Layout16<kGreen6>;
  constexpr int kGreenTop = (0xFF << (8 - L::kGreenBits)) & 0xFF;
  typename O::V red = O::template Sll16<L::kRedShift - 3>(O::And(r, O::Set16(0xF8)));
  typename O::V green = O::template Sll16<5 - (8 - L::kGreenBits)>(O::And(g, O::Set16(kGreenTop)));
  return O::Or(O::Or(red, green), O::template Srl16<3>(b));
}

// s × a + d × (255 − a), rounded, in each 16-bit lane; na is 255 − a.
template <class O>
inline typename O::V Lerp(typename O::V s, typename O::V d, typename O::V a, typename O::V na) {
  return Divide255<O>(O::Add16(O::Add16(O::Mullo16(s, a), O::Mullo16(d, na)), O::Set16(0x80)));
}

// The source words of 2 × kWords pixels as one vector a channel (16-bit
// lanes, in Reorder's order).
template <class O>
struct Channels {
  typename O::V b, g, r, a;
  Channels(typename O::V s0, typename O::V s1) {
    using V = typename O::V;
    const V zero = O::Zero();
    // Bytes b g r a of eight pixels to eight b, g, r and a.
    V t0 = O::UnpackLo8(s0, s1), t1 = O::UnpackHi8(s0, s1);
    V u0 = O::UnpackLo8(t0, t1), u1 = O::UnpackHi8(t0, t1);
    V bg = O::UnpackLo8(u0, u1), ra = O::UnpackHi8(u0, u1);
    b = O::UnpackLo8(bg, zero);
    g = O::UnpackHi8(bg, zero);
    r = O::UnpackLo8(ra, zero);
    a = O::UnpackHi8(ra, zero);
  }
};

// Source channels over the target's pixels p (in Reorder's order).
template <class O, bool kGreen6>
inline typename O::V Blend16(const Channels<O>& c, typename O::V p) {
  using V = typename O::V;
  using L = Layout16<kGreen6>;
  V na = O::Xor(c.a, O::Set16(255));
  V rd = Widen<O, L::kRedShift, 5>(p), gd = Widen<O, 5, L::kGreenBits>(p), bd = Widen<O, 0, 5>(p);
  V out = Narrow<O, kGreen6>(Lerp<O>(c.r, rd, c.a, na), Lerp<O>(c.g, gd, c.a, na), Lerp<O>(c.b, bd, c.a, na));
  if constexpr (!kGreen6)  // the unused top bit is kept where the source is clear, else 0
    out = O::Or(out, O::And(p, O::And(O::Eq16(c.a, O::Zero()), O::Set16(static_cast<short>(0x8000)))));
  return out;
}

template <class O, bool kGreen6>
struct Alpha16 {
  using Pixel = std::uint16_t;
  static constexpr int kPixels = 2 * O::kWords;
  static void Group(const std::uint32_t* src, Pixel* dst) {
    using V = typename O::V;
    Channels<O> c(O::Load(src), O::Load(src + O::kWords));
    unsigned mask = O::Mask(O::Pack16(O::Eq16(c.a, O::Set16(255)), O::Eq16(c.a, O::Zero())));
    if ((mask & O::kSecondMask) == O::kSecondMask) return;  // all clear
    V out = (mask & O::kFirstMask) == O::kFirstMask ? Narrow<O, kGreen6>(c.r, c.g, c.b)  // all opaque
                                                    : Blend16<O, kGreen6>(c, O::Reorder(O::Load(dst)));
    O::Store(dst, O::Reorder(out));
  }
  static void Part(const std::uint32_t* src, Pixel* dst, int n) {
    using V = typename O::V;
    V s0 = n >= O::kWords ? O::Load(src) : O::LoadWords(src, n);
    V s1 = n > O::kWords ? O::LoadWords(src + O::kWords, n - O::kWords) : O::Zero();
    V out = Blend16<O, kGreen6>(Channels<O>(s0, s1), O::Reorder(O::LoadHalves(dst, n)));
    O::StoreHalves(dst, O::Reorder(out), n);
  }
  struct Last {
    typename O::V s0, s1, p;
    Last(const std::uint32_t* src, const Pixel* dst)
        : s0(O::Load(src)), s1(O::Load(src + O::kWords)), p(O::Load(dst)) {}
    void Store(Pixel* dst) const {
      O::Store(dst, O::Reorder(Blend16<O, kGreen6>(Channels<O>(s0, s1), O::Reorder(p))));
    }
  };
};

#ifdef __SSE2__
// The first n (1 to 7) 16-bit values at p, and back, in 128 bits.
inline __m128i LoadHalves128(const std::uint16_t* p, int n) {
  __m128i four = (n & 4) ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : _mm_setzero_si128();
  p += n & 4;
  __m128i rest = _mm_setzero_si128();
  if (n & 2) {
    int two;
    __builtin_memcpy(&two, p, 4);
    rest = _mm_cvtsi32_si128(two);
    if (n & 1) rest = _mm_insert_epi16(rest, p[2], 2);
  } else if (n & 1) {
    rest = _mm_cvtsi32_si128(p[0]);
  }
  return (n & 4) ? _mm_unpacklo_epi64(four, rest) : rest;
}

inline void StoreHalves128(std::uint16_t* p, __m128i v, int n) {
  if (n & 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    v = _mm_srli_si128(v, 8);
    p += 4;
  }
  if (n & 2) {
    int two = _mm_cvtsi128_si32(v);
    __builtin_memcpy(p, &two, 4);
    v = _mm_srli_si128(v, 4);
    p += 2;
  }
  if (n & 1) *p = static_cast<std::uint16_t>(_mm_cvtsi128_si32(v));
}
#endif

// rows runs of n pixels, each pitch bytes below the last in the target and
// stride words below it in the source. A run shorter than a vector goes
// through LoadWords / LoadHalves; a longer one is covered by whole vectors,
// the last of them ending at the run's end and overlapping the one before:
// its target pixels are read before any is written, so that the pixels both
// cover are blended from the same values and come out the same.
template <class K>
inline void Rows(void* dst, std::ptrdiff_t pitch, const std::uint32_t* src, std::ptrdiff_t stride, int n,
                 int rows) {
  using Pixel = typename K::Pixel;
  auto* row = static_cast<unsigned char*>(dst);
  for (int y = 0; y < rows; ++y, row += pitch, src += stride) {
    auto* d = reinterpret_cast<Pixel*>(row);
    if (n < K::kPixels) {
      K::Part(src, d, n);
      continue;
    }
    const int last = n - K::kPixels;
    typename K::Last end(src + last, d + last);
    int i = 0;
    for (; i <= last; i += K::kPixels) K::Group(src + i, d + i);
    if (i - K::kPixels < last) end.Store(d + last);
  }
}

}  // namespace kernels
}  // namespace
}  // namespace directx
