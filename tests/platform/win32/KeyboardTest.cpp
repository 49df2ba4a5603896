// The one keyboard layout as the input layer uses it: every key of the
// engine's key table, pressed alone, holds its own row (and the other side of
// its shift or control pair) and no other, through the virtual key to scan
// code and back translation that KeyHeld makes. And a tap between two polls:
// seen once by each key asked, then up, and only until the program's frame
// ends with its message take (or the frame after, for a key read already).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/Input.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"

namespace {

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTest::ResetSystem();
    PlatformTest::UseHeadlessWindows(true);
    testsupport::RegisterPlainClass("KeyboardTest");
    HWND window = CreateWindowExA(0, "KeyboardTest", "Keys", WS_VISIBLE | WS_CAPTION, 0, 0, 100, 100, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    InitInput(window);
  }
  void TearDown() override {
    InputWindow = nullptr;
    KeyboardLayout = nullptr;
    PlatformTest::ResetSystem();
  }
};

// The rows a key of a side-specific pair also holds.
std::set<int> HeldWith(int key) {
  switch (key) {
    case KeyLeftShift:
    case KeyRightShift: return {KeyLeftShift, KeyRightShift};
    case KeyLeftControl:
    case KeyRightControl: return {KeyLeftControl, KeyRightControl};
    default: return {key};
  }
}

TEST_F(KeyboardTest, EveryKeyOfTheTableHoldsItsOwnRowAndNoOther) {
  for (int key = 0; key < KeyNone; ++key) {
    const int virtualKey = KeyTable[key].virtualKey;
    SCOPED_TRACE(::testing::Message() << "row " << key << ", virtual key " << virtualKey);
    const UINT scan = MapVirtualKeyExA(static_cast<UINT>(virtualKey), MAPVK_VK_TO_VSC, KeyboardLayout);
    EXPECT_NE(scan, 0u) << "the layout has the key";
    PlatformTest::PressKey(virtualKey);
    std::set<int> held;
    for (int row = 0; row < KeyTableRows; ++row)
      if (KeyHeld(row)) held.insert(row);
    EXPECT_EQ(held, HeldWith(key));
    PlatformTest::ReleaseKey(virtualKey);
    EXPECT_FALSE(KeyHeld(key)) << "released";
  }
}

