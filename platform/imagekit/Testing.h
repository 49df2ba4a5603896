// Test controls of the imaging kit: failing the decoders' allocations and
// choosing the byte shuffles of the PNG decoder. Used by tests only.
#pragma once

#include <vector>

namespace PlatformTest {

// The decoders' next `succeed` allocations work and every later one fails,
// as when memory runs out; -1 (the default) never fails.
void FailKitAllocations(int succeed);

// Byte shuffles that turn decoded rows into the kit's B, G, R, A, widest
// first. The PNG decoder takes the widest this processor has; a test can
// hold it to a narrower one.
enum class KitShuffles { Avx2, Ssse3, Plain };
// Uses `widest` or the widest below it that the processor has; returns the
// shuffles now in use.
KitShuffles LimitKitShuffles(KitShuffles widest);
// The shuffles this processor has, widest first; Plain always.
std::vector<KitShuffles> AvailableKitShuffles();
const char* KitShufflesName(KitShuffles shuffles);

}  // namespace PlatformTest
