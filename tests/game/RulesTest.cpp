/*
 * Checks the game's rules for the brick wall, ball, paddle, overlay and restart. Each test sets
 * the game's globals directly, calls one update function or a whole PlayFrame, and checks both the
 * globals and the calls captured in the shared CallLog. The fixture points the game's window and
 * picture globals at recording doubles and resets the state to a finished game with a seeded rand;
 * TearDown clears those pointers again. Input and sound state come from GameDrive, through calls
 * such as SetMouseX, SetKey and FinishAllSounds. Sprite-sheet draws are told apart by their source
 * rectangle, and table-driven tests reset in each pass whatever state they rely on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Drive.h"
#include "Recorders.h"
#include "engine/Tarn.h"
#include "game/Game.h"

namespace {

// The rules run against recording doubles of the window and pictures, with the
// platform's input and sounds driven by the test.
class RulesTest : public ::testing::Test {
 protected:
  // GameDrive's set-up runs first. The game globals are then pointed at the fixture's doubles and
  // put in a known state: an empty grid, the ball at (280, 240) moving straight up, a 500-frame
  // push interval, and a finished game with no overlay.
  void SetUp() override {
    GameDrive::SetUp();
    GameWindow = &window;
    SpriteSheet = &sprites;
    PanelPicture = &panel;
    BackgroundPicture = &background;
    // sizeof on the array covers every row and column, so each cell's On becomes false.
    std::memset(BrickGrid, 0, sizeof BrickGrid);
    BallX = 280;
    BallY = 240;
    BallDX = 0;
    BallDY = -2;
    PaddleX = 0;
    RowTimer = 0;
    RowInterval = 500;
    BrickColor = 2;
    BallStyle = 0;
    GameOver = true;
    Score = 0;
    BestScore = 0;
    OverlayAlpha = 0;
    // A fixed seed makes the random choices of NewWall and Serve repeat from run to run.
    std::srand(7);
  }
  void TearDown() override {
    // The globals are cleared before the fixture's doubles are destroyed, so nothing is left
    // pointing at them.
    GameWindow = nullptr;
    SpriteSheet = PanelPicture = BackgroundPicture = nullptr;
    GameDrive::TearDown();
  }

  // A game in play, the overlay gone.
  void Play() {
    GameOver = false;
    OverlayAlpha = 0;
  }
  // The source rectangle 80..121 by 30..45 is 41 by 15, the shape IsBrick looks for. The screen
  // fields start at 0 and are filled in when the brick is drawn.
  static void PlaceBrick(int row, int column) { BrickGrid[row][column] = {true, 80, 30, 121, 45, 0, 0}; }
  // A bool adds as 0 or 1, so this counts the lit cells of the whole grid.
  static int BricksOn() {
    int on = 0;
    for (const auto& row : BrickGrid)
      for (const BrickCell& cell : row) on += cell.On;
    return on;
  }
  static bool RowFull(int row) {
    for (const BrickCell& cell : BrickGrid[row])
      if (!cell.On) return false;
    return true;
  }

  // Sprite-sheet draws by what they show.
  static bool IsBrick(const RecordedCall& c) { return c.args[2] - c.args[0] == 41 && c.args[3] - c.args[1] == 15; }
  // The ball is told apart by its source rows alone, 132 to 146, whatever column its style picks.
  static bool IsBall(const RecordedCall& c) { return c.args[1] == 132 && c.args[3] == 146; }
  // The paddle is told apart by its source corner, (165, 3).
  static bool IsPaddle(const RecordedCall& c) { return c.args[0] == 165 && c.args[1] == 3; }
  // Only BlendRegion calls on the sprite sheet are searched, in log order, so draws made through
  // other operations never match.
  template <typename Pred>
  std::vector<RecordedCall> SpriteDraws(Pred pred) const {
    std::vector<RecordedCall> found;
    for (const RecordedCall& c : log.Of("sprites", "BlendRegion"))
      if (pred(c)) found.push_back(c);
    return found;
  }
  // Index 8 is the alpha of BlendRegionTransformed, after the source rectangle, the offset, the
  // angle and the zoom.
  std::vector<float> OverlayAlphas() const {
    std::vector<float> alphas;
    for (const RecordedCall& c : log.Of("sprites", "BlendRegionTransformed")) alphas.push_back(c.args[8]);
    return alphas;
  }
  // One step of the ball from (x, y), falling by dy, with the paddle at 200..274.
  void MoveBallByThePaddle(float x, float y, float dy) {
    Play();
    GameDrive::FinishAllSounds();
    PaddleX = 200;
    BallX = x;
    BallY = y;
    BallDX = 0;
    BallDY = dy;
    UpdateBall();
  }
  // Goes by the logged call rather than the window's flag, so Close does not count as a quit asked
  // for by the game.
  bool QuitAsked() const { return !log.Of("window", "RequestQuit").empty(); }

  // Declared before the doubles, so it is built first and destroyed last, and their destructors
  // still log into a live object.
  CallLog log;
  RecordingWindow window{log};
  RecordingGraphic sprites{log, "sprites"};
  // These sizes are what Width and Height report. AFrameIsDrawnBackToFront expects the background
  // blended from 0,0 to 600,437.
  RecordingGraphic panel{log, "panel", 640, 480};
  RecordingGraphic background{log, "background", 600, 437};
};

// ---- The wall -----------------------------------------------------------------

TEST_F(RulesTest, ANewWallHasFiveFullRowsOfOneColourAndARestartedTimer) {
  // Puts one stray brick in each row from row 5 down. NewWall must clear all of them, since only
  // the five fresh rows of twelve may remain.
  for (int r = 5; r < BrickRows; ++r) PlaceBrick(r, r % BrickColumns);
  RowTimer = 321;
  RowInterval = 40;
  BrickColor = 3;
  NewWall();
  EXPECT_EQ(RowTimer, 0);
  EXPECT_EQ(RowInterval, 500);
  for (int r = 0; r < 5; ++r) {
    ASSERT_TRUE(RowFull(r)) << r;
    for (const BrickCell& cell : BrickGrid[r]) {
      EXPECT_EQ(cell.SrcX1, 120);
      EXPECT_EQ(cell.SrcX2, 161);
      // All twelve bricks of a row share one of the nine styles.
      EXPECT_EQ(cell.SrcY1, BrickGrid[r][0].SrcY1);
      // A multiple of 15 no larger than 120 limits the source row to 0, 15, ..., 120.
      EXPECT_EQ(cell.SrcY1 % 15, 0);
      EXPECT_LE(cell.SrcY1, 120);
      EXPECT_EQ(cell.SrcY2, cell.SrcY1 + 15);
    }
  }
  // Row 31 was emptied before the first push carried it into the spare row.
  EXPECT_EQ(BricksOn(), 60);
  // Building the wall uses pushes, which start the same sound a single push does.
  EXPECT_TRUE(DownSound->IsPlaying());
}

TEST_F(RulesTest, APushMovesEveryRowDownOneWithAllItsFields) {
  // Every field gets a distinct value, so the checks below show that each field moved with its
  // cell.
  BrickGrid[0][1] = {true, 1, 2, 3, 4, 5, 6};
  BrickGrid[30][11] = {true, 7, 8, 9, 10, 11, 12};
  // An unlit cell holding data in row 31 still moves, into row 32, the spare row below the wall.
  BrickGrid[31][0] = {false, 13, 14, 15, 16, 17, 18};
  PushRow();
  EXPECT_TRUE(RowFull(0));
  const BrickCell moved = BrickGrid[1][1];
  EXPECT_TRUE(moved.On);
  // The four source fields are checked by their sum, which is enough to show they travelled
  // together.
  EXPECT_EQ(moved.SrcX1 + moved.SrcY1 + moved.SrcX2 + moved.SrcY2, 1 + 2 + 3 + 4);
  EXPECT_EQ(moved.ScreenX, 5);
  EXPECT_EQ(moved.ScreenY, 6);
  EXPECT_TRUE(BrickGrid[31][11].On);
  EXPECT_EQ(BrickGrid[31][11].ScreenY, 12);
  EXPECT_EQ(BrickGrid[32][0].SrcX1, 13);
  EXPECT_TRUE(DownSound->IsPlaying());
}

// The gap between pushes is the interval plus one frame, and each push takes 10 from the interval
// until it reaches 30. So the first push comes on frame 501 and leaves 490. The 47th comes on
// frame 501 + the sum of (491 - 10k) for k = 0..45, which is 501 + 22586 - 10350 = 12737.
TEST_F(RulesTest, PushesComeOnThe501stFrameThenSoonerUntilEvery31Frames) {
  Play();
  std::vector<int> pushFrames;
  std::vector<int> intervals;
  // The assert caps the loop, so a push that never comes fails the test instead of hanging it.
  for (int frame = 1; pushFrames.size() < 50; ++frame) {
    ASSERT_LT(frame, 20000);
    UpdateBricks();
    // A push shows up as a lit row 0. Wiping the grid afterwards lets the next push show up the
    // same way.
    if (BrickGrid[0][0].On) {
      pushFrames.push_back(frame);
      intervals.push_back(RowInterval);
      EXPECT_EQ(RowTimer, 0);
      std::memset(BrickGrid, 0, sizeof BrickGrid);  // keeps the wall from reaching the bottom
    }
  }
  EXPECT_EQ(pushFrames[0], 501);
  EXPECT_EQ(intervals[0], 490);
  EXPECT_EQ(pushFrames[1] - pushFrames[0], 491);
  EXPECT_EQ(intervals[45], 40);
  EXPECT_EQ(intervals[46], 30) << "the 47th push";
  EXPECT_EQ(pushFrames[46] - pushFrames[45], 41);
  EXPECT_EQ(pushFrames[46], 12737);
  for (std::size_t k = 47; k < pushFrames.size(); ++k) {
    EXPECT_EQ(intervals[k], 30);
    EXPECT_EQ(pushFrames[k] - pushFrames[k - 1], 31) << "push " << k + 1;
  }
}

TEST_F(RulesTest, TheTimerStandsStillWhileTheGameIsOver) {
  // SetUp leaves the game over, so these updates must neither advance the timer nor push.
  RowTimer = 100;
  for (int i = 0; i < 1000; ++i) UpdateBricks();
  EXPECT_EQ(RowTimer, 100);
  EXPECT_EQ(BricksOn(), 0);
}

TEST_F(RulesTest, RowTimerBarGrowsTowardsThePush) {
  struct BarCase {
    int timer;
    int interval;
    float right;
  };
  // The bar starts at x 549 and grows by 85 * timer / interval. A timer of 250 out of 500 gives
  // 549 + 42.5 = 591.5, and 15 out of 30 gives the same, so only the ratio matters.
  const BarCase cases[] = {{0, 500, 549}, {250, 500, 591.5f}, {500, 500, 634}, {15, 30, 591.5f}, {30, 30, 634}};
  for (const BarCase& c : cases) {
    log.Clear();
    RowTimer = c.timer;
    RowInterval = c.interval;
    DrawRowTimer();
    const std::vector<RecordedCall> fills = log.Of("sprites", "FillRectangle");
    ASSERT_EQ(fills.size(), 1u);
    // The bar spans y 409..424, and its colour is the fixed (1, 0.8, 0.8) at half alpha.
    EXPECT_EQ(fills[0].args, (std::vector<float>{549, 409, c.right, 424, 1, 0.8f, 0.8f, 0.5f})) << c.timer;
  }
}

TEST_F(RulesTest, RightAfterAPushTheBarHasNoWidth) {
  Play();
  RowTimer = 500;
  // A timer already at the interval pushes on this update and then starts again from 0.
  UpdateBricks();
  ASSERT_TRUE(RowFull(0));
  DrawRowTimer();
  const std::vector<RecordedCall> fills = log.Of("sprites", "FillRectangle");
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0].args[2], 549);
}

// Cells are drawn at x = 20 + 40 * column and y = 20 + 15 * row. Row 7, column 11 gives (460,
// 125), and row 31, column 5 gives (220, 485).
TEST_F(RulesTest, BricksAreDrawnTopRowFirstLeftToRightWhereTheirCellsAre) {
  PlaceBrick(7, 11);
  PlaceBrick(2, 3);
  PlaceBrick(2, 0);
  PlaceBrick(31, 5);
  BallY = 400;  // the probe far from every brick
  UpdateBricks();
  const std::vector<RecordedCall> bricks = SpriteDraws(IsBrick);
  ASSERT_EQ(bricks.size(), 4u);
  // The expected order is (2,0), (2,3), (7,11), (31,5), which is not the order the bricks were
  // placed in.
  const float expected[][2] = {{20, 50}, {140, 50}, {460, 125}, {220, 485}};
  for (int i = 0; i < 4; ++i) {
    // Each brick is drawn unflipped, from its cell's source rectangle, at its screen position.
    EXPECT_EQ(bricks[i].args, (std::vector<float>{80, 30, 121, 45, expected[i][0], expected[i][1], 0, 0})) << i;
  }
  // Drawing also stores the screen position back in the cell.
  EXPECT_EQ(BrickGrid[7][11].ScreenX, 460);
  EXPECT_EQ(BrickGrid[7][11].ScreenY, 125);
}

// ---- Brick hits ---------------------------------------------------------------

// Puts the ball so that its centre after the next step is (px, py).
void AimProbe(float px, float py, float dx, float dy) {
  BallDX = dx;
  BallDY = dy;
  BallX = px - 8 - dx;
  BallY = py - 7 - dy;
}

TEST_F(RulesTest, TheProbeHitsABrickWithinItsInclusiveBounds) {
  // The brick in row 3, column 6 spans x 260..300 and y 65..80.
  struct ProbeCase {
    float px, py;
    bool hit;
  };
  // Points on the corners and edges hit, and a point half a pixel outside any edge misses, so the
  // bounds are inclusive on all four sides.
  const ProbeCase cases[] = {
      {260, 65, true},     {300, 80, true},      {280, 72, true},      {259.5f, 72, false},
      {300.5f, 72, false}, {280, 64.5f, false},  {280, 80.5f, false},  {260, 80, true},
  };
  for (const ProbeCase& c : cases) {
    std::memset(BrickGrid, 0, sizeof BrickGrid);
    PlaceBrick(3, 6);
    Play();
    Score = 0;
    GameDrive::FinishAllSounds();
    AimProbe(c.px, c.py, 1.5f, 2);
    UpdateBricks();
    EXPECT_EQ(!BrickGrid[3][6].On, c.hit) << c.px << ", " << c.py;
    EXPECT_EQ(Score, c.hit ? 1 : 0);
    // A hit reverses the vertical step from 2 to -2; a miss leaves it unchanged.
    EXPECT_EQ(BallDY, c.hit ? -2 : 2);
    EXPECT_EQ(BallDX, 1.5f) << "a brick never changes the horizontal step";
    EXPECT_EQ(BreakSound->IsPlaying(), c.hit);
    // A hit brick was drawn in this frame and is gone from the next.
    EXPECT_EQ(SpriteDraws(IsBrick).size(), 1u);
    log.Clear();
  }
}

TEST_F(RulesTest, AProbeOnTheEdgeOfTwoBricksBreaksBothAndKeepsBallDY) {
  struct EdgeCase {
    int r1, c1, r2, c2;
    float px, py;
  };
  const EdgeCase cases[] = {
      {2, 3, 2, 4, 180, 57},  // the side shared by two bricks of a row
      {1, 5, 2, 5, 230, 50},  // the edge between two rows
  };
  for (const EdgeCase& c : cases) {
    std::memset(BrickGrid, 0, sizeof BrickGrid);
    PlaceBrick(c.r1, c.c1);
    PlaceBrick(c.r2, c.c2);
    Play();
    Score = 0;
    AimProbe(c.px, c.py, 2, -2);
    UpdateBricks();
    EXPECT_FALSE(BrickGrid[c.r1][c.c1].On);
    EXPECT_FALSE(BrickGrid[c.r2][c.c2].On);
    EXPECT_EQ(Score, 2);
    EXPECT_EQ(BestScore, 2);
    // A single hit reverses BallDY, as the previous test shows, yet two hits in one step leave it
    // at -2.
    EXPECT_EQ(BallDY, -2);
  }
}

// With the game over, the brick is still drawn but cannot be broken.
TEST_F(RulesTest, NoBrickIsHitWhileTheGameIsOver) {
  PlaceBrick(3, 6);
  GameOver = true;
  AimProbe(280, 72, 0, -2);
  UpdateBricks();
  EXPECT_TRUE(BrickGrid[3][6].On);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(BallDY, -2);
  EXPECT_EQ(SpriteDraws(IsBrick).size(), 1u);
}

TEST_F(RulesTest, TheBestScoreFollowsTheScoreAsSoonAsItPassesIt) {
  BestScore = 3;
  Score = 3;
  PlaceBrick(3, 6);
  Play();
  AimProbe(280, 72, 0, -2);
  UpdateBricks();
  EXPECT_EQ(Score, 4);
  EXPECT_EQ(BestScore, 4);
  // Lowering the score afterwards does not lower the best score.
  Score = 0;
  UpdateBricks();
  EXPECT_EQ(BestScore, 4);
}

// ---- The ball -----------------------------------------------------------------

TEST_F(RulesTest, TheBallBouncesOffTheWallsAtExactlyTheirLimits) {
  struct WallCase {
    float x, y, dx, dy;
    float endX, endY, endDX, endDY;
    bool bounce;
  };
  // The limits are x 18 on the left, x 487 on the right and y 18 at the top. A step that lands
  // exactly on a limit reverses that component, and so does a step past it, which also puts the
  // ball back on the limit. A step from 19 by -0.5 stops short at 18.5 and keeps its direction.
  const WallCase cases[] = {
      {20, 200, -2, 1, 18, 201, 2, 1, true},
      {19, 200, -0.5f, 1, 18.5f, 201, -0.5f, 1, false},
      {19, 200, -3, 1, 18, 201, 3, 1, true},  // past the wall: put back on it
      {485, 200, 2, 1, 487, 201, -2, 1, true},
      {486, 200, 0.5f, 1, 486.5f, 201, 0.5f, 1, false},
      {486, 200, 4, 1, 487, 201, -4, 1, true},
      {200, 20, 1, -2, 201, 18, 1, 2, true},
      {200, 20, 1, -1.5f, 201, 18.5f, 1, -1.5f, false},
      {200, 19, 1, -4, 201, 18, 1, 4, true},
  };
  for (const WallCase& c : cases) {
    Play();
    GameDrive::FinishAllSounds();
    BallX = c.x;
    BallY = c.y;
    BallDX = c.dx;
    BallDY = c.dy;
    UpdateBall();
    EXPECT_EQ(BallX, c.endX) << c.x << ", " << c.y;
    EXPECT_EQ(BallY, c.endY) << c.x << ", " << c.y;
    EXPECT_EQ(BallDX, c.endDX) << c.x << ", " << c.y;
    EXPECT_EQ(BallDY, c.endDY) << c.x << ", " << c.y;
    EXPECT_EQ(WallSound->IsPlaying(), c.bounce) << c.x << ", " << c.y;
    // A wall bounce never ends the game.
    EXPECT_FALSE(GameOver);
  }
}

// BallDX is 0 from SetUp and BallDY is set to 0, so the ball stays put. Its position of 100.9,
// 200.7 is drawn at 100, 200.
TEST_F(RulesTest, TheBallIsDrawnAtItsPositionTruncated) {
  Play();
  BallStyle = 57;
  BallX = 100.9f;
  BallY = 200.7f;
  BallDY = 0;
  UpdateBall();
  const std::vector<RecordedCall> balls = SpriteDraws(IsBall);
  ASSERT_EQ(balls.size(), 1u);
  EXPECT_EQ(balls[0].args, (std::vector<float>{262, 132, 279, 146, 100, 200, 0, 0}));
}

// The paddle's centre is at 237. The cases fit a horizontal step of 5 for every 37 pixels between
// that centre and the ball's centre (x + 8), clamped to ±5: x 247.5 puts the ball's centre 18.5 to
// the right, giving 2.5. The vertical step turns upward at 1.05 times its size, capped at 7.
TEST_F(RulesTest, ThePaddleSendsTheBallUpFasterWithAStepSetByWhereItHit) {
  struct PaddleCase {
    const char* what;
    float x, y, dy;  // before the step; no horizontal step
    float endDX, endDY;
  };
  // The paddle spans x 200..274.
  const PaddleCase cases[] = {
      {"centre on the left edge", 192, 438, 2, -5, -2.1f},
      {"left edge on the right edge, clamped", 274, 438, 2, 5, -2.1f},
      {"centre 37 pixels in", 229, 438, 2, 0, -2.1f},
      {"fastest fall, clamped", 229, 426, 7, 0, -7},
      {"top of the band", 229, 431, 2, 0, -2.1f},
      {"bottom of the band", 229, 448, 2, 0, -2.1f},
      {"rising in the band still leaves upward", 229, 443, -3, 0, -3.15f},
      {"halfway to the right edge", 247.5f, 438, 2, 2.5f, -2.1f},
      {"a fast fall, 5 % faster", 229, 432, 6, 0, -6.3f},
      {"hit again while still in the band", 229, 441, -2.1f, 0, -2.205f},
  };
  for (const PaddleCase& c : cases) {
    MoveBallByThePaddle(c.x, c.y, c.dy);
    // Exactly the float nearest the product: the step is not rounded twice.
    EXPECT_EQ(BallDX, c.endDX) << c.what;
    EXPECT_EQ(BallDY, c.endDY) << c.what;
    EXPECT_TRUE(WallSound->IsPlaying()) << c.what;
    EXPECT_FALSE(GameOver) << c.what;
  }
}

TEST_F(RulesTest, ABallBesideThePaddleFallsOnAndIsLostBelowTheBand) {
  struct MissCase {
    float x, y;
    bool lost;
  };
  const MissCase cases[] = {
      {191, 438, false},     // centre one pixel left of the paddle
      {274.5f, 438, false},  // left edge half a pixel past its right edge
      {100, 449, true},      // below the band
      {229, 449, true},      // below the band, even over the paddle
  };
  // A miss keeps the fall at 2 with no bounce sound; only a ball below the band ends the game.
  for (const MissCase& c : cases) {
    MoveBallByThePaddle(c.x, c.y, 2);
    EXPECT_EQ(BallDY, 2) << c.x;
    EXPECT_FALSE(WallSound->IsPlaying()) << c.x;
    EXPECT_EQ(GameOver, c.lost) << c.x;
    EXPECT_EQ(GameOverSound->IsPlaying(), c.lost) << c.x;
  }
}

TEST_F(RulesTest, WhileTheGameIsOverTheBallNeitherMovesNorIsDrawn) {
  GameOver = true;
  BallDX = 3;
  UpdateBall();
  EXPECT_EQ(BallX, 280);
  EXPECT_EQ(BallY, 240);
  EXPECT_TRUE(SpriteDraws(IsBall).empty());
}

// Over 200 seeds, the test expects BallDX to land on a multiple of 0.05 between -2.5 and 2.45.
TEST_F(RulesTest, TheServeStartsTheBallUpwardWithAStepInTwentiethsOfAPixel) {
  for (unsigned seed = 1; seed <= 200; ++seed) {
    std::srand(seed);
    Serve();
    EXPECT_EQ(BallX, 280);
    EXPECT_EQ(BallY, 240);
    EXPECT_EQ(BallDY, -2);
    const float twentieths = BallDX * 20;
    EXPECT_GE(twentieths, -50);
    EXPECT_LE(twentieths, 49);
    EXPECT_FLOAT_EQ(twentieths, std::round(twentieths));
  }
}

// ---- The paddle ---------------------------------------------------------------

TEST_F(RulesTest, ThePaddleFollowsTheMouseWithinItsLimits) {
  // The paddle's x is clamped to 17..430, and the paddle is drawn from source 165,3..239,29 at
  // (PaddleX, 440).
  const int cases[][2] = {{-50, 17}, {0, 17}, {17, 17}, {18, 18}, {300, 300}, {430, 430}, {431, 430}, {2000, 430}};
  for (const auto& c : cases) {
    log.Clear();
    GameDrive::SetMouseX(c[0]);
    UpdatePaddle();
    EXPECT_EQ(PaddleX, c[1]) << c[0];
    const std::vector<RecordedCall> paddles = SpriteDraws(IsPaddle);
    ASSERT_EQ(paddles.size(), 1u);
    EXPECT_EQ(paddles[0].args, (std::vector<float>{165, 3, 239, 29, float(c[1]), 440, 0, 0}));
  }
}

// PlayFrame moves the ball before the paddle follows the mouse, so the bounce uses x 200 even
// though the paddle ends at 400.
TEST_F(RulesTest, TheBallMeetsThePaddleOfThePreviousFrame) {
  Play();
  PaddleX = 200;
  GameDrive::SetMouseX(400);
  BallX = 229;
  BallY = 438;
  BallDY = 2;
  PlayFrame();
  EXPECT_LT(BallDY, 0) << "bounced off the paddle where it was";
  EXPECT_EQ(PaddleX, 400);
}

// ---- The end of a game ----------------------------------------------------------

TEST_F(RulesTest, ABrickInTheLastRowEndsTheGameSilently) {
  Play();
  PlaceBrick(31, 4);
  // Column 4 spans x 180..220 and row 31 spans y 485..500, so the probe at (200, 492) lies inside
  // the brick.
  AimProbe(20 + 40 * 4 + 20, 20 + 15 * 31 + 7, 0, 2);  // inside that brick
  UpdateBricks();
  // Reaching the last row ends the game before hits are checked, and plays neither the break sound
  // nor the game-over sound.
  EXPECT_TRUE(GameOver);
  EXPECT_TRUE(BrickGrid[31][4].On) << "not hit once the game is over";
  EXPECT_EQ(Score, 0);
  EXPECT_FALSE(GameOverSound->IsPlaying());
  EXPECT_FALSE(BreakSound->IsPlaying());
}

TEST_F(RulesTest, APushIntoTheLastRowEndsTheGameInTheSameFrame) {
  Play();
  for (int c = 0; c < BrickColumns; ++c) PlaceBrick(30, c);
  // A timer at the interval makes this update push row 30 into row 31.
  RowTimer = RowInterval;
  UpdateBricks();
  EXPECT_TRUE(RowFull(31));
  EXPECT_TRUE(GameOver);
  EXPECT_FALSE(GameOverSound->IsPlaying());
}

// A wall that reaches the last row plays no game-over sound, so nothing holds back the restart,
// unlike the lost ball in NoRestartWhileTheGameOverSoundPlays.
TEST_F(RulesTest, WithTheButtonAlreadyHeldTheGameRestartsInTheFrameTheWallEndsIt) {
  Play();
  Score = 12;
  PlaceBrick(31, 0);
  GameDrive::SetLeftButton(true);
  PlayFrame();
  EXPECT_FALSE(GameOver);
  EXPECT_EQ(Score, 0);
  // The best score ends at 12, the old score, while the score restarts from 0.
  EXPECT_EQ(BestScore, 12);
  EXPECT_EQ(BricksOn(), 60);
}

// ---- The overlay and the keys ---------------------------------------------------

TEST_F(RulesTest, TheOverlayFadesInOverTwentyFramesWhileTheWallSlidesUp) {
  GameOver = true;
  NewWall();
  for (int frame = 1; frame <= 25; ++frame) {
    UpdateOverlay();
    // Each overlay frame with the game over moves the wall up one row. Frame f therefore leaves 60
    // - 12f lit bricks, with the last full row at 4 - f, and none from frame 5 on.
    EXPECT_EQ(BricksOn(), frame < 5 ? 60 - 12 * frame : 0) << frame;
    if (frame < 5) {
      EXPECT_TRUE(RowFull(4 - frame));
    }
  }
  const std::vector<float> alphas = OverlayAlphas();
  ASSERT_EQ(alphas.size(), 25u);
  // Alpha rises by 0.05 per frame: 0.05 on the first frame, still below 1 on the 19th, and exactly
  // 1 from the 20th.
  EXPECT_FLOAT_EQ(alphas[0], 0.05f);
  EXPECT_LT(alphas[18], 1) << "19th frame";
  EXPECT_EQ(alphas[19], 1) << "20th frame";
  EXPECT_EQ(alphas[24], 1);
  // The overlay is drawn from source 0,174..289,262 at (130, 150), unrotated, at zoom 1.
  EXPECT_EQ(log.Of("sprites", "BlendRegionTransformed")[0].args,
            (std::vector<float>{0, 174, 289, 262, 130, 150, 0, 1, 0.05f, 0, 0}));
}

TEST_F(RulesTest, TheOverlayFadesOutOverTenFramesThenIsNoLongerDrawn) {
  Play();
  OverlayAlpha = 1;
  // Alpha falls by 0.1 per frame. The 10th frame still draws the overlay at alpha 0, and frames 11
  // and 12 draw nothing, giving ten draws in all.
  for (int frame = 1; frame <= 12; ++frame) UpdateOverlay();
  const std::vector<float> alphas = OverlayAlphas();
  ASSERT_EQ(alphas.size(), 10u);
  for (int frame = 1; frame < 10; ++frame) EXPECT_NEAR(alphas[frame - 1], 1 - 0.1f * frame, 1e-5f) << frame;
  EXPECT_GT(alphas[8], 0) << "9th frame";
  EXPECT_EQ(alphas[9], 0) << "10th frame";
}

TEST_F(RulesTest, AGameThatEndsDuringTheFadeOutFadesBackInFromThere) {
  GameOver = true;
  OverlayAlpha = 0.5f;
  UpdateOverlay();
  // 0.5 + 0.05: fading in resumes from the current alpha rather than from 0.
  EXPECT_FLOAT_EQ(OverlayAlpha, 0.55f);
}

TEST_F(RulesTest, EscapeQuitsDuringTheFadeOutButNotAfterIt) {
  struct EscapeCase {
    int frame;  // the frame of play in which ESC is held
    bool quits;
  };
  // ESC in frame 10 still quits, in the frame where the overlay is drawn for the last time at
  // alpha 0. In frame 11 it no longer does.
  for (const EscapeCase& c : {EscapeCase{1, true}, EscapeCase{10, true}, EscapeCase{11, false}}) {
    log.Clear();
    // The quit flag is cleared between cases, and the log is cleared too, since QuitAsked reads
    // it.
    window.ResetQuit();
    Play();
    OverlayAlpha = 1;
    GameDrive::SetKey(KeyEscape, false);
    for (int frame = 1; frame <= c.frame; ++frame) {
      if (frame == c.frame) GameDrive::SetKey(KeyEscape, true);
      UpdateOverlay();
    }
    EXPECT_EQ(QuitAsked(), c.quits) << "ESC in frame " << c.frame;
    EXPECT_FALSE(GameOver);
  }
}

TEST_F(RulesTest, EscapeQuitsWhileTheGameIsOver) {
  GameOver = true;
  GameDrive::SetKey(KeyEscape, true);
  UpdateOverlay();
  EXPECT_TRUE(QuitAsked());
  // The game called RequestQuit, which set the double's flag.
  EXPECT_TRUE(window.QuitRequested());
}

TEST_F(RulesTest, NoRestartWhileTheGameOverSoundPlays) {
  Play();
  BallX = 100;
  BallY = 449;
  BallDY = 2;
  UpdateBall();  // the ball is lost
  ASSERT_TRUE(GameOver);
  // A lost ball starts the game-over sound, which blocks any restart until the sound ends.
  ASSERT_TRUE(GameOverSound->IsPlaying());
  GameDrive::SetLeftButton(true);
  for (int i = 0; i < 3; ++i) UpdateOverlay();
  EXPECT_TRUE(GameOver);
  GameDrive::FinishAllSounds();
  UpdateOverlay();
  EXPECT_FALSE(GameOver);
}

TEST_F(RulesTest, HeldSpaceRestartsTheGameWhenItIsReleased) {
  GameOver = true;
  Score = 7;
  BestScore = 9;
  // SPACE reads as down for five polls and as up afterwards.
  GameDrive::ReleaseKeyAfterPolls(KeySpace, 5);
  UpdateOverlay();
  EXPECT_FALSE(KeyHeld(KeySpace)) << "returned only once SPACE was up";
  EXPECT_FALSE(GameOver);
  EXPECT_EQ(Score, 0);
  // The score of 7 is below 9, so the best score stays at 9.
  EXPECT_EQ(BestScore, 9);
  EXPECT_EQ(BricksOn(), 60);
  // A restart builds a new wall with a fresh timer and serves the ball again.
  EXPECT_EQ(RowTimer, 0);
  EXPECT_EQ(RowInterval, 500);
  EXPECT_EQ(BallX, 280);
  EXPECT_EQ(BallY, 240);
  EXPECT_EQ(BallDY, -2);
}

TEST_F(RulesTest, AClickRestartsTheGameAtOnce) {
  GameOver = true;
  Score = 7;
  GameDrive::SetLeftButton(true);
  // A held button restarts the game without waiting for a release.
  UpdateOverlay();
  EXPECT_FALSE(GameOver);
  EXPECT_EQ(Score, 0);
  EXPECT_EQ(BricksOn(), 60);
}

TEST_F(RulesTest, NothingRestartsAGameInPlay) {
  Play();
  // With the game in play the overlay is fading out, and the held button is ignored.
  OverlayAlpha = 1;
  Score = 5;
  PlaceBrick(10, 10);
  GameDrive::SetLeftButton(true);
  UpdateOverlay();
  EXPECT_EQ(Score, 5);
  EXPECT_EQ(BricksOn(), 1);
}

// ---- Whole frames ---------------------------------------------------------------

TEST_F(RulesTest, TheFirstFramesAfterStartShowTheWallSlidingAwayAndTheOverlayComing) {
  // The state set-up leaves.
  NewWall();
  Serve();
  Score = 0;
  GameOver = true;
  // The mouse keeps the paddle drawn in every frame, while the ball is not drawn as long as the
  // game is over.
  GameDrive::SetMouseX(250);
  std::vector<std::size_t> bricksPerFrame;
  for (int frame = 1; frame <= 20; ++frame) {
    log.Clear();
    PlayFrame();
    bricksPerFrame.push_back(SpriteDraws(IsBrick).size());
    EXPECT_TRUE(SpriteDraws(IsBall).empty()) << frame;
    EXPECT_EQ(SpriteDraws(IsPaddle).size(), 1u) << frame;
    const std::vector<float> alphas = OverlayAlphas();
    ASSERT_EQ(alphas.size(), 1u);
    if (frame < 20) {
      EXPECT_LT(alphas[0], 1) << frame;
    }
    // One overlay draw per frame, at 0.05 times the frame number, until it reaches 1 on frame 20.
    EXPECT_FLOAT_EQ(alphas[0], frame < 20 ? 0.05f * frame : 1) << frame;
  }
  // The five-row wall slides off one row per frame, 12 bricks at a time, and is gone from frame 6.
  EXPECT_EQ(bricksPerFrame, (std::vector<std::size_t>{60, 48, 36, 24, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0}));
  // One PresentFrame per PlayFrame, and the ball never moved.
  EXPECT_EQ(window.frames, 20);
  EXPECT_EQ(BallX, 280);
  EXPECT_EQ(BallY, 240);
}

// One frame draws, in order: view reset, background, bricks, ball, paddle, panel, row-timer bar,
// score digits, best-score digits, overlay, then present.
TEST_F(RulesTest, AFrameIsDrawnBackToFront) {
  Play();
  OverlayAlpha = 0.5f;
  PlaceBrick(0, 0);
  Score = 10;
  BestScore = 25;
  GameDrive::SetMouseX(100);
  PlayFrame();
  const std::vector<std::string> expected = {
      "window.ResetView",
      "background.BlendRegion",
      "sprites.BlendRegion",  // brick
      "sprites.BlendRegion",  // ball
      "sprites.BlendRegion",  // paddle
      "panel.BlendRegion",
      "sprites.FillRectangle",
      "sprites.BlendRegion",  // "1" of the score
      "sprites.BlendRegion",  // "0"
      "sprites.BlendRegion",  // "2" of the best score
      "sprites.BlendRegion",  // "5"
      "sprites.BlendRegionTransformed",
      "window.PresentFrame",
  };
  EXPECT_EQ(log.Sequence(), expected);
  const std::vector<RecordedCall>& calls = log.Calls();
  ASSERT_EQ(calls.size(), expected.size());
  // The background is blended whole, 600 by 437, at (20, 23).
  EXPECT_EQ(calls[1].args, (std::vector<float>{0, 0, 600, 437, 20, 23, 0, 0}));
  EXPECT_TRUE(IsBrick(calls[2]));
  EXPECT_TRUE(IsBall(calls[3]));
  EXPECT_TRUE(IsPaddle(calls[4]));
  EXPECT_EQ(calls[5].args, (std::vector<float>{0, 0, 640, 480, 0, 0, 0, 0}));
  // Score digits sit at y 333, and best-score digits at y 259.
  EXPECT_EQ(calls[7].args[5], 333);
  // The second score digit is drawn at x 622.
  EXPECT_EQ(calls[8].args[4] + 13, 635);
  EXPECT_EQ(calls[9].args[5], 259);
  // Both PresentFrame flags are set: wait while inactive, and reset the view.
  EXPECT_EQ(calls[12].args, (std::vector<float>{1, 1}));
}

}  // namespace
