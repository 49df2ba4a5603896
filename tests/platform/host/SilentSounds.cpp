// Makes the game's four sounds as the game does, plays each once and ends:
// run by the no-audio test where no sound device can be opened.
#include <string>

#include "engine/Tarn.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string data = argv[1];
  TarnSound* sounds[4];
  const char* files[] = {"down.ogg", "break.ogg", "wall.ogg", "gameover.ogg"};
  for (int i = 0; i < 4; ++i) {
    sounds[i] = new TarnSound;
    sounds[i]->Load((data + "/" + files[i]).c_str(), 100, false, 1);
  }
  sounds[1]->SetVolume(50);
  for (TarnSound* sound : sounds) sound->Play();
  for (int i = 3; i >= 0; --i) delete sounds[i];
  return 0;
}
