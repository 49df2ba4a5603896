// The SSE2 source-alpha run writers: the kernels of AlphaKernels.h over
// 128-bit vectors, four 32-bit pixels or eight 16-bit ones at a time.
#include "platform/directx/AlphaRuns.h"

#ifdef __SSE2__
#include <emmintrin.h>

#include "platform/directx/AlphaKernels.h"

namespace directx {
namespace {

struct Sse2 {
  using V = __m128i;
  static constexpr int kWords = 4;
  static constexpr unsigned kFirstMask = 0x00FF, kSecondMask = 0xFF00;
  static V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
  static void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
  static V LoadWords(const std::uint32_t* p, int n) {
    V last = _mm_cvtsi32_si128(static_cast<int>(p[n - 1]));
    if (n == 1) return last;
    V two = _mm_loadl_epi64(reinterpret_cast<const V*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, last);
  }
  static void StoreWords(std::uint32_t* p, V v, int n) {
    if (n == 1) {
      p[0] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
      return;
    }
    _mm_storel_epi64(reinterpret_cast<V*>(p), v);
    if (n == 3) p[2] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(v, 8)));
  }
  static V LoadHalves(const std::uint16_t* p, int n) { return kernels::LoadHalves128(p, n); }
  static void StoreHalves(std::uint16_t* p, V v, int n) { kernels::StoreHalves128(p, v, n); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Set16(short x) { return _mm_set1_epi16(x); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  template <int k> static V Srl16(V a) { return _mm_srli_epi16(a, k); }
  template <int k> static V Sll16(V a) { return _mm_slli_epi16(a, k); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  static V Mulhi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  static V Pack16(V a, V b) { return _mm_packs_epi16(a, b); }
  static unsigned Mask(V a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V Reorder(V a) { return a; }
};

}  // namespace

using W = kernels::Writers<Sse2>;

void AlphaRows32Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write<W::A32>(dst, pitch, src, n, rows);
}
void AlphaRows565Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write<W::A565>(dst, pitch, src, n, rows);
}
void AlphaRows1555Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write<W::A1555>(dst, pitch, src, n, rows);
}

}  // namespace directx
#endif
