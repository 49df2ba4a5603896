/*
 * Sets up and drives the simulated platform for the game's rule tests. SetUp resets the platform
 * doubles, opens a headless window for the input layer and loads the game's four sound globals
 * from one temporary wave file. TearDown deletes those sounds and clears the input globals, so the
 * two must bracket each test. Each input call feeds the platform double, then drains the message
 * queue so the window has seen the input before the game polls.
 */
#include "Drive.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/Tarn.h"
#include "engine/sound/SoundFiles.h"
#include "game/Game.h"
#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"
#include "support/TempFolder.h"

namespace GameDrive {

namespace {

namespace fs = std::filesystem;

HWND InputTarget = nullptr;
std::optional<testsupport::TempFolder> SampleFolder;
fs::path SampleFile;

// A sample that lasts 64 output frames, so that pulling a few more ends it.
void WriteSample() {
  // Held in an optional so that TearDown removes the folder only after the sounds loaded from it
  // are deleted.
  SampleFolder.emplace("tumblewall-rules");
  SampleFile = *SampleFolder / "sample.wav";
  const soundfiles::Bytes wave = soundfiles::Wave8(44100, soundfiles::Bytes(64, 200));
  std::ofstream(SampleFile, std::ios::binary).write(reinterpret_cast<const char*>(wave.data()),
                                                    static_cast<std::streamsize>(wave.size()));
}

TarnSound* LoadedSound() {
  auto* sound = new TarnSound();
  sound->Load(SampleFile.c_str(), 100, false, 1);
  return sound;
}

// KeyTable maps a TarnKey to the virtual key the platform double presses.
int VirtualKey(int key) { return KeyTable[key].virtualKey; }

void Drain() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

}  // namespace

void SetUp() {
  PlatformTest::ResetSystem();
  PlatformTest::ResetSound();
  PlatformTest::UseHeadlessWindows(true);
  PlatformTest::UseManualSoundOutput(true);
  testsupport::RegisterPlainClass("RulesTest");
  InputTarget = CreateWindowExA(0, "RulesTest", "Tumblewall", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 100, 80, 646,
                                503, nullptr, nullptr, nullptr, nullptr);
  // The messages from creating the window are dispatched before the input layer is bound to it.
  Drain();
  InitInput(InputTarget);

  WriteSample();
  DownSound = LoadedSound();
  BreakSound = LoadedSound();
  WallSound = LoadedSound();
  GameOverSound = LoadedSound();
}

void TearDown() {
  for (TarnSound** sound : {&GameOverSound, &WallSound, &BreakSound, &DownSound}) {
    delete *sound;
    *sound = nullptr;
  }
  SampleFolder.reset();
  InputWindow = nullptr;
  KeyboardLayout = nullptr;
  InputTarget = nullptr;
  PlatformTest::ResetSound();
  PlatformTest::ResetSystem();
}

void SetMouseX(int x) {
  POINT origin{0, 0};
  ClientToScreen(InputTarget, &origin);
  // Only x is driven; y stays 300 pixels down the client area.
  PlatformTest::MoveCursor(origin.x + x, origin.y + 300);
  Drain();
}

void SetKey(int key, bool down) {
  if (down)
    PlatformTest::PressKey(VirtualKey(key));
  else
    PlatformTest::ReleaseKey(VirtualKey(key));
  Drain();
}

void ReleaseKeyAfterPolls(int key, int polls) {
  PlatformTest::PressKey(VirtualKey(key));
  Drain();
  // The press is drained first, so the input layer has seen it before the release is scheduled.
  PlatformTest::ReleaseKeyAfterPolls(VirtualKey(key), polls);
}

void SetLeftButton(bool down) {
  if (down)
    PlatformTest::PressButton(VK_LBUTTON);
  else
    PlatformTest::ReleaseButton(VK_LBUTTON);
  Drain();
}

void FinishAllSounds() {
  // Played to their ends through the output, as a device would.
  PlatformTest::PullSoundFrames(1024);
}

}  // namespace GameDrive
