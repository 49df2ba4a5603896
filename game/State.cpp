// The game's process-wide state: its resources and the play state.
#include "game/Game.h"

TarnWindow* GameWindow;
TarnGraphic* PanelPicture;
TarnGraphic* SpriteSheet;
TarnGraphic* BackgroundPicture;
TarnSound* DownSound;
TarnSound* BreakSound;
TarnSound* WallSound;
TarnSound* GameOverSound;

BrickCell BrickGrid[BrickRows][BrickColumns];
float BallX;
float BallY;
float BallDX;
float BallDY;
std::int32_t PaddleX;
std::int32_t RowTimer;
std::int32_t RowInterval;
std::int32_t BrickColor;
std::int32_t BallStyle;
bool GameOver = true;  // the program starts on the game-over screen
std::int32_t Score;
std::int32_t BestScore;
float OverlayAlpha;

ScoreFileRecord ScoreRecord;
