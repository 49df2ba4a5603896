// The X client against the windows of another client, which may destroy them
// at any moment: each call tells its caller the window has gone, and the
// process lives on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// After the test framework: X's macros (None, Bool) clash with its names.
#include "support/XClient.h"

namespace {

// Another client of the same server, as the program under test would be.
class Other {
 public:
  Other() : display_(XOpenDisplay(nullptr)) {}
  ~Other() {
    if (display_) XCloseDisplay(display_);
  }
  bool Ok() const { return display_ != nullptr; }

  Window Map(const char* title, int width, int height) {
    Window w = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 10, 10, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(display_, w, title);
    XMapWindow(display_, w);
    XSync(display_, False);
    return w;
  }
  void Destroy(Window w) {
    XDestroyWindow(display_, w);
    XSync(display_, False);
  }

 private:
  Display* display_;
};

TEST(XClientTest, CallsOnAWindowTellWhetherItIsStillThere) {
  XClient::Connection x;
  Other other;
  ASSERT_TRUE(x.Ok() && other.Ok()) << "needs an X server";
  for (bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "gone" : "there");
    const Window w = other.Map("looked at", 50, 40);
    // Mapped once the server has drawn it: look for it as a test would.
    ASSERT_EQ(x.WaitForWindow("looked at", 10000), w) << "waited 10 s for the window to be mapped";
    if (gone) other.Destroy(w);
    EXPECT_EQ(x.Capture(w).width, gone ? 0 : 50);
    EXPECT_EQ(x.MovePointer(w, 5, 5), !gone);
    EXPECT_EQ(x.SendDeleteWindow(w), !gone);
    if (!gone) other.Destroy(w);
  }
}

TEST(XClientTest, TheWalkPassesOverWindowsThatVanishWhileItLooks) {
  XClient::Connection x;
  Other target;
  ASSERT_TRUE(x.Ok() && target.Ok()) << "needs an X server";
  // Titled windows made and destroyed as fast as another client can, so that
  // many vanish between the walk's listing of the tree and its looking at them.
  std::atomic<bool> stop{false};
  std::thread churn([&stop] {
    Other other;
    while (other.Ok() && !stop) other.Destroy(other.Map("churn", 8, 8));
  });
  for (int i = 0; i < 300; ++i) EXPECT_EQ(x.WaitForWindow("not there", 0), 0u);
  const Window w = target.Map("wanted", 20, 20);
  EXPECT_EQ(x.WaitForWindow("wanted", 10000), w) << "waited 10 s for the window among the others";
  stop = true;
  churn.join();
}

}  // namespace
