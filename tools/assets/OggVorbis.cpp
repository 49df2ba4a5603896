/*
 * Encodes mono float samples into an Ogg Vorbis file at variable bitrate. It writes the three
 * Vorbis header packets on their own pages, then feeds the samples in chunks of 4096, draining
 * finished blocks into packets and packets into pages as it goes. A final zero-length write ends
 * the stream before the last flush. Write failures are gathered in one flag and reported as a
 * single error after every encoder state has been cleared.
 */
#include <vorbis/vorbisenc.h>

#include <cstdio>
#include <memory>

#include "assets/Sounds.h"

namespace assets {
namespace {

// True only when every byte of both the page header and the page body was written.
bool WritePage(std::FILE* file, const ogg_page& page) {
  return std::fwrite(page.header, 1, page.header_len, file) == static_cast<size_t>(page.header_len) &&
         std::fwrite(page.body, 1, page.body_len, file) == static_cast<size_t>(page.body_len);
}

}  // namespace

bool WriteOggVorbis(const std::vector<float>& samples, int rate, int serial, const std::string& path,
                    std::string* error) {
  vorbis_info info;
  vorbis_info_init(&info);
  // One channel at the given rate, quality 0.5.
  if (vorbis_encode_init_vbr(&info, 1, rate, 0.5f) != 0) {
    vorbis_info_clear(&info);
    *error = "the Vorbis encoder refused its settings";
    return false;
  }
  // The deleter closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    vorbis_info_clear(&info);
    *error = "cannot create " + path;
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);

  bool ok = true;
  ogg_packet header, commentHeader, codeHeader;
  // The headers go in first and the flush forces them onto pages of their own, so the audio begins
  // on a fresh page.
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentHeader);
  ogg_stream_packetin(&stream, &codeHeader);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) ok = ok && WritePage(file.get(), page);

  const size_t chunk = 4096;
  // The <= runs one more pass once done reaches the size, giving a count of zero. For 10000
  // samples the counts are 4096, 4096, 1808, then 0; empty input goes straight to the zero pass.
  for (size_t done = 0; done <= samples.size();) {
    size_t count = std::min(chunk, samples.size() - done);
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
      std::copy(samples.begin() + done, samples.begin() + done + count, buffer[0]);
    }
    // A count of zero marks the end of the stream.
    vorbis_analysis_wrote(&dsp, static_cast<int>(count));
    // Takes every block the analysis has ready, turning each into packets and each packet into any
    // full pages.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) ok = ok && WritePage(file.get(), page);
      }
    }
    // The zero-count pass has written the end of the stream, so the loop stops here instead of
    // repeating it.
    if (count == 0) break;
    done += count;
  }
  while (ogg_stream_flush(&stream, &page) != 0) ok = ok && WritePage(file.get(), page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  // Buffered data is pushed out here so that a write failure still shows in ok.
  if (std::fflush(file.get()) != 0) ok = false;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

}  // namespace assets
