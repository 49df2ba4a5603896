// The input layer over headless windows: the key table and its lookups on NT
// and older systems, polled keys, mouse and button, the wait for a key
// release, and the event record of each kind of message.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/Factories.h"
#include "engine/Input.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  // The system is reset and windows are made headless before the window is created; the key table
  // is saved because InitInput rewrites rows on older systems.
  void SetUp() override {
    PlatformTest::ResetSystem();
    PlatformTest::UseHeadlessWindows(true);
    std::memcpy(savedTable, KeyTable, sizeof savedTable);
    testsupport::RegisterPlainClass("InputTest");
    // The window is placed at (100, 80); the mouse tests show that its client area starts at (103,
    // 103).
    window = CreateWindowExA(0, "InputTest", "Input", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 80, 646, 503,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // Messages from creating the window are dispatched here, so that Next sees only the messages a
    // test causes.
    Drain();
  }
  void TearDown() override {
    // The table and the input globals are restored, so that no test sees state left by another.
    std::memcpy(KeyTable, savedTable, sizeof savedTable);
    InputWindow = nullptr;
    KeyboardLayout = nullptr;
    WheelDelta = 0;
    PlatformTest::ResetSystem();
  }
  void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // The next queued message other than painting.
  MSG Next() {
    MSG msg{};
    // Paint messages are dispatched and skipped; if the queue runs dry, the test fails and a
    // zeroed message is returned.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message != WM_PAINT) return msg;
      DispatchMessageA(&msg);
    }
    ADD_FAILURE() << "no message";
    return msg;
  }

  HWND window = nullptr;
  TarnKeyRow savedTable[KeyTableRows];
};

TEST_F(InputTest, RowIIsKeyIAndTheLastRowIsNoKey) {
  // Row i holds key i, so a key value can index the table directly.
  for (int i = 0; i < KeyTableRows; ++i) EXPECT_EQ(KeyTable[i].engineKey, i) << "row " << i;
  EXPECT_EQ(KeyNone, 93) << "the value event records carry for no key";
  // The no-key row uses a virtual key above 255, so no lookup of a real key lands on it.
  EXPECT_GT(KeyTable[KeyNone].virtualKey, 255) << "no real key sends the last row's virtual key";
}

// Each row's virtual key, as the table stands now: the rows that share one, and
// what a lookup of each row's key gives.
void ExpectRowsSharingVirtualKeys(const std::vector<std::vector<int>>& shared) {
  std::map<int, std::vector<int>> rowsOf;
  // Rows are grouped by virtual key; std::map keeps the groups in virtual-key order, and a lookup
  // must return the first row of its group.
  for (int i = 0; i < KeyTableRows; ++i) rowsOf[KeyTable[i].virtualKey].push_back(i);
  std::vector<std::vector<int>> repeated;
  for (const auto& entry : rowsOf)
    if (entry.second.size() > 1) repeated.push_back(entry.second);
  EXPECT_EQ(repeated, shared) << "rows that share a virtual key";
  for (int i = 0; i < KeyTableRows; ++i)
    EXPECT_EQ(KeyFromVirtualKey(KeyTable[i].virtualKey), rowsOf[KeyTable[i].virtualKey].front()) << "row " << i;
  EXPECT_EQ(rowsOf.count(VK_SEPARATOR), 0u) << "no keypad separator";
}

TEST_F(InputTest, OnAnNtSystemNoVirtualKeyIsInTwoRows) {
  InitInput(window);
  ExpectRowsSharingVirtualKeys({});
}

TEST_F(InputTest, OnAnOlderSystemOnlyTheShiftAndControlPairsShareAVirtualKey) {
  // An older-platform version makes InitInput replace the sided shift and control codes with the
  // generic ones.
  PlatformTest::SetSystemVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  InitInput(window);
  // In the order of their virtual keys: VK_SHIFT, then VK_CONTROL.
  ExpectRowsSharingVirtualKeys({{KeyLeftShift, KeyRightShift}, {KeyRightControl, KeyLeftControl}});
}

