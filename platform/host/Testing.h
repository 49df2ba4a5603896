// Test controls of the host. Used by tests only.
#pragma once

namespace PlatformTest {

// Stops SDL's video, with any real window left, so that the next window that
// needs a display tries again under the environment as it is then.
void ForgetHostVideo();

}  // namespace PlatformTest
