// The score and best score in digit sprites, and the best score kept between
// runs in "scores.raw" beside the executable.
#include <cstdio>
#include <string>

#include "engine/Tarn.h"
#include "game/Game.h"
#include "platform/Win32.h"

const DigitGlyph DigitGlyphs[DigitGlyphCount] = {
    {'0', 10, 23}, {'1', 28, 35}, {'2', 41, 52},  {'3', 55, 67},   {'4', 70, 81},
    {'5', 85, 96}, {'6', 99, 111}, {'7', 115, 125}, {'8', 128, 140}, {'9', 143, 155},
};

namespace {

constexpr float GlyphTop = 154;
constexpr float GlyphBottom = 171;

const DigitGlyph* FindGlyph(char character) {
  for (const DigitGlyph& glyph : DigitGlyphs)
    if (glyph.character == character) return &glyph;
  return nullptr;
}

// The file is little-endian whatever the machine.
void PutWord(unsigned char* bytes, std::int32_t value) {
  const auto word = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
}

std::int32_t GetWord(const unsigned char* bytes) {
  std::uint32_t word = 0;
  for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return static_cast<std::int32_t>(word);
}

}  // namespace

void DrawNumber(std::int32_t value, std::int32_t rightX, std::int32_t y) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));

  // Characters without a glyph (the minus sign) take no room and draw nothing.
  int width = 0;
  for (const char* p = text; *p; ++p)
    if (const DigitGlyph* glyph = FindGlyph(*p)) width += glyph->x2 - glyph->x1;

  int x = rightX - width;
  for (const char* p = text; *p; ++p) {
    const DigitGlyph* glyph = FindGlyph(*p);
    if (!glyph) continue;
    SpriteSheet->BlendRegion(glyph->x1, GlyphTop, glyph->x2, GlyphBottom, static_cast<std::int16_t>(x),
                             static_cast<std::int16_t>(y), false, false);
    x += glyph->x2 - glyph->x1;
  }
}

void LoadScores() {
  FILE* file = OpenStream(ResolveProgramPath("scores.raw"), "rb");
  if (!file) {
    ScoreRecord.Best = 0;
    ScoreRecord.Runs = 0;
    return;
  }
  // A short file fills the record only as far as it goes.
  unsigned char bytes[ScoreFileBytes];
  PutWord(bytes, ScoreRecord.Best);
  PutWord(bytes + 4, ScoreRecord.Runs);
  std::fread(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  ScoreRecord.Best = GetWord(bytes);
  ScoreRecord.Runs = GetWord(bytes + 4);
  BestScore = ScoreRecord.Best;
}

void SaveScores() {
  // Counted wide, so that a file holding the largest count cannot overflow it.
  std::int64_t runs = static_cast<std::int64_t>(ScoreRecord.Runs) + 1;
  if (runs < 0) runs = 0;
  if (runs > MostRuns) runs = MostRuns;
  ScoreRecord.Runs = static_cast<std::int32_t>(runs);

  // The record goes to a new file beside the old one and replaces it only
  // once all of it is on disk: a full disk or a power cut keeps the old best
  // score.
  const std::string target = ResolveProgramPath("scores.raw");
  const std::string fresh = target + ".new";
  // Whatever an earlier save left there goes first: a FIFO would hold the
  // open forever, and a link would take the record elsewhere. A folder stays,
  // and so does the old file. The new one is then made afresh ("x"), so that
  // nothing put there meanwhile is followed or waited on.
  DeleteFileA(fresh.c_str());
  FILE* file = OpenStream(fresh.c_str(), "wbx");
  if (!file) return;
  ScoreRecord.Best = BestScore;
  unsigned char bytes[ScoreFileBytes];
  PutWord(bytes, ScoreRecord.Best);
  PutWord(bytes + 4, ScoreRecord.Runs);
  const bool written = std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fflush(file) == 0 &&
                       _commit(_fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed ||
      !MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    DeleteFileA(fresh.c_str());
}