TEST_F(InputTest, RunsOfKeysFollowTheirVirtualKeys) {
  struct Run {
    int firstKey;
    int lastKey;
    int firstVirtualKey;
  };
  const Run runs[] = {{KeyA, KeyZ, 'A'}, {Key0, Key9, '0'}, {KeyF1, KeyF12, VK_F1}, {KeyPad0, KeyPad9, VK_NUMPAD0}};
  for (const Run& r : runs)
    for (int key = r.firstKey; key <= r.lastKey; ++key)
      EXPECT_EQ(KeyTable[key].virtualKey, r.firstVirtualKey + (key - r.firstKey)) << "row " << key;
}

TEST_F(InputTest, LookupsOnAnNtSystem) {
  InitInput(window);
  EXPECT_EQ(InputWindow, window);
  EXPECT_EQ(KeyboardLayout, GetKeyboardLayout(0));
  struct Case {
    int virtualKey;
    int key;
  };
  // On NT the generic VK_SHIFT and VK_CONTROL belong to no row, and 0, 200 and 9999 find no row
  // either.
  const Case cases[] = {{65, KeyA},       {37, KeyLeft},   {VK_LSHIFT, KeyLeftShift}, {VK_RCONTROL, KeyRightControl},
                        {VK_SHIFT, KeyNone}, {VK_CONTROL, KeyNone}, {200, KeyNone}, {9999, KeyNone},
                        {VK_OEM_7, KeyQuote}, {0, KeyNone}};
  for (const Case& c : cases) EXPECT_EQ(KeyFromVirtualKey(c.virtualKey), c.key) << c.virtualKey;
}

TEST_F(InputTest, LookupsOnAnOlderSystemNameShiftAndControlWithoutSides) {
  PlatformTest::SetSystemVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  InitInput(window);
  EXPECT_EQ(KeyTable[KeyLeftShift].virtualKey, VK_SHIFT);
  EXPECT_EQ(KeyTable[KeyRightShift].virtualKey, VK_SHIFT);
  EXPECT_EQ(KeyTable[KeyRightControl].virtualKey, VK_CONTROL);
  EXPECT_EQ(KeyTable[KeyLeftControl].virtualKey, VK_CONTROL);
  // When two rows share VK_SHIFT, the lookup gives the lower row.
  EXPECT_EQ(KeyFromVirtualKey(16), KeyLeftShift) << "the first row wins";
  EXPECT_EQ(KeyFromVirtualKey(17), KeyRightControl);
  // Once the table holds only generic codes, the sided codes are no longer found.
  EXPECT_EQ(KeyFromVirtualKey(VK_LSHIFT), KeyNone);
}

TEST_F(InputTest, AnUnreadableVersionLeavesTheTable) {
  PlatformTest::SetSystemVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  // When the version cannot be read, the sided codes stay in the table, but the layout has already
  // been read.
  PlatformTest::FailSystemVersion(true);
  InitInput(window);
  EXPECT_EQ(KeyTable[KeyLeftShift].virtualKey, VK_LSHIFT);
  EXPECT_EQ(KeyboardLayout, GetKeyboardLayout(0)) << "the layout is read first";
}

TEST_F(InputTest, InitInputClearsTheThreadKeyState) {
  BYTE keys[256];
  // 0x81 marks every key as both down and toggled; InitInput must zero all 256 entries.
  std::memset(keys, 0x81, sizeof keys);
  SetKeyboardState(keys);
  InitInput(window);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(PlatformTest::ThreadKeyboardState()[i], 0) << i;
}

