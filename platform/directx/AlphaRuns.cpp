// The SSE2 source-alpha run writers: the kernels of AlphaKernels.h over
// 128-bit vectors, four 32-bit pixels or eight 16-bit ones at a time.
#include "platform/directx/AlphaRuns.h"

#ifdef __SSE2__
#include <emmintrin.h>

#include "platform/directx/AlphaKernels.h"

namespace directx {
namespace {

// The operation set that kernels::Writers is instantiated over for SSE2, a 128-bit vector per
// step. Each member is one intrinsic, or a short sequence of them, behind the name the kernels
// use, so that the same kernel code also builds over the 256-bit set.
struct Sse2 {
  using V = __m128i;
  // Four 32-bit pixels fill one 128-bit vector.
  static constexpr int kWords = 4;
  // Masks over the 16 bits of Mask(): 0x00FF keeps the bits of bytes 0 to 7 (words 0 and 1), and
  // 0xFF00 keeps those of bytes 8 to 15 (words 2 and 3).
  static constexpr unsigned kFirstMask = 0x00FF, kSecondMask = 0xFF00;
  static V Load(const void* p) { return _mm_loadu_si128(static_cast<const V*>(p)); }
  static void Store(void* p, V v) { _mm_storeu_si128(static_cast<V*>(p), v); }
  // (Word by word through memcpy: the words may lie in 16-bit planes.)
  static V LoadWords(const std::uint32_t* p, int n) {
    // Reads only the n words, with the lanes past them zero. For n = 3: last = {p[2], 0, 0, 0},
    // two = {p[0], p[1], 0, 0}, and unpacking their low halves gives {p[0], p[1], p[2], 0}.
    int word;
    __builtin_memcpy(&word, p + n - 1, 4);
    V last = _mm_cvtsi32_si128(word);
    if (n == 1) return last;
    // An 8-byte read of words 0 and 1, reached only for n of 2 or more.
    V two = _mm_loadl_epi64(reinterpret_cast<const V*>(p));
    return n == 2 ? two : _mm_unpacklo_epi64(two, last);
  }
  // Writes only the first n words of v for n of 1 to 3. Words 0 and 1 go in one 8-byte store, and
  // word 2 goes on its own.
  static void StoreWords(std::uint32_t* p, V v, int n) {
    if (n == 1) {
      int word = _mm_cvtsi128_si32(v);
      __builtin_memcpy(p, &word, 4);
      return;
    }
    _mm_storel_epi64(reinterpret_cast<V*>(p), v);
    if (n == 3) {
      // An 8-byte shift brings word 2 into lane 0, where it can be moved out as an int.
      int word = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
      __builtin_memcpy(p + 2, &word, 4);
    }
  }
  static V LoadHalves(const std::uint16_t* p, int n) { return kernels::LoadHalves128(p, n); }
  static void StoreHalves(std::uint16_t* p, V v, int n) { kernels::StoreHalves128(p, v, n); }
  static V Zero() { return _mm_setzero_si128(); }
  static V Set16(short x) { return _mm_set1_epi16(x); }
  static V Set32(int x) { return _mm_set1_epi32(x); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Xor(V a, V b) { return _mm_xor_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  template <int k> static V Srl16(V a) { return _mm_srli_epi16(a, k); }
  template <int k> static V Sll16(V a) { return _mm_slli_epi16(a, k); }
  static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
  // Unsigned 16-bit product, keeping the high 16 bits, that is (a × b) >> 16.
  static V Mulhi16(V a, V b) { return _mm_mulhi_epu16(a, b); }
  static V Eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
  static V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
  // Signed saturation of 16-bit lanes to bytes; PackUs16 saturates to unsigned bytes.
  static V Pack16(V a, V b) { return _mm_packs_epi16(a, b); }
  static V PackUs16(V a, V b) { return _mm_packus_epi16(a, b); }
  // One bit per byte from its top bit, 16 bits for a 128-bit vector.
  static unsigned Mask(V a) { return static_cast<unsigned>(_mm_movemask_epi8(a)); }
  static V UnpackLo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V UnpackLo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  // Each word's high 16 bits in both its halves.
  static V OddHalves(V a) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xF5), 0xF5); }
  // A 128-bit vector narrows its pixels in their own order, so nothing needs moving here, unlike
  // the 256-bit set's lane permute.
  static V Reorder(V a) { return a; }
};

}  // namespace

using W = kernels::Writers<Sse2>;

// X8R8G8B8 target. The two below take the 16-bit path, with true selecting R5G6B5 and false
// selecting X1R5G5B5.
void AlphaRows32Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write32(dst, pitch, src, n, rows);
}
void AlphaRows565Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write16<true>(dst, pitch, src, n, rows);
}
void AlphaRows1555Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write16<false>(dst, pitch, src, n, rows);
}

}  // namespace directx
#endif
