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

// Writes the record and flushes it through to the disk.
bool WriteRecord(FILE* file) {
  unsigned char bytes[ScoreFileBytes];
  PutWord(bytes, ScoreRecord.Best);
  PutWord(bytes + 4, ScoreRecord.Runs);
  return std::fwrite(bytes, 1, sizeof bytes, file) == sizeof bytes && std::fflush(file) == 0 &&
         _commit(_fileno(file)) == 0;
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

  // A link to a score file kept elsewhere (a player's home, a shared score
  // folder) is followed: the file it names is the one replaced, and the link
  // stays.
  char target[MAX_PATH];
  if (FollowLinks(ResolveProgramPath("scores.raw"), target, sizeof target) == 0) return;
  // A file that is there is rewritten only when it is an ordinary file this
  // player may write; another user's file, one made read-only, a FIFO or a
  // device is left as it is. Opened for update, it is neither emptied nor
  // made here, and never waited on.
  FILE* current = OpenStream(target, "r+b");
  if (!current && _access(target, 0) == 0) return;
  ScoreRecord.Best = BestScore;

  // The record goes to a new file beside the old one and replaces it only
  // once all of it is on disk: a full disk or a power cut keeps the old best
  // score.
  const std::string fresh = std::string(target) + ".new";
  // Whatever an earlier save left there goes first: a FIFO would hold the
  // open forever, and a link would take the record elsewhere. A folder stays,
  // and so does the old file. The new one is then made afresh ("x"), so that
  // nothing put there meanwhile is followed or waited on.
  DeleteFileA(fresh.c_str());
  if (FILE* file = OpenStream(fresh.c_str(), "wbx")) {
    const bool written = WriteRecord(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || !MoveFileExA(fresh.c_str(), target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      DeleteFileA(fresh.c_str());
  } else if (current) {
    // A folder that takes no new file from this player but holds a score file
    // the player may write (a game installed for every user of a machine):
    // the file is rewritten where it is. There is no safer way left; a
    // failure part-way loses the old record.
    const std::string name = target;
    const std::size_t slash = name.rfind('\\');
    if (slash != std::string::npos && slash > 0 && _access(name.substr(0, slash).c_str(), 2) != 0 &&
        _chsize(_fileno(current), 0) == 0)
      WriteRecord(current);
  }
  if (current) std::fclose(current);
}