TEST_F(InputTest, EitherShiftKeyAnswersForBothShiftRows) {
  InitInput(window);
  // Pressing either side of shift or control makes both rows of the pair count as held.
  const int pairs[][3] = {{VK_LSHIFT, KeyLeftShift, KeyRightShift}, {VK_RSHIFT, KeyLeftShift, KeyRightShift},
                          {VK_LCONTROL, KeyLeftControl, KeyRightControl}, {VK_RCONTROL, KeyLeftControl, KeyRightControl}};
  for (const auto& p : pairs) {
    EXPECT_FALSE(KeyHeld(p[1]));
    PlatformTest::PressKey(p[0]);
    EXPECT_TRUE(KeyHeld(p[1])) << p[0];
    EXPECT_TRUE(KeyHeld(p[2])) << p[0];
    EXPECT_FALSE(KeyHeld(KeySpace));
    PlatformTest::ReleaseKey(p[0]);
    EXPECT_FALSE(KeyHeld(p[2]));
  }
}

TEST_F(InputTest, KeysOutsideTheTableAndKeyNoneAreNeverHeld) {
  InitInput(window);
  // Every virtual key from 1 to 255 is held, yet keys outside the table and KeyNone are not held,
  // and AwaitKeyRelease on them returns at once.
  for (int vk = 1; vk < 256; ++vk) PlatformTest::PressKey(vk);
  EXPECT_TRUE(KeyHeld(KeyA));
  EXPECT_TRUE(KeyHeld(KeyPad4));
  EXPECT_FALSE(KeyHeld(KeyNone));
  EXPECT_FALSE(KeyHeld(-1));
  EXPECT_FALSE(KeyHeld(94));
  AwaitKeyRelease(KeyNone);
  AwaitKeyRelease(1000);
}

TEST_F(InputTest, KeypadAndArrowKeysStayApart) {
  InitInput(window);
  PlatformTest::PressKey(VK_LEFT);
  EXPECT_TRUE(KeyHeld(KeyLeft));
  EXPECT_FALSE(KeyHeld(KeyPad4));
  PlatformTest::ReleaseKey(VK_LEFT);
  PlatformTest::PressKey(VK_NUMPAD4);
  EXPECT_TRUE(KeyHeld(KeyPad4));
  EXPECT_FALSE(KeyHeld(KeyLeft));
}

TEST_F(InputTest, AwaitKeyReleaseReturnsAtOnceOrOnRelease) {
  InitInput(window);
  // KeyPolls counts key-state reads: one look when the key is up, and five held polls plus the
  // poll that sees the release when it is down.
  int before = PlatformTest::KeyPolls();
  AwaitKeyRelease(KeySpace);
  EXPECT_EQ(PlatformTest::KeyPolls(), before + 1) << "SPACE up: one look";

  PlatformTest::PressKey(VK_SPACE);
  PlatformTest::ReleaseKeyAfterPolls(VK_SPACE, 5);
  before = PlatformTest::KeyPolls();
  AwaitKeyRelease(KeySpace);
  EXPECT_EQ(PlatformTest::KeyPolls(), before + 6) << "five polls saw it held";
  EXPECT_FALSE(KeyHeld(KeySpace));
}

TEST_F(InputTest, MouseAndLeftButtonAreReadInClientCoordinates) {
  InitInput(window);
  // The client origin is (103, 103), so a cursor at (143, 133) reads as (40, 30).
  PlatformTest::MoveCursor(100 + 3 + 40, 80 + 23 + 30);
  EXPECT_EQ(MouseX(), 40);
  EXPECT_EQ(MouseY(), 30);
  PlatformTest::MoveCursor(50, 60);  // outside the window the position is still read
  // A cursor at (50, 60) gives (-53, -43), because positions outside the client area are not
  // clamped.
  EXPECT_EQ(MouseX(), 50 - 103);
  EXPECT_EQ(MouseY(), 60 - 103);
  EXPECT_FALSE(LeftButtonDown());
  PlatformTest::PressButton(VK_LBUTTON);
  EXPECT_TRUE(LeftButtonDown());
  PlatformTest::ReleaseButton(VK_LBUTTON);
  EXPECT_FALSE(LeftButtonDown());
}

