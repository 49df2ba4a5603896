// The source-alpha blend of rows of ARGB texels into a 32-bit or 16-bit
// target, written once over a set of vector operations (SSE2 or AVX2: see
// AlphaRuns.cpp and AlphaRunsAvx2.cpp) and giving exactly the plain writers'
// pixels: each channel (s × a + d × (255 − a)) / 255 rounded; clear source
// pixels leave the target as it was, unused bits included.
//
// A channel is worked out as (p + d × (255 − a)) / 255 with p = s × a + 128,
// which a texture's alpha planes (AlphaRuns.h) hold ready:
//   32-bit targets with planes: the pairs of channels of each target word
//     (blue and red, green and X) in its two 16-bit halves, beside the
//     texture's pairs, with no shuffling at all;
//   16-bit targets with planes: the target's pixels widened to one vector a
//     channel, beside the texture's planes;
//   without planes: the texels split into one vector a channel and
//     premultiplied as they come, the target's pixels likewise.
//
// Everything here has internal linkage: the copy compiled for AVX2 must never
// stand in for the baseline one at link time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/directx/AlphaRuns.h"
#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace directx {
namespace {
namespace kernels {

// What the kernels ask of a vector type O:
//   V, kWords (32-bit words a vector); Load, Store; LoadWords / StoreWords and
//   LoadHalves / StoreHalves for the first n (fewer than a vector's) 32-bit
//   or 16-bit values, touching nothing past them (the rest of the vector is
//   0); Zero, Set16, Set32; And, Or, Xor, AndNot (~a & b); Srl16<k>,
//   Sll16<k>; Add16, Mullo16, Mulhi16 (unsigned); Eq8, Eq16; Pack16 (signed
//   saturation) and PackUs16 (unsigned), of a then b within each 128-bit
//   lane; Mask (the bytes' top bits), with kFirstMask / kSecondMask its bits
//   from a Pack16's first and second operand; UnpackLo8 / UnpackHi8 and
//   UnpackLo16 / UnpackHi16 (within each 128-bit lane); OddHalves (each
//   word's high 16 bits in both its halves); Reorder, which puts 16-bit
//   pixels in the order that the channels of two vectors of words come in
//   (and back: it is its own inverse).

// The channels of 2 × kWords pixels of ARGB words, one vector each (16-bit
// lanes). With AVX2 the pixels come in the order 0-3, 8-11, 4-7, 12-15.
template <class O>
struct Channels {
  typename O::V b, g, r, a;
  Channels(typename O::V w0, typename O::V w1) {
    using V = typename O::V;
    const V zero = O::Zero();
    // Bytes b g r a of eight pixels to eight b, g, r and a.
    V t0 = O::UnpackLo8(w0, w1), t1 = O::UnpackHi8(w0, w1);
    V u0 = O::UnpackLo8(t0, t1), u1 = O::UnpackHi8(t0, t1);
    V bg = O::UnpackLo8(u0, u1), ra = O::UnpackHi8(u0, u1);
    b = O::UnpackLo8(bg, zero);
    g = O::UnpackHi8(bg, zero);
    r = O::UnpackLo8(ra, zero);
    a = O::UnpackHi8(ra, zero);
  }
};

// A group's source as the blend takes it: s × a + 128 for b, g and r, and
// 255 − a. Then each channel is (p + d × (255 − a)) / 255 rounded, the sum
// fitting 16 bits: (x × 257) >> 16 is (x + (x >> 8)) >> 8, which is x / 255
// rounded, for every x it can be.
template <class O>
struct Premultiplied {
  typename O::V b, g, r, na;
};

template <class O>
inline typename O::V Divide255(typename O::V x) {
  return O::Mulhi16(x, O::Set16(0x0101));
}

template <class O>
inline typename O::V Lerp(typename O::V p, typename O::V d, typename O::V na) {
  return Divide255<O>(O::Add16(O::Mullo16(d, na), p));
}

// Mask's bits for a group: the first operand's all opaque, the second's all clear.
template <class O>
inline unsigned Kinds(const Premultiplied<O>& p) {
  return O::Mask(O::Pack16(O::Eq16(p.na, O::Zero()), O::Eq16(p.na, O::Set16(255))));
}

// Runs of ARGB words: the channels are split and premultiplied as they come,
// in Channels' order.
template <class O>
struct Words {
  using V = typename O::V;
  static constexpr bool kChannelOrder = true;
  const std::uint32_t* words;
  std::ptrdiff_t stride;
  void NextRow() { words += stride; }
  const std::uint32_t* WordsAt(int i) const { return words + i; }
  static Premultiplied<O> Of(V w0, V w1) {
    Channels<O> c(w0, w1);
    const V half = O::Set16(0x80);
    return {O::Add16(O::Mullo16(c.b, c.a), half), O::Add16(O::Mullo16(c.g, c.a), half),
            O::Add16(O::Mullo16(c.r, c.a), half), O::Xor(c.a, O::Set16(255))};
  }
  Premultiplied<O> At(int i) const { return Of(O::Load(words + i), O::Load(words + i + O::kWords)); }
  // The first n pixels, fewer than a group; the rest read as clear.
  Premultiplied<O> First(int n) const {
    V w0 = n >= O::kWords ? O::Load(words) : O::LoadWords(words, n);
    V w1 = n > O::kWords ? O::LoadWords(words + O::kWords, n - O::kWords) : O::Zero();
    return Of(w0, w1);
  }
};

// Runs of a texture that has its planes laid out a channel a plane
// (AlphaRuns.h), read as they are, in the pixels' own order.
template <class O>
struct Planes {
  using V = typename O::V;
  static constexpr bool kChannelOrder = false;
  const std::uint32_t* words;
  std::ptrdiff_t stride;
  const std::uint16_t* planes;
  std::ptrdiff_t planeStride, gap;
  void NextRow() {
    words += stride;
    planes += planeStride;
  }
  const std::uint32_t* WordsAt(int i) const { return words + i; }
  Premultiplied<O> At(int i) const {
    const std::uint16_t* p = planes + i;
    return {O::Load(p), O::Load(p + gap), O::Load(p + 2 * gap), O::Load(p + 3 * gap)};
  }
  // The first n pixels; what lies past them is never stored.
  Premultiplied<O> First(int n) const {
    const std::uint16_t* p = planes;
    return {O::LoadHalves(p, n), O::LoadHalves(p + gap, n), O::LoadHalves(p + 2 * gap, n),
            O::LoadHalves(p + 3 * gap, n)};
  }
};

// ---- 32-bit targets ------------------------------------------------------------

// Texels without planes over 32-bit targets.
template <class O>
struct Alpha32 {
  using V = typename O::V;
  using Pixel = std::uint32_t;
  using Source = Words<O>;
  static constexpr int kPixels = 2 * O::kWords;

