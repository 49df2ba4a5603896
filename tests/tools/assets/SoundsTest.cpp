// The generated sound effects, decoded with vorbisfile: lengths, levels, and
// silent ends so that no sound starts or stops with a click.
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "tools/assets/DataFiles.h"

namespace {

struct Decoded {
  int channels = 0;
  long rate = 0;
  std::vector<float> samples;  // first channel, -1..1
};

Decoded Decode(const std::string& path) {
  Decoded out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  OggVorbis_File vf;
  if (ov_open_callbacks(file, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) != 0) {
    std::fclose(file);
    return out;
  }
  vorbis_info* info = ov_info(&vf, -1);
  out.channels = info->channels;
  out.rate = info->rate;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    long got = ov_read_float(&vf, &pcm, 4096, &section);
    if (got <= 0) break;
    out.samples.insert(out.samples.end(), pcm[0], pcm[0] + got);
  }
  ov_clear(&vf);  // closes the file
  return out;
}

float Peak(const std::vector<float>& s, size_t from, size_t to) {
  float peak = 0;
  for (size_t i = from; i < to && i < s.size(); ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

struct SoundCase {
  const char* name;
  double minSeconds, maxSeconds;
};

class SoundFile : public ::testing::TestWithParam<SoundCase> {};

TEST_P(SoundFile, HasItsLengthLevelAndSilentEnds) {
  const SoundCase& c = GetParam();
  Decoded sound = Decode(DataPath(c.name));
  ASSERT_EQ(sound.channels, 1);
  ASSERT_EQ(sound.rate, 44100);
  const size_t n = sound.samples.size();
  double seconds = static_cast<double>(n) / sound.rate;
  EXPECT_GE(seconds, c.minSeconds);
  EXPECT_LE(seconds, c.maxSeconds);

  // Loud enough to hear, and never clipped.
  float peak = Peak(sound.samples, 0, n);
  EXPECT_GT(peak, 0.4f);
  EXPECT_LT(peak, 0.98f);
  double energy = 0;
  for (float v : sound.samples) energy += v * v;
  EXPECT_GT(std::sqrt(energy / n), 0.03);

  // Begins and ends in silence.
  const size_t ms = sound.rate / 1000;
  EXPECT_LT(Peak(sound.samples, 0, ms), 0.01f);
  EXPECT_LT(Peak(sound.samples, n - 10 * ms, n), 0.01f);
  // And fades in and out rather than stepping: the first and last 2 ms stay
  // well below the peak.
  EXPECT_LT(Peak(sound.samples, 0, 2 * ms), 0.5f * peak);
  EXPECT_LT(Peak(sound.samples, n - 20 * ms, n), 0.1f * peak);
}

INSTANTIATE_TEST_SUITE_P(Effects, SoundFile,
                         ::testing::Values(SoundCase{"down.ogg", 0.2, 0.5}, SoundCase{"break.ogg", 0.12, 0.4},
                                           SoundCase{"wall.ogg", 0.05, 0.2},
                                           SoundCase{"gameover.ogg", 1.35, 1.75}),
                         [](const ::testing::TestParamInfo<SoundCase>& param) {
                           std::string name = param.param.name;
                           return name.substr(0, name.find('.'));
                         });

TEST(GameOverSound, IsAFallingPhrase) {
  // The phrase falls: more of its energy above 300 Hz early than late, read
  // here through zero crossings of each half.
  Decoded sound = Decode(DataPath("gameover.ogg"));
  ASSERT_GT(sound.samples.size(), 44100u);
  auto crossings = [&](size_t from, size_t to) {
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) count += (sound.samples[i - 1] < 0) != (sound.samples[i] < 0);
    return count;
  };
  size_t quarter = sound.samples.size() / 4;
  EXPECT_GT(crossings(0, quarter), crossings(2 * quarter, 3 * quarter));
}

}  // namespace
