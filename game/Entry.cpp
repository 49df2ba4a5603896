// The program's entry: set-up of the window, pictures and sounds, the frame
// loop, and teardown.
#include <cstdlib>

#include "engine/Tarn.h"
#include "game/Game.h"
#include "platform/Win32.h"

namespace {

// Each resolved name lives in the shared path buffer, so it is used at once.
void LoadPicture(TarnGraphic* picture, const char* name) {
  picture->LoadImageFile(ResolveProgramPath(name), true, true);
}

TarnSound* NewSound(const char* name) {
  auto* sound = new TarnSound();
  sound->Load(ResolveProgramPath(name), 100, false, 1);
  return sound;
}

template <typename T>
void Destroy(T*& object) {
  delete object;
  object = nullptr;
}

}  // namespace

void DrawFrame() {
  GameWindow->ResetView();
  BackgroundPicture->BlendRegion(0, 0, BackgroundPicture->Width(), BackgroundPicture->Height(), 20, 23, false,
                                 false);
  // The brick hit test uses the ball before UpdateBall moves it, and the
  // paddle bounce the paddle of the previous pass.
  UpdateBricks();
  UpdateBall();
  UpdatePaddle();
  PanelPicture->BlendRegion(0, 0, 640, 480, 0, 0, false, false);
  DrawRowTimer();
  DrawNumber(Score, 635, 333);
  DrawNumber(BestScore, 635, 259);
  UpdateOverlay();
}

void PlayFrame() {
  DrawFrame();
  GameWindow->PresentFrame(true, true);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  GameWindow = NewWindow(RendererOpenGL, false);
  const bool opened = GameWindow && GameWindow->OpenWindow(640, 480, -1, true, "Tumblewall");
  if (!opened && (!GameWindow || !GameWindow->NativeHandle())) {
    // Without a window nothing could ever end the frame loop. A window whose
    // rendering set-up failed has shown its own boxes and still has a close box.
    ShowErrorBox("Tumblewall", "Tumblewall could not open its window. Is a display available?");
    Destroy(GameWindow);
    return 1;
  }

  BestScore = 0;
  LoadScores();

  PanelPicture = NewPicture();
  LoadPicture(PanelPicture, "data\\panel.tga");
  SpriteSheet = NewPicture();
  LoadPicture(SpriteSheet, "data\\sprites.tga");
  std::srand(ElapsedMilliseconds());
  BackgroundPicture = NewPicture();
  BrickColor = std::rand() % 4;
  if (std::rand() % 2 == 0) {
    LoadPicture(BackgroundPicture, "data\\background2.tga");
    BallStyle = 57;
  } else {
    LoadPicture(BackgroundPicture, "data\\background1.tga");
    BallStyle = 0;
  }

  DownSound = NewSound("data\\down.ogg");
  BreakSound = NewSound("data\\break.ogg");
  BreakSound->SetVolume(50);
  WallSound = NewSound("data\\wall.ogg");
  GameOverSound = NewSound("data\\gameover.ogg");

  NewWall();
  Serve();
  // The program starts on the game-over screen, the overlay fading in.
  Score = 0;
  GameOver = true;

  do {
    PlayFrame();
  } while (!GameWindow->QuitRequested());

  SaveScores();
  // The last sound destroyed releases the sound device.
  Destroy(GameOverSound);
  Destroy(WallSound);
  Destroy(BreakSound);
  Destroy(DownSound);
  Destroy(SpriteSheet);
  Destroy(PanelPicture);
  Destroy(BackgroundPicture);
  Destroy(GameWindow);
  return 0;
}