  // A source in Channels' order over two vectors of target words, back in
  // the target's order. The X byte becomes 0xFF where the source is not
  // clear and is kept where it is.
  static void Blend(const Premultiplied<O>& p, V d0, V d1, V* out0, V* out1) {
    Channels<O> d(d0, d1);
    V b = Lerp<O>(p.b, d.b, p.na), g = Lerp<O>(p.g, d.g, p.na), r = Lerp<O>(p.r, d.r, p.na);
    V x = O::Or(d.a, O::AndNot(O::Eq16(p.na, O::Set16(255)), O::Set16(255)));
    V bg = O::Or(b, O::template Sll16<8>(g)), rx = O::Or(r, O::template Sll16<8>(x));
    *out0 = O::UnpackLo16(bg, rx);
    *out1 = O::UnpackHi16(bg, rx);
  }

  // A group with the shortcuts of all clear and all opaque pixels.
  static void Group(const Source& src, int i, Pixel* dst) {
    Premultiplied<O> p = src.At(i);
    unsigned kinds = Kinds(p);
    if ((kinds & O::kSecondMask) == O::kSecondMask) return;
    V out0, out1;
    if ((kinds & O::kFirstMask) == O::kFirstMask) {
      // The source words, their alpha of 255 the X byte.
      out0 = O::Load(src.WordsAt(i));
      out1 = O::Load(src.WordsAt(i) + O::kWords);
    } else {
      Blend(p, O::Load(dst), O::Load(dst + O::kWords), &out0, &out1);
    }
    O::Store(dst, out0);
    O::Store(dst + O::kWords, out1);
  }

  // Runs shorter than a group.
  static constexpr int kShortest = kPixels;
  static void Part(const Source& src, Pixel* dst, int n) {
    V out0, out1;
    Premultiplied<O> p = src.First(n);
    if (n < O::kWords) {
      Blend(p, O::LoadWords(dst, n), O::Zero(), &out0, &out1);
      O::StoreWords(dst, out0, n);
      return;
    }
    int rest = n - O::kWords;
    Blend(p, O::Load(dst), rest ? O::LoadWords(dst + O::kWords, rest) : O::Zero(), &out0, &out1);
    O::Store(dst, out0);
    if (rest) O::StoreWords(dst + O::kWords, out1, rest);
  }

