// Writes the game's data folder: every picture and sound the game loads.
//   tumblewall_assetgen <data folder> <DejaVu font folder>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "assets/Pictures.h"
#include "assets/SavePicture.h"
#include "assets/Sounds.h"

namespace {

// Prints the message with the tool's name and returns false, so a caller can return Fail(...)
// straight away.
bool Fail(const std::string& message) {
  std::fprintf(stderr, "tumblewall_assetgen: %s\n", message.c_str());
  return false;
}

// Creates the folder, opens both fonts, then writes the four pictures and four sounds, stopping at
// the first failure; files already written stay behind.
bool Generate(const std::string& folder, const std::string& fontFolder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error_code form reports failure instead of throwing, and a folder that already exists is
  // not an error.
  if (ec) return Fail("cannot create " + folder + ": " + ec.message());

  assets::Fonts fonts;
  if (!fonts.bold.Open(fontFolder + "/DejaVuSans-Bold.ttf")) return Fail(fonts.bold.Error());
  if (!fonts.condensedBold.Open(fontFolder + "/DejaVuSansCondensed-Bold.ttf"))
    return Fail(fonts.condensedBold.Error());

  std::string error;
  const std::string base = folder + "/";
  // The || stops at the first save that fails, and that save leaves its message in error.
  if (!assets::SaveTarga(assets::DrawPanel(fonts), base + "panel.tga", &error) ||
      !assets::SaveTarga(assets::DrawSpriteSheet(fonts), base + "sprites.tga", &error) ||
      !assets::SaveTarga(assets::DrawBackground(1), base + "background1.tga", &error) ||
      !assets::SaveTarga(assets::DrawBackground(2), base + "background2.tga", &error))
    return Fail(error);

  struct {
    const char* name;
    std::vector<float> (*make)();
  } const sounds[] = {{"down.ogg", assets::SynthesiseDown},
                      {"break.ogg", assets::SynthesiseBreak},
                      {"wall.ogg", assets::SynthesiseWall},
                      {"gameover.ogg", assets::SynthesiseGameOver}};
  // Each Ogg stream gets its own serial number, 1 to 4.
  int serial = 1;
  for (const auto& sound : sounds)
    if (!assets::WriteOggVorbis(sound.make(), assets::kSoundRate, serial++, base + sound.name, &error))
      return Fail(error);
  return true;
}

}  // namespace

// Exits 2 on wrong usage, 1 if generation fails and 0 on success.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tumblewall_assetgen <data folder> <font folder>\n");
    return 2;
  }
  return Generate(argv[1], argv[2]) ? 0 : 1;
}
