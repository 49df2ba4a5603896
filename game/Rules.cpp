// The rules of the game: the wall, the ball, the paddle, the row timer and the
// game-over overlay. Each rule also draws its part of the frame, so the order
// in which the frame loop calls them is the drawing order.
#include <cstdlib>

#include "engine/Tarn.h"
#include "game/Game.h"

namespace {

// Screen geometry, client pixels.
constexpr int FieldLeft = 20;
constexpr int FieldTop = 20;
constexpr int CellWidth = 40;
constexpr int CellHeight = 15;
constexpr float BallLeftLimit = 18;
constexpr float BallRightLimit = 487;
constexpr float BallTopLimit = 18;
constexpr float PaddleBandTop = 433;
constexpr float PaddleBandBottom = 450;
constexpr int PaddleY = 440;
constexpr int PaddleWidth = 74;
constexpr int PaddleLeftLimit = 17;
constexpr int PaddleRightLimit = 430;
constexpr float MaxStepX = 5;
constexpr float MaxStepY = 7;

constexpr int WallStartRows = 5;
constexpr int FirstRowInterval = 500;
constexpr int ShortestRowInterval = 30;

}  // namespace

void NewWall() {
  RowTimer = 0;
  RowInterval = FirstRowInterval;
  for (int r = 0; r < ScreenRows; ++r)
    for (BrickCell& cell : BrickGrid[r]) cell.On = false;
  for (int i = 0; i < WallStartRows; ++i) PushRow();
}

void PushRow() {
  if (!DownSound->IsPlaying()) DownSound->Play();
  for (int r = BrickRows - 1; r >= 1; --r)
    for (int c = 0; c < BrickColumns; ++c) BrickGrid[r][c] = BrickGrid[r - 1][c];
  const int style = std::rand() % 9;
  for (BrickCell& cell : BrickGrid[0]) {
    // One pixel wider than the column pitch: the next brick covers it.
    cell.On = true;
    cell.SrcX1 = static_cast<std::int16_t>(40 * BrickColor);
    cell.SrcY1 = static_cast<std::int16_t>(15 * style);
    cell.SrcX2 = static_cast<std::int16_t>(40 * BrickColor + 41);
    cell.SrcY2 = static_cast<std::int16_t>(15 * style + 15);
  }
}

void Serve() {
  BallX = 280;
  BallY = 240;
  BallDX = static_cast<float>(std::rand() % 100 - 50) / 20;
  BallDY = -2;
}

void UpdateBricks() {
  if (!GameOver) {
    ++RowTimer;
    if (RowTimer > RowInterval) {
      RowInterval -= 10;
      if (RowInterval <= ShortestRowInterval) RowInterval = ShortestRowInterval;
      RowTimer = 0;
      PushRow();
    }
  }

  // Where the ball's centre will be after its next step.
  const float px = BallX + 8 + BallDX;
  const float py = BallY + 7 + BallDY;

  for (int r = 0; r < ScreenRows; ++r) {
    for (int c = 0; c < BrickColumns; ++c) {
      BrickCell& cell = BrickGrid[r][c];
      if (!cell.On) continue;
      // A brick in the last row ends the game, silently.
      if (r == ScreenRows - 1 && !GameOver) GameOver = true;
      cell.ScreenX = static_cast<std::int16_t>(FieldLeft + CellWidth * c);
      cell.ScreenY = static_cast<std::int16_t>(FieldTop + CellHeight * r);
      SpriteSheet->BlendRegion(cell.SrcX1, cell.SrcY1, cell.SrcX2, cell.SrcY2, cell.ScreenX, cell.ScreenY, false,
                               false);
      if (GameOver) continue;
      if (cell.ScreenX <= px && px <= cell.ScreenX + CellWidth && cell.ScreenY <= py &&
          py <= cell.ScreenY + CellHeight) {
        cell.On = false;
        BallDY = -BallDY;
        BreakSound->Play();
        ++Score;
      }
    }
  }
  if (Score > BestScore) BestScore = Score;
}

void UpdateBall() {
  if (GameOver) return;

  BallX += BallDX;
  if (BallX <= BallLeftLimit) {
    BallDX = -BallDX;
    WallSound->Play();
    BallX = BallLeftLimit;
  }
  if (BallX >= BallRightLimit) {
    BallDX = -BallDX;
    WallSound->Play();
    BallX = BallRightLimit;
  }
  BallY += BallDY;
  if (BallY <= BallTopLimit) {
    BallY = BallTopLimit;
    BallDY = -BallDY;
    WallSound->Play();
  }

  // PaddleX is still the previous frame's: UpdatePaddle runs after this.
  if (PaddleBandTop <= BallY && BallY <= PaddleBandBottom && BallX + 8 >= PaddleX &&
      BallX <= PaddleX + PaddleWidth) {
    WallSound->Play();
    // 5 % faster: the product rounded once, as the float nearest 1.05 times the step.
    BallDY = static_cast<float>(BallDY * -1.05);
    if (BallDY > 0) BallDY = -BallDY;
    BallDX = ((BallX + 8 - PaddleX) - 37) / 37 * 5;
    if (BallDY > MaxStepY) BallDY = MaxStepY;
    if (BallDX > MaxStepX) BallDX = MaxStepX;
    if (BallDY < -MaxStepY) BallDY = -MaxStepY;
    if (BallDX < -MaxStepX) BallDX = -MaxStepX;
  } else if (BallY > PaddleBandBottom) {
    GameOver = true;
    GameOverSound->Play();
  }

  SpriteSheet->BlendRegion(static_cast<float>(205 + BallStyle), 132, static_cast<float>(222 + BallStyle), 146,
                           static_cast<std::int16_t>(static_cast<int>(BallX)),
                           static_cast<std::int16_t>(static_cast<int>(BallY)), false, false);
}

void UpdatePaddle() {
  int x = static_cast<std::int16_t>(MouseX());
  if (x < PaddleLeftLimit) x = PaddleLeftLimit;
  if (x > PaddleRightLimit) x = PaddleRightLimit;
  PaddleX = x;
  SpriteSheet->BlendRegion(165, 3, 239, 29, static_cast<std::int16_t>(PaddleX), PaddleY, false, false);
}

void DrawRowTimer() {
  const float right = static_cast<float>(RowTimer) / static_cast<float>(RowInterval) * 85 + 549;
  SpriteSheet->FillRectangle(549, 409, right, 424, 1, 0.8f, 0.8f, 0.5f);
}

void UpdateOverlay() {
  if (!GameOver && OverlayAlpha <= 0) return;

  if (GameOver) {
    // The wall slides up out of the field; row 32 is empty and stays so.
    for (int r = 0; r < ScreenRows; ++r)
      for (int c = 0; c < BrickColumns; ++c) BrickGrid[r][c] = BrickGrid[r + 1][c];
    OverlayAlpha += 0.05f;
    if (OverlayAlpha > 1) OverlayAlpha = 1;
  } else {
    OverlayAlpha -= 0.1f;
    if (OverlayAlpha < 0) OverlayAlpha = 0;
  }
  SpriteSheet->BlendRegionTransformed(0, 174, 289, 262, 130, 150, 0, 1, OverlayAlpha, false, false);

  if (KeyHeld(KeyEscape)) GameWindow->RequestQuit();
  if ((KeyHeld(KeySpace) || LeftButtonDown()) && GameOver && !GameOverSound->IsPlaying()) {
    // A click finds SPACE up and restarts at once; a held SPACE waits for its release.
    AwaitKeyRelease(KeySpace);
    NewWall();
    Serve();
    GameOver = false;
    Score = 0;
  }
}
