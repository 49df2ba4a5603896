// Writers of the source-alpha blend with vector instructions: rows runs of n
// ARGB texels into an X8R8G8B8, R5G6B5 or X1R5G5B5 target, each run pitch
// bytes below the last in the target, giving exactly the plain writer's
// pixels. The AVX2 ones exist where the build has them (TARN_AVX2_RUNS) and
// may run only where the processor has AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace directx {

// The source of rows of runs: ARGB words, and where the texture has them its
// alpha planes (Surface::AlphaPlanes), both at the first run's first texel.
// The planes hold each texel premultiplied, p = c × a + 128 for each colour
// channel c, and 255 − a, in 16-bit values: for a 32-bit target as two planes
// of pairs (p of blue and red, then p of green and 255 − a, a pair a texel),
// for a 16-bit one as four planes (p of blue, of green, of red, then 255 − a).
struct AlphaSource {
  const std::uint32_t* words;
  std::ptrdiff_t stride;        // words from one run's first to the next's
  const std::uint16_t* planes;  // null where there are none
  std::ptrdiff_t planeStride;   // values from one run's first to the next's
  std::ptrdiff_t gap;           // values from one plane to the next
};

#ifdef __SSE2__
void AlphaRows32Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
void AlphaRows565Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
void AlphaRows1555Sse2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
#endif

#ifdef TARN_AVX2_RUNS
void AlphaRows32Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
void AlphaRows565Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
void AlphaRows1555Avx2(void* dst, std::ptrdiff_t pitch, const AlphaSource& src, int n, int rows);
#endif

}  // namespace directx
