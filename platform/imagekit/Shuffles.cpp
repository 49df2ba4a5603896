// Decoded rows of R, G, B or R, G, B, A into the picture's B, G, R, A, with
// the widest byte shuffles the processor has.
#include <immintrin.h>

#include <algorithm>
#include <atomic>

#include "platform/imagekit/Codecs.h"
#include "platform/imagekit/Testing.h"

namespace imagekit {
namespace {

using PlatformTest::KitShuffles;

std::atomic<KitShuffles> Limit{KitShuffles::Avx2};

KitShuffles Widest() {
  static const KitShuffles widest = __builtin_cpu_supports("avx2")    ? KitShuffles::Avx2
                                    : __builtin_cpu_supports("ssse3") ? KitShuffles::Ssse3
                                                                      : KitShuffles::Plain;
  return widest;
}

// The narrower of the two (the enumeration runs widest first).
KitShuffles Active() { return std::max(Limit.load(std::memory_order_relaxed), Widest()); }

void WidenPlain(const std::uint8_t* from, std::uint8_t* to, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t x = first; x < end; ++x) {
    to[x * 4] = from[x * 3 + 2];
    to[x * 4 + 1] = from[x * 3 + 1];
    to[x * 4 + 2] = from[x * 3];
    to[x * 4 + 3] = 0xFF;
  }
}

void SwapPlain(const std::uint8_t* from, std::uint8_t* to, std::uint32_t first, std::uint32_t end) {
  for (std::uint32_t x = first; x < end; ++x) {
    to[x * 4] = from[x * 4 + 2];
    to[x * 4 + 1] = from[x * 4 + 1];
    to[x * 4 + 2] = from[x * 4];
    to[x * 4 + 3] = from[x * 4 + 3];
  }
}

// Four pixels from 16 bytes: the first 12 of them, or with `last` the last 12.
__attribute__((target("ssse3"))) inline void WidenFour(const std::uint8_t* from, std::uint8_t* to, bool last) {
  const __m128i order = last ? _mm_setr_epi8(6, 5, 4, -1, 9, 8, 7, -1, 12, 11, 10, -1, 15, 14, 13, -1)
                              : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_or_si128(_mm_shuffle_epi8(rgb, order), _mm_set1_epi32(int(0xFF000000u))));
}

// Pixels from x on, x below width. Every load stays within the row's
// 3 x width bytes: a block of four reads 16, so the last four come from the
// row's last 16 bytes, and the one pixel that can be left before them goes
// plainly.
__attribute__((target("ssse3"))) inline void WidenFrom(const std::uint8_t* from, std::uint8_t* to, std::uint32_t x,
                                                      std::uint32_t width) {
  if (width < 6) return WidenPlain(from, to, x, width);
  for (; x + 6 <= width; x += 4) WidenFour(from + std::size_t(x) * 3, to + std::size_t(x) * 4, false);
  WidenPlain(from, to, x, width - 4);
  WidenFour(from + std::size_t(width) * 3 - 16, to + std::size_t(width - 4) * 4, true);
}

__attribute__((target("ssse3"))) void WidenSsse3(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  WidenFrom(from, to, 0, width);
}

__attribute__((target("avx2"))) void WidenAvx2(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1,  //
                                         2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
  std::uint32_t x = 0;
  // Eight pixels a step from two loads of 16 bytes, 12 apart.
  for (; x + 10 <= width; x += 8) {
    const std::uint8_t* at = from + std::size_t(x) * 3;
    const __m256i rgb = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + std::size_t(x) * 4),
                        _mm256_or_si256(_mm256_shuffle_epi8(rgb, order), opaque));
  }
  // Inlined, so encoded like the rest of this function: a call into code of
  // the older encoding costs more than its few pixels.
  WidenFrom(from, to, x, width);
}

__attribute__((target("ssse3"))) inline void SwapFour(const std::uint8_t* from, std::uint8_t* to) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                   _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), order));
}

__attribute__((target("ssse3"))) inline void SwapFrom(const std::uint8_t* from, std::uint8_t* to, std::uint32_t x,
                                                     std::uint32_t width) {
  if (width < 4) return SwapPlain(from, to, x, width);
  for (; x + 4 <= width; x += 4) SwapFour(from + std::size_t(x) * 4, to + std::size_t(x) * 4);
  // The last four once more, over some already done.
  if (x < width) SwapFour(from + std::size_t(width - 4) * 4, to + std::size_t(width - 4) * 4);
}

__attribute__((target("ssse3"))) void SwapSsse3(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  SwapFrom(from, to, 0, width);
}

__attribute__((target("avx2"))) void SwapAvx2(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  std::uint32_t x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i rgba = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + std::size_t(x) * 4));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + std::size_t(x) * 4), _mm256_shuffle_epi8(rgba, order));
  }
  SwapFrom(from, to, x, width);
}

}  // namespace

void RgbToBgra(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  switch (Active()) {
    case KitShuffles::Avx2: return WidenAvx2(from, to, width);
    case KitShuffles::Ssse3: return WidenSsse3(from, to, width);
    case KitShuffles::Plain: return WidenPlain(from, to, 0, width);
  }
}

void RgbaToBgra(const std::uint8_t* from, std::uint8_t* to, std::uint32_t width) {
  switch (Active()) {
    case KitShuffles::Avx2: return SwapAvx2(from, to, width);
    case KitShuffles::Ssse3: return SwapSsse3(from, to, width);
    case KitShuffles::Plain: return SwapPlain(from, to, 0, width);
  }
}

}  // namespace imagekit

PlatformTest::KitShuffles PlatformTest::LimitKitShuffles(KitShuffles widest) {
  imagekit::Limit = widest;
  return imagekit::Active();
}

std::vector<PlatformTest::KitShuffles> PlatformTest::AvailableKitShuffles() {
  std::vector<KitShuffles> available;
  for (KitShuffles s : {KitShuffles::Avx2, KitShuffles::Ssse3, KitShuffles::Plain})
    if (s >= imagekit::Widest()) available.push_back(s);
  return available;
}

const char* PlatformTest::KitShufflesName(KitShuffles shuffles) {
  switch (shuffles) {
    case KitShuffles::Avx2: return "Avx2";
    case KitShuffles::Ssse3: return "Ssse3";
    case KitShuffles::Plain: return "Plain";
  }
  return "";
}
