// The game's sound effects: synthesised as mono samples and written as Ogg Vorbis.
#pragma once

#include <string>
#include <vector>

namespace assets {

constexpr int kSoundRate = 44100;

// Samples from -1 to 1 at kSoundRate, each starting and ending in silence.
std::vector<float> SynthesiseDown();      // a new row of bricks arrives
std::vector<float> SynthesiseBreak();     // a brick breaks
std::vector<float> SynthesiseWall();      // the ball bounces
std::vector<float> SynthesiseGameOver();  // the ball is lost: about a second and a half

// Encodes mono samples; serial names the Ogg stream, so equal input gives equal bytes.
bool WriteOggVorbis(const std::vector<float>& samples, int rate, int serial, const std::string& path,
                    std::string* error);

}  // namespace assets