TEST_F(InputTest, ShowSystemCursorRaisesTheCountToZero) {
  // Two hides leave the count at -2, and ShowSystemCursor brings it up to 0; from a count of 1 it
  // still shows once, giving 2.
  ShowCursor(FALSE);
  ShowCursor(FALSE);
  ShowSystemCursor();
  EXPECT_EQ(PlatformTest::CursorDisplayCount(), 0);
  ShowCursor(TRUE);
  ShowSystemCursor();
  EXPECT_EQ(PlatformTest::CursorDisplayCount(), 2) << "a visible cursor gets one show, no more";
}

TEST_F(InputTest, StoreWheelDeltaKeepsTheLowSixteenBits) {
  // Only the low 16 bits are kept, as a signed value: 0x12345 becomes 0x2345, and 0xFF88 becomes
  // -120.
  StoreWheelDelta(0x12345);
  EXPECT_EQ(WheelDelta, 0x2345);
  StoreWheelDelta(-120);
  EXPECT_EQ(WheelDelta, -120);
  StoreWheelDelta(0xFF88);
  EXPECT_EQ(WheelDelta, -120);
}

TEST_F(InputTest, TheCursorImageIsAnOutlinedArrow) {
  EXPECT_EQ(CursorImage.width, 16);
  EXPECT_EQ(CursorImage.height, 16);
  // Pixels are stored row by row at y * 16 + x, and the outline pixels are 0xFFFFFFFF.
  auto at = [](int x, int y) { return CursorImage.pixels[y * 16 + x]; };
  EXPECT_EQ(at(0, 0), 0xFFFFFFFFu) << "the tip";
  EXPECT_EQ(at(1, 1), 0xFF000000u);
  EXPECT_EQ(at(9, 8), 0xFFFFFFFFu) << "widest row";
  EXPECT_EQ(at(10, 8), 0u);
  EXPECT_EQ(at(3, 12), 0xFFFFFFFFu);
  EXPECT_EQ(at(1, 14), 0xFFFFFFFFu);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(at(x, 15), 0u) << "the last row is empty";
  int black = 0;
  for (std::uint32_t p : CursorImage.pixels) {
    EXPECT_TRUE(p == 0 || p == 0xFF000000u || p == 0xFFFFFFFFu);
    black += p == 0xFF000000u;
  }
  // The interior holds 0xFF000000 pixels in rows 1 to 13, widening by one per row up to 8 and then
  // narrowing, for 57 in all.
  EXPECT_EQ(black, 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + 7 + 5 + 5 + 3 + 1);
}

TEST_F(InputTest, ReleasingWithoutAPictureDoesNothing) {
  ReleaseCursorPicture();
  EXPECT_EQ(CursorPicture, nullptr);
}

TEST_F(InputTest, TheCursorPictureIsMadeOnFirstDrawAndKeptUntilReleased) {
  // A picture of the current renderer, here one with no device to draw on.
  CurrentRenderer = RendererDirectX;
  InitInput(window);
  DrawCursorPicture();
  TarnGraphic* first = CursorPicture;
  ASSERT_NE(first, nullptr);
  DrawCursorPicture();
  EXPECT_EQ(CursorPicture, first);
  ReleaseCursorPicture();
  EXPECT_EQ(CursorPicture, nullptr);
  DrawCursorPicture();
  EXPECT_NE(CursorPicture, nullptr);
  ReleaseCursorPicture();
}

// ---- Event records -------------------------------------------------------------

TEST_F(InputTest, TheEventRecordIsThirtySixBytesInFieldOrder) {
  // wheelDelta is a 16-bit field at offset 16 and keyByte a single byte at 18, so byte 19 is
  // padding.
  EXPECT_EQ(sizeof(TarnEvent), 36u);
  EXPECT_EQ(offsetof(TarnEvent, type), 0u);
  EXPECT_EQ(offsetof(TarnEvent, mouseX), 4u);
  EXPECT_EQ(offsetof(TarnEvent, mouseY), 8u);
  EXPECT_EQ(offsetof(TarnEvent, button), 12u);
  EXPECT_EQ(offsetof(TarnEvent, wheelDelta), 16u);
  EXPECT_EQ(offsetof(TarnEvent, keyByte), 18u);
  EXPECT_EQ(offsetof(TarnEvent, virtualKey), 20u);
  EXPECT_EQ(offsetof(TarnEvent, message), 24u);
  EXPECT_EQ(offsetof(TarnEvent, engineKey), 28u);
  EXPECT_EQ(offsetof(TarnEvent, lParam), 32u);
}

