// Without a display: a clear message and a clean failure of window creation,
// never a hang or a crash, also where DISPLAY or WAYLAND_DISPLAY names a
// server that is not there (SDL then falls back to a driver nobody sees).
// Runs without an X server.
#include <dlfcn.h>
#include <limits.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Win32.h"
#include "support/PlainWindow.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// The display variables as a case sets them (nullopt: unset); every one is put
// back as it was afterwards.
class Environment {
 public:
  explicit Environment(const std::map<std::string, std::optional<std::string>>& values) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      unsetenv(name);
    }
    for (const auto& [name, value] : values) Set(name, value);
  }
  ~Environment() {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

 private:
  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value)
      setenv(name.c_str(), value->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

// An X display number no server holds: neither its socket nor its lock file exists.
std::string UnservedDisplay() {
  for (int number = 4000;; ++number) {
    const std::string n = std::to_string(number);
    if (!fs::exists("/tmp/.X11-unix/X" + n) && !fs::exists("/tmp/.X" + n + "-lock")) return ":" + n;
  }
}

class NoDisplayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // SDL's offscreen driver loads EGL and unloads it each time its video
    // stops; what Mesa keeps in it would then read as leaked. Loaded once for
    // the run, as in a program that starts its video once: EGL, and the
    // software driver that EGL loads beside it and unloads with its display
    // (Mesa 22 loses 128 bytes of its once-only start-up of LLVM a load).
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_NODELETE);
    char folder[PATH_MAX] = "";
    if (egl && dlinfo(egl, RTLD_DI_ORIGIN, folder) == 0)
      dlopen((std::string(folder) + "/dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_NODELETE);
    // No session bus, as tests/with-xvfb gives the X tests: SDL's video
    // connects to one, and where none runs, D-Bus's try at starting one leaks
    // a buffer inside libdbus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  }

  void SetUp() override {
    Restart();
  }
  void TearDown() override {
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
    PlatformTest::ForgetHostVideo();
  }

  // No window, no class but the test's, and the display tried again at the next window.
  static void Restart() {
    PlatformTest::ResetGL();
    PlatformTest::ResetSystem();
    PlatformTest::ForgetHostVideo();
    ASSERT_NE(testsupport::RegisterPlainClass("NoDisplay"), 0);
  }

  // The game's window, shown at once, and the game's box when it cannot be
  // made; all that was said on standard error meanwhile.
  HWND CreateVisible(std::string* said) {
    testing::internal::CaptureStderr();
    HWND w = CreateWindowExA(0, "NoDisplay", "Tumblewall", WS_VISIBLE | WS_CAPTION, 0, 0, 640, 480, nullptr, nullptr,
                             nullptr, nullptr);
    if (!w) MessageBoxA(nullptr, Sentence, "Tumblewall", MB_OK);
    *said = testing::internal::GetCapturedStderr();
    return w;
  }

  static constexpr const char* Sentence = "Tumblewall could not open its window. Is a display available?";

  testsupport::TempFolder runtime{"tarn-runtime"};
};

TEST_F(NoDisplayTest, AVisibleWindowFailsWithAClearMessage) {
  Environment environment({});
  std::string said;
  HWND w = CreateVisible(&said);
  EXPECT_EQ(w, nullptr);
  EXPECT_NE(said.find("no display"), std::string::npos) << said;
  EXPECT_NE(said.find("Tumblewall"), std::string::npos) << said;

  // A window that is never shown needs no display.
  HWND hidden = CreateWindowExA(0, "NoDisplay", "Probe", WS_POPUP, 30, 30, 256, 256, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(hidden, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), -1) << "nothing can arrive: the wait fails instead of hanging";

  // The screen is then the simulated desktop; message boxes go to standard error only.
  EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK), IDOK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("caption: text"), std::string::npos);
}

// SDL falls back to its offscreen driver where the variables name a display
// that is not there; that counts as no display unless SDL_VIDEODRIVER asks for it.
TEST_F(NoDisplayTest, ADisplayThatIsNotThereIsNoDisplayUnlessTheStandInIsAskedFor) {
  const std::string display = UnservedDisplay();
  struct Case {
    const char* what;
    std::map<std::string, std::optional<std::string>> environment;
    bool opens;
    std::string told;  // in the message when it does not open
  };
  const std::vector<Case> cases = {
      {"DISPLAY naming no server", {{"DISPLAY", display}}, false, "DISPLAY \"" + display + "\""},
      {"WAYLAND_DISPLAY naming no compositor, DISPLAY unset",
       {{"WAYLAND_DISPLAY", "tarn-gone"}, {"XDG_RUNTIME_DIR", runtime.string()}},
       false,
       "WAYLAND_DISPLAY \"tarn-gone\""},
      {"both naming nothing", {{"DISPLAY", display}, {"WAYLAND_DISPLAY", "tarn-gone"}, {"XDG_RUNTIME_DIR", runtime.string()}},
       false, "offscreen"},
      {"SDL_VIDEODRIVER=offscreen", {{"SDL_VIDEODRIVER", "offscreen"}}, true, ""},
      {"offscreen in SDL's list, in any case", {{"SDL_VIDEODRIVER", "x11,OffScreen"}, {"DISPLAY", display}}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Environment environment(c.environment);
    std::string said;
    HWND w = CreateVisible(&said);
    if (c.opens) {
      EXPECT_NE(w, nullptr) << said;
      EXPECT_TRUE(IsWindow(w));
      EXPECT_EQ(said.find("No window"), std::string::npos) << said;
    } else {
      EXPECT_EQ(w, nullptr);
      EXPECT_NE(said.find("no display answers"), std::string::npos) << said;
      EXPECT_NE(said.find(c.told), std::string::npos) << said;
      EXPECT_NE(said.find("Tumblewall"), std::string::npos) << said;
    }
    Restart();
  }
}

// What the player reads: the box's sentence once, its caption not repeated
// before it, then the reason on one line; nothing from other libraries (with
// DISPLAY naming no server, SDL's Wayland driver would have libwayland
// complain about XDG_RUNTIME_DIR, which is unset here).
TEST_F(NoDisplayTest, ThePlayerReadsTheSentenceAndOneLineOfReason) {
  const std::string display = UnservedDisplay();
  const struct {
    const char* what;
    std::map<std::string, std::optional<std::string>> environment;
    std::string reason;
  } cases[] = {
      {"no display variable", {}, "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)"},
      {"DISPLAY naming no server", {{"DISPLAY", display}}, "no display answers at DISPLAY \"" + display + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Environment environment(c.environment);
    std::string said;
    EXPECT_EQ(CreateVisible(&said), nullptr);
    EXPECT_EQ(said, std::string(Sentence) + "\nReason: " + c.reason + ".\n");
    // The reason is told once: a second box says only its own text.
    testing::internal::CaptureStderr();
    MessageBoxA(nullptr, "Still no window.", "Tumblewall", MB_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Tumblewall: Still no window.\n");
    Restart();
  }
}

}  // namespace
