// Test controls of the imaging kit: failing the decoders' allocations. Used
// by tests only.
#pragma once

namespace PlatformTest {

// The decoders' next `succeed` allocations work and every later one fails,
// as when memory runs out; -1 (the default) never fails.
void FailKitAllocations(int succeed);

}  // namespace PlatformTest
