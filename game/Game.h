// Tumblewall: a wall of bricks pushed down one row at a time, a ball, and a
// paddle that follows the mouse. The game is free functions over the state
// below; WinMain sets it up, runs PlayFrame until the window reports a quit,
// and tears it down.
#pragma once

#include <cstdint>

class TarnWindow;
class TarnGraphic;
class TarnSound;

// ---- Resources: null until set-up, owned by WinMain for the whole run -------

extern TarnWindow* GameWindow;
extern TarnGraphic* PanelPicture;       // the 640 x 480 screen frame
extern TarnGraphic* SpriteSheet;        // bricks, ball, paddle, digits, overlay
extern TarnGraphic* BackgroundPicture;  // one of two, chosen at start
extern TarnSound* DownSound;            // a new row arrives
extern TarnSound* BreakSound;           // a brick breaks
extern TarnSound* WallSound;            // the ball bounces off a wall or the paddle
extern TarnSound* GameOverSound;        // the ball is lost; a restart waits for it

// ---- Play state -------------------------------------------------------------

struct BrickCell {
  bool On;
  // The brick's region of the sprite sheet.
  std::int16_t SrcX1;
  std::int16_t SrcY1;
  std::int16_t SrcX2;
  std::int16_t SrcY2;
  // Where the cell was last drawn; the hit test reads it.
  std::int16_t ScreenX;
  std::int16_t ScreenY;
};

constexpr int BrickColumns = 12;
constexpr int ScreenRows = 32;  // rows 0..31 are on screen
// Row 32 is a spare below the screen that takes the bottom row when the wall
// moves down.
constexpr int BrickRows = ScreenRows + 1;

extern BrickCell BrickGrid[BrickRows][BrickColumns];
extern float BallX;  // top-left corner of the 17 x 14 ball image
extern float BallY;
extern float BallDX;  // the ball's step per frame; a negative BallDY moves up
extern float BallDY;
extern std::int32_t PaddleX;      // left edge of the paddle, 17..430
extern std::int32_t RowTimer;     // frames of play since the last push
extern std::int32_t RowInterval;  // a push comes when RowTimer exceeds it
extern std::int32_t BrickColor;   // 0..3: the sprite-sheet column of every brick
extern std::int32_t BallStyle;    // 0 or 57: x offset of the ball image
extern bool GameOver;
extern std::int32_t Score;
extern std::int32_t BestScore;
extern float OverlayAlpha;  // opacity of the game-over overlay, 0..1

// ---- Rules, each run once a frame in this order -----------------------------

// Five full rows at the top, timer restarted.
void NewWall();
// The wall moves down one row and a new top row comes in.
void PushRow();
// The ball back at its start with a random horizontal step.
void Serve();
void UpdateBricks();
void UpdateBall();
void UpdatePaddle();
void DrawRowTimer();
void UpdateOverlay();

// One frame drawn back to front, from the view reset up to the present.
void DrawFrame();
// One pass of the frame loop: DrawFrame, then the present.
void PlayFrame();

// ---- Score display and high-score file --------------------------------------

struct DigitGlyph {
  char character;
  std::int16_t x1;  // left and right x of its image in the sprite sheet
  std::int16_t x2;
};
constexpr int DigitGlyphCount = 10;
extern const DigitGlyph DigitGlyphs[DigitGlyphCount];

// "scores.raw": 8 bytes, little-endian.
struct ScoreFileRecord {
  std::int32_t Best;
  std::int32_t Runs;  // how many times the program has ended, counted up to 10
};
constexpr int ScoreFileBytes = 8;
constexpr std::int32_t MostRuns = 10;
// The record as last read or written; both fields 0 at program start.
extern ScoreFileRecord ScoreRecord;

// Draws value in decimal so that its last digit ends at rightX, glyph tops at y.
void DrawNumber(std::int32_t value, std::int32_t rightX, std::int32_t y);
// Reads "scores.raw" beside the executable into ScoreRecord and BestScore.
void LoadScores();
// Counts this run and writes BestScore to "scores.raw".
void SaveScores();