bool Down(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

// A press and its release that both come between two polls, as the host takes
// them in together once a frame.
void Tap(int virtualKey) {
  const bool button = virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON;
  if (button) {
    PlatformTest::PressButton(virtualKey);
    PlatformTest::ReleaseButton(virtualKey);
  } else {
    PlatformTest::PressKey(virtualKey);
    PlatformTest::ReleaseKey(virtualKey);
  }
}

TEST_F(KeyboardTest, ATapBetweenTwoPollsReadsDownOnceForEachKeyAskedThenUp) {
  struct Case {
    const char* name;
    int tapped;
    std::vector<int> asked;  // each reads down at its first poll, up at its second
  } cases[] = {
      {"a letter", 'A', {'A'}},
      {"ESC", VK_ESCAPE, {VK_ESCAPE}},
      {"the left button", VK_LBUTTON, {VK_LBUTTON}},
      {"the right button", VK_RBUTTON, {VK_RBUTTON}},
      {"the middle button", VK_MBUTTON, {VK_MBUTTON}},
      {"a side key, asked by itself and by its pair's name", VK_RSHIFT, {VK_SHIFT, VK_RSHIFT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tap(c.tapped);
    EXPECT_FALSE(Down('Z')) << "another key stays up";
    for (int key : c.asked) EXPECT_TRUE(Down(key)) << "the first poll of " << key << " after the tap";
    for (int key : c.asked) EXPECT_FALSE(Down(key)) << "the second poll of " << key;
  }
}

TEST_F(KeyboardTest, TheEnginesPollsSeeATapOnce) {
  Tap(VK_ESCAPE);
  EXPECT_TRUE(KeyHeld(KeyEscape));
  EXPECT_FALSE(KeyHeld(KeyEscape));
  Tap(VK_LBUTTON);
  EXPECT_TRUE(LeftButtonDown());
  EXPECT_FALSE(LeftButtonDown());
  // Tapped while the program polls another key: the press and release come in
  // together inside one poll.
  PlatformTest::AfterKeyPolls(1, [] { Tap(VK_SPACE); });
  EXPECT_FALSE(KeyHeld(KeyEscape));
  EXPECT_TRUE(KeyHeld(KeySpace));
  AwaitKeyRelease(KeySpace);
  EXPECT_FALSE(KeyHeld(KeySpace));
}

// A program's frames: polls of keys, with a message take at the end of each.
struct FrameStep {
  enum Kind {
    Poll,        // GetAsyncKeyState of the key asked, which must read as `down`
    PollOther,   // GetAsyncKeyState of the other key asked, likewise
    Tap,         // the key pressed and released
    Take,        // PeekMessageA removing: the frame ends
    Look,        // PeekMessageA with PM_NOREMOVE: a look ends no frame
    TapInAWait,  // a GetMessageA that waits, and the tap comes while it does
  } kind;
  bool down = false;
};

TEST_F(KeyboardTest, ATapCountsUntilTheProgramNextTakesItsMessagesOrForAKeyAlreadyReadThroughTheFrameAfter) {
  using S = FrameStep;
  const S Press{S::Tap}, Take{S::Take}, Look{S::Look}, Wait{S::TapInAWait};
  const S Held{S::Poll, true}, Up{S::Poll, false}, OtherUp{S::PollOther, false};
  struct Case {
    const char* name;
    std::vector<S> steps;
  } cases[] = {
      {"read in the frame it came in", {Press, Held, Up}},
      {"a frame that did not read the key ends", {Press, Take, Up}},
      {"the key read already in that frame: read in the next", {Up, Press, Take, Held, Up}},
      {"read already, but the next frame does not read it either", {Up, Press, Take, Take, Up}},
      {"read in its frame, not again in the next", {Up, Press, Held, Take, Up}},
      {"each name of a pair keeps its own frames", {Up, Press, Take, OtherUp, Held}},
      {"a look at the queue ends no frame", {Press, Look, Look, Held}},
      {"what comes in while a GetMessageA waits belongs to the next frame", {Wait, Held, Up}},
      {"which ends too", {Wait, Take, Up}},
  };
  const struct Key {
    const char* name;
    int tapped, asked, other;  // `other` is asked as well, by the pair's other name
  } keys[] = {
      {"ESC", VK_ESCAPE, VK_ESCAPE, 0},
      {"the left button", VK_LBUTTON, VK_LBUTTON, 0},
      {"the right button", VK_RBUTTON, VK_RBUTTON, 0},
      {"the middle button", VK_MBUTTON, VK_MBUTTON, 0},
      {"a side key, asked by its pair's name and by itself", VK_RSHIFT, VK_SHIFT, VK_RSHIFT},
  };
  for (const Key& key : keys)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(key.name) + ": " + c.name);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const S& step = c.steps[i];
        switch (step.kind) {
          case S::Poll: EXPECT_EQ(Down(key.asked), step.down) << "step " << i; break;
          case S::PollOther:
            if (key.other) {
              EXPECT_EQ(Down(key.other), step.down) << "step " << i;
            }
            break;
          case S::Tap: Tap(key.tapped); break;
          case S::Take: PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); break;
          case S::Look: PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); break;
          case S::TapInAWait: {
            const int waits = PlatformTest::Waits();
            PlatformTest::AtNextWait([&key] { Tap(key.tapped); });
            EXPECT_GT(GetMessageA(&msg, nullptr, 0, 0), 0);
            EXPECT_EQ(PlatformTest::Waits(), waits + 1) << "it waited";
            break;
          }
        }
      }
    }
}

TEST_F(KeyboardTest, AHeldKeyReadsDownAtEveryPollAndUpOnceReleasedAndAsked) {
  PlatformTest::PressKey(VK_SPACE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Down(VK_SPACE)) << "poll " << i;
  PlatformTest::PressKey(VK_SPACE);  // an auto-repeat is no new press
  EXPECT_TRUE(Down(VK_SPACE));
  PlatformTest::ReleaseKey(VK_SPACE);
  EXPECT_FALSE(Down(VK_SPACE)) << "its press was read already";
}

}  // namespace
