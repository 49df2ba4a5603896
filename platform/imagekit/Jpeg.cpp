// JPEG through libjpeg-turbo: baseline, progressive and grey pictures; saved
// as baseline colour JPEG.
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
};

void FailJpeg(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->Jump, 1); }

// Warnings are quiet, except that running out of data (libjpeg would invent
// the rest of the picture) counts as a failure.
void JpegMessage(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) FailJpeg(info);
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

// No object with a destructor lives in this frame: a failure jumps back to
// its setjmp from inside libjpeg.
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
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
      info.jpeg_color_space != JCS_RGB) {
    jpeg_destroy_decompress(&info);  // CMYK and the like
    return false;
  }
  out.BitDepth = info.jpeg_color_space == JCS_GRAYSCALE ? 8 : 24;
  info.out_color_space = JCS_EXT_BGRA;
  if (!out.Allocate(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  if (info.output_width != out.Width || info.output_height != out.Height || info.output_components != 4) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.Row(out.Height - 1 - info.output_scanline);  // rows from the bottom
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {  // cannot happen with a memory source
      jpeg_destroy_decompress(&info);
      return false;
    }
  }
  jpeg_finish_decompress(&info);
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
