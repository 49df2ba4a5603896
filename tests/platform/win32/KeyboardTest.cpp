// The one keyboard layout as the input layer uses it: every key of the
// engine's key table, pressed alone, holds its own row (and the other side of
// its shift or control pair) and no other, through the virtual key to scan
// code and back translation that KeyHeld makes. And a tap between two polls:
// seen once by each key asked, then up.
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

TEST_F(KeyboardTest, AHeldKeyReadsDownAtEveryPollAndUpOnceReleasedAndAsked) {
  PlatformTest::PressKey(VK_SPACE);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Down(VK_SPACE)) << "poll " << i;
  PlatformTest::PressKey(VK_SPACE);  // an auto-repeat is no new press
  EXPECT_TRUE(Down(VK_SPACE));
  PlatformTest::ReleaseKey(VK_SPACE);
  EXPECT_FALSE(Down(VK_SPACE)) << "its press was read already";
}

}  // namespace
