// Sound files made by the tests: RIFF WAVE files chunk by chunk, Ogg Vorbis
// files encoded with libvorbisenc, and files of other programs.
#pragma once

#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace soundfiles {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Put64(Bytes& b, std::uint64_t v) {
  Put32(b, static_cast<std::uint32_t>(v));
  Put32(b, static_cast<std::uint32_t>(v >> 32));
}

// A chunk: tag, length (as given, or the body's), body.
inline Bytes Chunk(const char* tag, const Bytes& body, long length = -1) {
  Bytes b(tag, tag + 4);
  Put32(b, static_cast<std::uint32_t>(length < 0 ? static_cast<long>(body.size()) : length));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes FormatBody(int channels, int rate, int bits, int blockAlign = -1, int tag = 1) {
  if (blockAlign < 0) blockAlign = channels * bits / 8;
  Bytes b;
  Put16(b, static_cast<std::uint32_t>(tag));
  Put16(b, static_cast<std::uint32_t>(channels));
  Put32(b, static_cast<std::uint32_t>(rate));
  Put32(b, static_cast<std::uint32_t>(rate * blockAlign));
  Put16(b, static_cast<std::uint32_t>(blockAlign));
  Put16(b, static_cast<std::uint32_t>(bits));
  return b;
}

// The body of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk: the plain fields under
// tag 0xFFFE, cbSize, valid bits, channel mask and the sub-format GUID, whose
// first two bytes are the plain format tag it stands for (1: PCM).
inline Bytes ExtensibleBody(int channels, int rate, int bits, int validBits, int subFormat = 1, int cbSize = 22) {
  Bytes b = FormatBody(channels, rate, bits, -1, 0xFFFE);
  Put16(b, static_cast<std::uint32_t>(cbSize));
  Put16(b, static_cast<std::uint32_t>(validBits));
  Put32(b, channels == 1 ? 0x4 : 0x3);
  Put16(b, static_cast<std::uint32_t>(subFormat));
  const std::uint8_t rest[] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  b.insert(b.end(), std::begin(rest), std::end(rest));
  return b;
}

// RIFF header around the given chunks.
inline Bytes Riff(const std::vector<Bytes>& chunks) {
  Bytes inner{'W', 'A', 'V', 'E'};
  for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
  return Chunk("RIFF", inner);
}

// An RF64 (or BW64) file: its 32-bit length -1, then the given chunks, the
// first of them normally "ds64".
inline Bytes Rf64(const std::vector<Bytes>& chunks, const char* tag = "RF64") {
  Bytes b = Riff(chunks);
  std::memcpy(b.data(), tag, 4);
  std::memset(b.data() + 4, 0xFF, 4);
  return b;
}

// A "ds64" chunk's body: the 64-bit RIFF and data lengths, a sample count,
// then a table of 64-bit lengths for other chunks whose own length is -1.
struct Ds64Entry {
  const char* tag;
  std::uint64_t length;
};
inline Bytes Ds64Body(std::uint64_t riffLength, std::uint64_t dataLength, const std::vector<Ds64Entry>& table = {},
                      long tableLength = -1) {
  Bytes b;
  Put64(b, riffLength);
  Put64(b, dataLength);
  Put64(b, 0);
  Put32(b, static_cast<std::uint32_t>(tableLength < 0 ? static_cast<long>(table.size()) : tableLength));
  for (const Ds64Entry& e : table) {
    b.insert(b.end(), e.tag, e.tag + 4);
    Put64(b, e.length);
  }
  return b;
}

inline Bytes Samples16(const std::vector<std::int16_t>& s) {
  Bytes b;
  for (std::int16_t v : s) Put16(b, static_cast<std::uint16_t>(v));
  return b;
}

inline Bytes Wave16(int channels, int rate, const std::vector<std::int16_t>& samples) {
  return Riff({Chunk("fmt ", FormatBody(channels, rate, 16)), Chunk("data", Samples16(samples))});
}

inline Bytes Wave8(int rate, const Bytes& samples) {
  return Riff({Chunk("fmt ", FormatBody(1, rate, 8)), Chunk("data", samples)});
}

// Ogg Vorbis of the given interleaved float samples (-1..1).
inline Bytes EncodeOgg(int channels, int rate, const std::vector<float>& samples) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.4f) != 0) std::abort();
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  Bytes out;
  auto put = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, commentHeader, codeHeader;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) put(page);

  const long frames = static_cast<long>(samples.size()) / channels;
  long done = 0;
  bool end = false;
  while (!end) {
    const long count = std::min<long>(1024, frames - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      for (long i = 0; i < count; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[(done + i) * channels + c];
      vorbis_analysis_wrote(&dsp, static_cast<int>(count));
      done += count;
    } else {
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        // A page for every packet, so that a cut file keeps whole pages.
        while (ogg_stream_flush(&stream, &page) != 0) {
          put(page);
          if (ogg_page_eos(&page)) end = true;
        }
      }
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// Ogg Vorbis of the given interleaved float samples (-1..1) as Debian's oggenc
// (vorbis-tools) encodes them from 16-bit PCM, with the given serial number
// (links of one chained file need serials of their own); empty when oggenc
// cannot be run or has not ended within a minute.
inline Bytes Oggenc(int channels, int rate, const std::vector<float>& samples, int serial = 1) {
  const testsupport::TempFolder folder("tarn-oggenc");
  Bytes pcm;
  for (float v : samples) Put16(pcm, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))));
  const std::string raw = folder.Write("in.raw", pcm);
  const std::string ogg = (folder / "out.ogg").string();
  const std::string command = "timeout 60 oggenc -Q -r -B 16 -C " + std::to_string(channels) + " -R " + std::to_string(rate) +
                              " -s " + std::to_string(serial) + " -o '" + ogg + "' '" + raw + "'";
  Bytes out;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(ogg, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// Runs a command of another package's program through the shell, for a minute
// at most; false when it could not be run, failed or did not end in time.
inline bool RunTool(const std::string& command) { return std::system(("timeout 60 " + command).c_str()) == 0; }

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The 16-bit signed little-endian samples Debian's oggdec (vorbis-tools)
// decodes from an Ogg Vorbis file; empty when oggdec cannot be run.
inline Bytes Oggdec(const Bytes& ogg) {
  const testsupport::TempFolder folder("tarn-oggdec");
  const std::string in = folder.Write("in.ogg", ogg);
  const std::string out = (folder / "out.raw").string();
  Bytes pcm;
  if (RunTool("oggdec -Q -R -b 16 -e 0 -s 1 -o '" + out + "' '" + in + "'")) pcm = ReadBytes(out);
  return pcm;
}

// Ogg Vorbis of a sine of `hz` at ffmpeg's own amplitude (1/8), encoded by
// ffmpeg with libvorbis, with the given serial number; empty when ffmpeg
// cannot be run or has not ended within a minute.
inline Bytes FfmpegOgg(int channels, int rate, double seconds, double hz, int serial) {
  const testsupport::TempFolder folder("tarn-ffmpeg");
  const std::string ogg = (folder / "out.ogg").string();
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                              ":duration=" + std::to_string(seconds) + ":sample_rate=" + std::to_string(rate) +
                              " -ac " + std::to_string(channels) + " -c:a libvorbis -serial_offset " +
                              std::to_string(serial) + " '" + ogg + "'";
  Bytes out;
  if (RunTool(command)) out = ReadBytes(ogg);
  return out;
}

// A sine of `hz` at `amplitude` (0..1), interleaved over the channels.
inline std::vector<float> Sine(int channels, int rate, int frames, double hz, double amplitude) {
  std::vector<float> s;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s.push_back(static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate)));
  return s;
}

}  // namespace soundfiles
