// The one keyboard layout as the input layer uses it: every key of the
// engine's key table, pressed alone, holds its own row (and the other side of
// its shift or control pair) and no other, through the virtual key to scan
// code and back translation that KeyHeld makes.
#include <gtest/gtest.h>

#include <set>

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

}  // namespace