TEST_F(InputTest, EveryMouseMessageGetsItsTypeAndButton) {
  InitInput(window);
  PlatformTest::MoveCursor(103 + 7, 103 + 9);
  struct Case {
    UINT message;
    int type;
    int button;
  };
  const Case cases[] = {
      {WM_MOUSEMOVE, EventMouseMove, 0},       {WM_LBUTTONDOWN, EventMouseDown, ButtonLeft},
      {WM_LBUTTONUP, EventMouseUp, ButtonLeft}, {WM_RBUTTONDOWN, EventMouseDown, ButtonRight},
      {WM_RBUTTONUP, EventMouseUp, ButtonRight}, {WM_MBUTTONDOWN, EventMouseDown, ButtonMiddle},
      {WM_MBUTTONUP, EventMouseUp, ButtonMiddle}, {WM_LBUTTONDBLCLK, EventOther, 0},
      {WM_SYSKEYDOWN, EventOther, 0},          {WM_CLOSE, EventOther, 0},
  };
  for (const Case& c : cases) {
    // Every case passes MK_LBUTTON as wParam, so the button comes from the message alone; double
    // clicks and key or close messages become EventOther.
    TarnEvent e = BuildEvent(c.message, MK_LBUTTON, MAKELPARAM(7, 9));
    EXPECT_EQ(e.type, c.type) << std::hex << c.message;
    EXPECT_EQ(e.button, c.button) << std::hex << c.message;
    EXPECT_EQ(e.mouseX, 7);
    EXPECT_EQ(e.mouseY, 9);
    EXPECT_EQ(e.message, static_cast<int>(c.message));
    EXPECT_EQ(e.lParam, MAKELPARAM(7, 9));
    EXPECT_EQ(e.engineKey, KeyNone);
    EXPECT_EQ(e.wheelDelta, 0);
    EXPECT_EQ(e.keyByte, 0);
    EXPECT_EQ(e.virtualKey, 0);
  }
}

TEST_F(InputTest, TheAKeyDownAndUpThroughTheQueue) {
  InitInput(window);
  PlatformTest::PressKey('A');
  // For a key going down, keyByte holds the scan code 0x1E, and lParam carries that scan code in
  // bits 16 to 23 with a repeat count of 1.
  MSG down = Next();
  ASSERT_EQ(down.message, WM_KEYDOWN);
  TarnEvent e = BuildEvent(down.message, down.wParam, down.lParam);
  EXPECT_EQ(e.type, EventKeyDown);
  EXPECT_EQ(e.virtualKey, 65);
  EXPECT_EQ(e.engineKey, KeyA);
  EXPECT_EQ(e.keyByte, MapVirtualKeyExA('A', MAPVK_VK_TO_VSC, KeyboardLayout));
  EXPECT_EQ(e.keyByte, 0x1E);
  EXPECT_EQ(e.button, 0);
  EXPECT_EQ(e.wheelDelta, 0);
  EXPECT_EQ(e.lParam, 0x001E0001);

  TranslateMessage(&down);
  MSG character = Next();
  ASSERT_EQ(character.message, WM_CHAR);
  e = BuildEvent(character.message, character.wParam, character.lParam);
  // A character message carries the character in keyByte and names no key.
  EXPECT_EQ(e.type, EventChar);
  EXPECT_EQ(e.keyByte, 'a');
  EXPECT_EQ(e.engineKey, KeyNone);
  EXPECT_EQ(e.virtualKey, 0);

  PlatformTest::ReleaseKey('A');
  MSG up = Next();
  ASSERT_EQ(up.message, WM_KEYUP);
  e = BuildEvent(up.message, up.wParam, up.lParam);
  EXPECT_EQ(e.type, EventKeyUp);
  // For a key going up, keyByte holds the virtual key, 65, instead of the scan code, and lParam
  // has its top two bits set.
  EXPECT_EQ(e.keyByte, 65);
  EXPECT_EQ(e.engineKey, KeyA);
  EXPECT_EQ(static_cast<std::uint32_t>(e.lParam), 0xC01E0001u);
}

