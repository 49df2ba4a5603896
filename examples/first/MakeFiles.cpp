// Makes the first program's two files in the folder it is given: ball.tga, a
// 32 x 32 ball with transparent corners, and bounce.wav, a short click.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, unsigned v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

bool Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  FILE* file = std::fopen(name.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Uncompressed 32-bit Targa, rows from the top: a dark rim, an orange body
// and a white highlight.
std::vector<std::uint8_t> Ball() {
  constexpr int Size = 32;
  std::vector<std::uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(tga, Size);
  Put16(tga, Size);
  tga.push_back(32);
  tga.push_back(0x28);  // rows from the top, 8 bits of alpha
  for (int y = 0; y < Size; ++y)
    for (int x = 0; x < Size; ++x) {
      const double d = std::hypot(x + 0.5 - 16, y + 0.5 - 16), h = std::hypot(x + 0.5 - 11, y + 0.5 - 11);
      std::uint8_t b = 0, g = 0, r = 0, a = 255;
      if (d > 15) a = 0;
      else if (d > 13) r = 140, g = 30, b = 20;
      else if (h < 4) r = 255, g = 255, b = 255;
      else r = 250, g = 140, b = 30;
      tga.insert(tga.end(), {b, g, r, a});
    }
  return tga;
}

// 16-bit mono PCM at 22050 Hz: 0.12 s of a 660 Hz tone dying away.
std::vector<std::uint8_t> Click() {
  constexpr unsigned Rate = 22050, Frames = Rate * 12 / 100;
  std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F'};
  Put32(wav, 36 + Frames * 2);
  wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(wav, 16);
  Put16(wav, 1);  // PCM
  Put16(wav, 1);  // mono
  Put32(wav, Rate);
  Put32(wav, Rate * 2);
  Put16(wav, 2);
  Put16(wav, 16);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  Put32(wav, Frames * 2);
  for (unsigned i = 0; i < Frames; ++i) {
    const double t = static_cast<double>(i) / Rate;
    Put16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::exp(-t * 30) *
                                                                     std::sin(2 * M_PI * 660 * t))));
  }
  return wav;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  if (!Write(folder + "/ball.tga", Ball()) || !Write(folder + "/bounce.wav", Click())) {
    std::perror(folder.c_str());
    return 1;
  }
  return 0;
}