  // The target pixels of a run's last group, read before the run is written.
  struct Last {
    static constexpr int kPixels = Alpha32::kPixels;
    V d0, d1;
    explicit Last(const Pixel* dst) : d0(O::Load(dst)), d1(O::Load(dst + O::kWords)) {}
  };
  static void Finish(const Source& src, int, int n, Pixel* dst, const Last& last) {
    V out0, out1;
    Blend(src.At(n - kPixels), last.d0, last.d1, &out0, &out1);
    O::Store(dst + n - kPixels, out0);
    O::Store(dst + n - kPixels + O::kWords, out1);
  }
};

// A texture's planes of pairs (AlphaRuns.h) over 32-bit targets.
template <class O>
struct Alpha32Pairs {
  using V = typename O::V;
  using Pixel = std::uint32_t;
  static constexpr int kPixels = 2 * O::kWords;
  struct Source {
    const std::uint32_t* words;
    std::ptrdiff_t stride;
    const std::uint16_t* planes;
    std::ptrdiff_t planeStride, gap;
    void NextRow() {
      words += stride;
      planes += planeStride;
    }
    const std::uint32_t* Pairs(int k) const { return reinterpret_cast<const std::uint32_t*>(planes + k * gap); }
  };

  // A vector of target words; na is the source's 255 − a in both halves of
  // each word, clear where that is 255. The X byte becomes 0xFF where the
  // source is not clear and is kept where it is: there the pair beside it is
  // 255 and 255, and (X × 255 + 255) × 257 >> 16 is X.
  static V Blend(V rb, V gn, V na, V clear, V d) {
    V b_r = Lerp<O>(rb, O::And(d, O::Set32(0x00FF00FF)), na);
    V g_x = Lerp<O>(gn, O::template Srl16<8>(d), na);
    return O::Or(O::Or(b_r, O::template Sll16<8>(g_x)), O::AndNot(clear, O::Set32(static_cast<int>(0xFF000000u))));
  }
  static V Spread(V gn) { return O::OddHalves(gn); }

  static void Group(const Source& src, int i, Pixel* dst) {
    const std::uint32_t *rb = src.Pairs(0) + i, *gn = src.Pairs(1) + i;
    V gn0 = O::Load(gn), gn1 = O::Load(gn + O::kWords);
    V na0 = Spread(gn0), na1 = Spread(gn1);
    V full = O::Set16(255), clear0 = O::Eq16(na0, full), clear1 = O::Eq16(na1, full);
    const unsigned all = O::kFirstMask | O::kSecondMask;
    if (O::Mask(O::Pack16(clear0, clear1)) == all) return;
    // 255 − a, 0 to 255, narrowed to bytes: all 0 where all are opaque.
    if (O::Mask(O::Eq8(O::PackUs16(na0, na1), O::Zero())) == all) {
      // The source words, their alpha of 255 the X byte.
      O::Store(dst, O::Load(src.words + i));
      O::Store(dst + O::kWords, O::Load(src.words + i + O::kWords));
      return;
    }
    O::Store(dst, Blend(O::Load(rb), gn0, na0, clear0, O::Load(dst)));
    O::Store(dst + O::kWords, Blend(O::Load(rb + O::kWords), gn1, na1, clear1, O::Load(dst + O::kWords)));
  }

  // A vector of n pixels (n of them read, the rest never stored).
  static V BlendFirst(const std::uint32_t* rb, const std::uint32_t* gn, const Pixel* dst, int n) {
    V g = O::LoadWords(gn, n), na = Spread(g);
    return Blend(O::LoadWords(rb, n), g, na, O::Eq16(na, O::Set16(255)), O::LoadWords(dst, n));
  }
  static V BlendWhole(const std::uint32_t* rb, const std::uint32_t* gn, V d) {
    V g = O::Load(gn), na = Spread(g);
    return Blend(O::Load(rb), g, na, O::Eq16(na, O::Set16(255)), d);
  }

  // Runs shorter than a vector.
  static constexpr int kShortest = O::kWords;
  static void Part(const Source& src, Pixel* dst, int n) {
    O::StoreWords(dst, BlendFirst(src.Pairs(0), src.Pairs(1), dst, n), n);
  }

  // The run's last vector of target words, read before the run is written;
  // the pixels between the last group and it take one vector more where
  // they need it. (Each vector stands alone here: no group of two to fill.)
  struct Last {
    static constexpr int kPixels = O::kWords;
    V d;
    explicit Last(const Pixel* dst) : d(O::Load(dst)) {}
  };
  static void Finish(const Source& src, int i, int n, Pixel* dst, const Last& last) {
    if (n - i > O::kWords) O::Store(dst + i, BlendWhole(src.Pairs(0) + i, src.Pairs(1) + i, O::Load(dst + i)));
    int at = n - O::kWords;
    O::Store(dst + at, BlendWhole(src.Pairs(0) + at, src.Pairs(1) + at, last.d));
  }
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

// Texels, with or without planes (S: Planes or Words), over 16-bit targets.
template <class O, bool kGreen6, class S>
struct Alpha16 {
  using V = typename O::V;
  using Pixel = std::uint16_t;
  using Source = S;
  static constexpr int kPixels = 2 * O::kWords;

