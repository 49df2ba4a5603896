// The AVX2 source-alpha run writers: the kernels of AlphaKernels.h over
// 256-bit vectors, eight 32-bit pixels or sixteen 16-bit ones at a time. This
// file alone is compiled for AVX2; the device calls it only on a processor
// that has it. It includes nothing whose out-of-line copies another file
// could share.
#include "platform/directx/AlphaRuns.h"

#ifdef TARN_AVX2_RUNS
#include <immintrin.h>

#include "platform/directx/AlphaKernels.h"

namespace directx {
namespace {

struct Avx2 {
  using V = __m256i;
  static constexpr int kWords = 8;
  static constexpr unsigned kFirstMask = 0x00FF00FFu, kSecondMask = 0xFF00FF00u;
  static V Load(const void* p) { return _mm256_loadu_si256(static_cast<const V*>(p)); }
  static void Store(void* p, V v) { _mm256_storeu_si256(static_cast<V*>(p), v); }
  static V FirstWords(int n) { return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)); }
  static V LoadWords(const std::uint32_t* p, int n) {
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), FirstWords(n));
  }
  static void StoreWords(std::uint32_t* p, V v, int n) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), FirstWords(n), v);
  }
  static V LoadHalves(const std::uint16_t* p, int n) {
    __m128i lo = n >= 8 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)) : kernels::LoadHalves128(p, n);
    __m128i hi = n > 8 ? kernels::LoadHalves128(p + 8, n - 8) : _mm_setzero_si128();
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
  }
  static void StoreHalves(std::uint16_t* p, V v, int n) {
    __m128i lo = _mm256_castsi256_si128(v);
    if (n < 8) {
      kernels::StoreHalves128(p, lo, n);
      return;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), lo);
    if (n > 8) kernels::StoreHalves128(p + 8, _mm256_extracti128_si256(v, 1), n - 8);
  }
  static V Zero() { return _mm256_setzero_si256(); }
  static V Set16(short x) { return _mm256_set1_epi16(x); }
  static V Set32(int x) { return _mm256_set1_epi32(x); }
  static V And(V a, V b) { return _mm256_and_si256(a, b); }
  static V Or(V a, V b) { return _mm256_or_si256(a, b); }
  static V Xor(V a, V b) { return _mm256_xor_si256(a, b); }
  static V AndNot(V a, V b) { return _mm256_andnot_si256(a, b); }
  template <int k> static V Srl16(V a) { return _mm256_srli_epi16(a, k); }
  template <int k> static V Sll16(V a) { return _mm256_slli_epi16(a, k); }
  static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
  static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
  static V Mulhi16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
  static V Eq8(V a, V b) { return _mm256_cmpeq_epi8(a, b); }
  static V Eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
  static V Pack16(V a, V b) { return _mm256_packs_epi16(a, b); }
  static V PackUs16(V a, V b) { return _mm256_packus_epi16(a, b); }
  static unsigned Mask(V a) { return static_cast<unsigned>(_mm256_movemask_epi8(a)); }
  static V UnpackLo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V UnpackHi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V UnpackLo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V UnpackHi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  // Each word's high 16 bits in both its halves.
  static V OddHalves(V a) { return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(a, 0xF5), 0xF5); }
  // Sixteen pixels 0-3, 4-7, 8-11, 12-15 to 0-3, 8-11, 4-7, 12-15: the order
  // in which two vectors of eight words narrow within their 128-bit lanes.
  static V Reorder(V a) { return _mm256_permute4x64_epi64(a, 0xD8); }
};

}  // namespace

using W = kernels::Writers<Avx2>;

void AlphaRows32Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write32(dst, pitch, src, n, rows);
}
void AlphaRows565Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write16<true>(dst, pitch, src, n, rows);
}
void AlphaRows1555Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows) {
  W::Write16<false>(dst, pitch, src, n, rows);
}

}  // namespace directx
#endif