TEST_F(InputTest, ShiftMessagesNameTheGenericKey) {
  InitInput(window);
  // A right-shift press arrives as the generic VK_SHIFT, which has no row on NT.
  PlatformTest::PressKey(VK_RSHIFT);
  MSG down = Next();
  EXPECT_EQ(down.wParam, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_EQ(BuildEvent(down.message, down.wParam, down.lParam).engineKey, KeyNone) << "no NT row holds VK_SHIFT";
  PlatformTest::PressKey('A');
  MSG a = Next();
  TranslateMessage(&a);
  // With shift still held, the A key translates to the upper-case character.
  EXPECT_EQ(Next().wParam, static_cast<WPARAM>('A')) << "shifted";
}

TEST_F(InputTest, AWheelNotchTowardTheUserIsMinusOneHundredTwenty) {
  InitInput(window);
  PlatformTest::MoveCursor(200, 200);
  // Moving the cursor queues a mouse-move message first, which is consumed here so that the wheel
  // message comes next.
  EXPECT_EQ(Next().message, WM_MOUSEMOVE);
  PlatformTest::TurnWheel(-WHEEL_DELTA);
  MSG wheel = Next();
  ASSERT_EQ(wheel.message, WM_MOUSEWHEEL);
  TarnEvent e = BuildEvent(wheel.message, wheel.wParam, wheel.lParam);
  EXPECT_EQ(e.type, EventMouseWheel);
  // BuildEvent also stores the delta in the global WheelDelta.
  EXPECT_EQ(e.wheelDelta, -120);
  EXPECT_EQ(WheelDelta, -120);
  EXPECT_EQ(e.button, 0);
}

TEST_F(InputTest, APaintMessageIsAnOtherEventWithOnlyMouseMessageAndLongParameter) {
  InitInput(window);
  PlatformTest::MoveCursor(103 + 5, 103 + 6);
  // A paint message keeps only the mouse position, the message, lParam and KeyNone; the wParam of
  // 0x55 is dropped.
  TarnEvent e = BuildEvent(WM_PAINT, 0x55, 0x66);
  // Field by field: the byte after keyByte is padding, which nothing fills.
  const auto fields = [](const TarnEvent& r) {
    return std::make_tuple(r.type, r.mouseX, r.mouseY, r.button, r.wheelDelta, r.keyByte, r.virtualKey, r.message,
                           r.engineKey, r.lParam);
  };
  // The fields are compared as tuples instead of as whole records, so the unfilled padding byte
  // cannot affect the result.
  TarnEvent expected{};
  expected.type = EventOther;
  expected.mouseX = 5;
  expected.mouseY = 6;
  expected.message = WM_PAINT;
  expected.engineKey = KeyNone;
  expected.lParam = 0x66;
  EXPECT_EQ(fields(e), fields(expected));
}

TEST_F(InputTest, MousePositionsInTheRecordAreSixteenBitValues) {
  InitInput(window);
  // The client x of -70000 becomes -4464 and the client y of 40000 becomes -25536 once each is cut
  // to 16 signed bits.
  PlatformTest::MoveCursor(103 - 70000, 103 + 40000);
  TarnEvent e = BuildEvent(WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(e.mouseX, static_cast<std::int16_t>(-70000 & 0xFFFF));
  EXPECT_EQ(e.mouseY, static_cast<std::int16_t>(40000));
}

}  // namespace