  // Target pixels to the source's order, and back.
  static V InSourceOrder(V p) {
    if constexpr (S::kChannelOrder)
      return O::Reorder(p);
    else
      return p;
  }

  // A source over target pixels in its order.
  static V Blend(const Premultiplied<O>& s, V p) {
    using L = Layout16<kGreen6>;
    V rd = Widen<O, L::kRedShift, 5>(p), gd = Widen<O, 5, L::kGreenBits>(p), bd = Widen<O, 0, 5>(p);
    V out = Narrow<O, kGreen6>(Lerp<O>(s.r, rd, s.na), Lerp<O>(s.g, gd, s.na), Lerp<O>(s.b, bd, s.na));
    if constexpr (!kGreen6)  // the unused top bit is kept where the source is clear, else 0
      out = O::Or(out, O::And(p, O::And(O::Eq16(s.na, O::Set16(255)), O::Set16(static_cast<short>(0x8000)))));
    return out;
  }

  static void Group(const S& src, int i, Pixel* dst) {
    Premultiplied<O> s = src.At(i);
    unsigned kinds = Kinds(s);
    if ((kinds & O::kSecondMask) == O::kSecondMask) return;  // all clear
    V out = (kinds & O::kFirstMask) == O::kFirstMask  // all opaque: the source's own channels
                ? Narrow<O, kGreen6>(Divide255<O>(s.r), Divide255<O>(s.g), Divide255<O>(s.b))
                : Blend(s, InSourceOrder(O::Load(dst)));
    O::Store(dst, InSourceOrder(out));
  }

  static void Part(const S& src, Pixel* dst, int n) {
    O::StoreHalves(dst, InSourceOrder(Blend(src.First(n), InSourceOrder(O::LoadHalves(dst, n)))), n);
  }

  static constexpr int kShortest = kPixels;
  // The target pixels of a run's last group, read before the run is written.
  struct Last {
    static constexpr int kPixels = Alpha16::kPixels;
    V p;
    explicit Last(const Pixel* dst) : p(O::Load(dst)) {}
  };
  static void Finish(const S& src, int, int n, Pixel* dst, const Last& last) {
    O::Store(dst + n - kPixels, InSourceOrder(Blend(src.At(n - kPixels), InSourceOrder(last.p))));
  }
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

// rows runs of n pixels, each pitch bytes below the last in the target, by a
// kernel K. A run shorter than K takes goes through LoadWords / LoadHalves; a
// longer one is covered by whole groups and then whole vectors, the last of
// them ending at the run's end and overlapping the one before: its target
// pixels are read before any is written, so that the pixels both cover are
// blended from the same values and come out the same.
template <class K>
__attribute__((always_inline)) inline void Rows(void* dst, std::ptrdiff_t pitch, typename K::Source src, int n,
                                                int rows) {
  using Pixel = typename K::Pixel;
  auto* row = static_cast<unsigned char*>(dst);
  const int bytes = n * static_cast<int>(sizeof(Pixel));
  constexpr int kPrefetched = 512;
  for (int y = 0; y < rows; ++y, row += pitch, src.NextRow()) {
    auto* d = reinterpret_cast<Pixel*>(row);
    // The next row's target: short runs far apart are out of the reach of
    // the processor's own prefetching.
    if (y + 1 < rows && bytes <= kPrefetched)
      for (int k = 0; k < bytes + 63; k += 64) _mm_prefetch(reinterpret_cast<const char*>(row + pitch + k), _MM_HINT_T0);
    if (n < K::kShortest) {
      K::Part(src, d, n);
      continue;
    }
    typename K::Last end(d + n - K::Last::kPixels);
    int i = 0;
    for (; i + K::kPixels <= n; i += K::kPixels) K::Group(src, i, d + i);
    if (i < n) K::Finish(src, i, n, d, end);
  }
}

// The writers of AlphaRuns.h for one vector type O.
template <class O>
struct Writers {
  static void Write32(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
    if (src.planes)
      Rows<Alpha32Pairs<O>>(dst, pitch, typename Alpha32Pairs<O>::Source{src.words, src.stride, src.planes,
                                                                           src.planeStride, src.gap},
                            n, rows);
    else
      Rows<Alpha32<O>>(dst, pitch, Words<O>{src.words, src.stride}, n, rows);
  }
  template <bool kGreen6>
  static void Write16(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
    if (src.planes)
      Rows<Alpha16<O, kGreen6, Planes<O>>>(
          dst, pitch, Planes<O>{src.words, src.stride, src.planes, src.planeStride, src.gap}, n, rows);
    else
      Rows<Alpha16<O, kGreen6, Words<O>>>(dst, pitch, Words<O>{src.words, src.stride}, n, rows);
  }
};

}  // namespace kernels
}  // namespace
}  // namespace directx
