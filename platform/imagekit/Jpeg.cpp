// JPEG through libjpeg-turbo: baseline, progressive, grey and CMYK (also YCCK)
// pictures; saved as baseline colour JPEG.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "platform/imagekit/Codecs.h"

namespace imagekit {
namespace {

// Working memory libjpeg may take beyond the pixels (a progressive picture
// keeps every coefficient), and the number of scans read before giving up.
constexpr long JpegMemoryCeiling = 128L << 20;
constexpr int JpegScanLimit = 500;
constexpr int JpegSaveQuality = 90;

struct JpegErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Jump;
  bool InHeaders = false;  // jpeg_read_header has not returned yet
  bool RanOut = false;     // the file ended before its EOI marker
  bool ShortScan = false;  // a scan needed more entropy-coded data than it had
};

JpegErrors& ErrorsOf(j_common_ptr info) { return *reinterpret_cast<JpegErrors*>(info->err); }

void FailJpeg(j_common_ptr info) { std::longjmp(ErrorsOf(info).Jump, 1); }

// Warnings are quiet. libjpeg invents an EOI marker where the data ends and
// fills a scan that runs short with zeros: which of the two happened is kept,
// for the decoder to judge whether the picture is all there. A file that ends
// inside its headers, or whose scan ran short where the file ended, fails at
// once.
void JpegMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  JpegErrors& errors = ErrorsOf(info);
  if (info->err->msg_code == JWRN_JPEG_EOF) {
    if (errors.InHeaders) FailJpeg(info);
    errors.RanOut = true;
  } else if (info->err->msg_code == JWRN_HIT_MARKER) {
    errors.ShortScan = true;
  }
  if (errors.RanOut && errors.ShortScan) FailJpeg(info);
}

void JpegProgress(j_common_ptr info) {
  if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegScanLimit)
    FailJpeg(info);
}

void InstallErrors(jpeg_common_struct& info, JpegErrors& errors) {
  info.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = FailJpeg;
  errors.Manager.emit_message = JpegMessage;
}

// A file whose EOI marker is missing still counts when nothing else is:
// every component came in a scan that had all its data, and a progressive
// picture has every coefficient at full precision. Arithmetic-coded scans
// run short without a warning, so those need their marker.
bool EveryScanComplete(const jpeg_decompress_struct& info, const JpegErrors& errors) {
  if (errors.ShortScan || info.arith_code) return false;
  for (int c = 0; c < info.num_components; ++c) {
    if (!info.comp_info[c].quant_table) return false;  // latched by the component's first scan
    if (!info.progressive_mode) continue;
    if (!info.coef_bits) return false;
    for (int k = 0; k < DCTSIZE2; ++k)
      if (info.coef_bits[c][k] != 0) return false;
  }
  return true;
}

// CMYK as libjpeg gives it (also from YCCK) into B, G, R, A in place. Adobe's
// files store the inks inverted, 255 for none.
void CmykToBgra(std::uint8_t* row, std::uint32_t width, bool inverted) {
  auto scale = [](std::uint32_t a, std::uint32_t b) { return std::uint8_t((a * b + 127) / 255); };
  for (std::uint32_t x = 0; x < width; ++x, row += 4) {
    std::uint32_t c = row[0], m = row[1], y = row[2], k = row[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    row[0] = scale(y, k);
    row[1] = scale(m, k);
    row[2] = scale(c, k);
    row[3] = 0xFF;
  }
}

// No object with a destructor lives in this frame: a failure jumps back to
// its setjmp from inside libjpeg, which is also where every failure found
// here goes, so that one place destroys the decompressor.
bool ReadJpeg(jpeg_decompress_struct& info, JpegErrors& errors, jpeg_progress_mgr& progress,
              const std::uint8_t* bytes, std::size_t size, Bitmap& out) {
  if (setjmp(errors.Jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = JpegMemoryCeiling;
  progress.progress_monitor = JpegProgress;
  info.progress = &progress;
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  errors.InHeaders = true;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) ERREXIT(&info, JERR_NO_IMAGE);
  errors.InHeaders = false;
  bool cmyk = false;
  switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: info.out_color_space = JCS_EXT_BGRA; break;
    case JCS_CMYK:
    case JCS_YCCK: info.out_color_space = JCS_CMYK; cmyk = true; break;
    default: ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  }
  out.BitDepth = info.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24;
  if (!out.Allocate(info.image_width, info.image_height)) ERREXIT1(&info, JERR_OUT_OF_MEMORY, 0);
  jpeg_start_decompress(&info);
  if (info.output_width != out.Width || info.output_height != out.Height || info.output_components != 4)
    ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
  // A picture of several scans has been read whole by now: one that is not
  // all there fails before its rows are made.
  if (errors.RanOut && jpeg_input_complete(&info) && !EveryScanComplete(info, errors))
    ERREXIT(&info, JERR_INPUT_EOF);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.Row(out.Height - 1 - info.output_scanline);  // rows from the bottom
    if (jpeg_read_scanlines(&info, &row, 1) != 1) ERREXIT(&info, JERR_CANT_SUSPEND);  // not with a memory source
    if (cmyk) CmykToBgra(row, out.Width, info.saw_Adobe_marker);
  }
  // Every scan has been read by now; finishing frees what tells how they went.
  const bool complete = EveryScanComplete(info, errors);
  jpeg_finish_decompress(&info);
  if (errors.RanOut && !complete) ERREXIT(&info, JERR_INPUT_EOF);
  jpeg_destroy_decompress(&info);
  return true;
}

bool WriteJpeg(jpeg_compress_struct& info, JpegErrors& errors, FILE* file, const BitmapView& image) {
  if (setjmp(errors.Jump)) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = image.Width;
  info.image_height = image.Height;
  info.input_components = 4;
  info.in_color_space = JCS_EXT_BGRA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, JpegSaveQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(image.Height - 1 - info.next_scanline));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* bytes, std::size_t size, Bitmap& out) {
  jpeg_decompress_struct info{};
  JpegErrors errors;
  jpeg_progress_mgr progress{};
  InstallErrors(reinterpret_cast<jpeg_common_struct&>(info), errors);
  return ReadJpeg(info, errors, progress, bytes, size, out);
}

bool EncodeJpeg(const BitmapView& image, FILE* file) {
  jpeg_compress_struct info{};
  JpegErrors errors;
  InstallErrors(reinterpret_cast<jpeg_common_struct&>(info), errors);
  return WriteJpeg(info, errors, file, image) && std::fflush(file) == 0 && !std::ferror(file);
}

}  // namespace imagekit
