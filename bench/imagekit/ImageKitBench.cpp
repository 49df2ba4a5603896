// The kit decoding a 640 x 480 PNG and JPEG, beside libpng and libjpeg-turbo
// called directly on the same bytes into a buffer of their own.
#include <benchmark/benchmark.h>
#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "support/Ratios.h"

namespace {

// The picture's size, used for encoding and as the width each decode is checked against.
constexpr std::uint32_t Width = 640, Height = 480;

// A game-like picture: smooth gradients, some hard-edged shapes, a little
// noise. RGB, rows from the top.
const std::vector<std::uint8_t>& SourceRgb() {
  // A function-local static, so the picture is built once. Building it is never inside a timed
  // loop.
  static const std::vector<std::uint8_t> rgb = [] {
    std::vector<std::uint8_t> out(std::size_t(Width) * Height * 3);
    std::uint32_t noise = 1;
    for (std::uint32_t y = 0; y < Height; ++y)
      for (std::uint32_t x = 0; x < Width; ++x) {
        noise = noise * 1103515245u + 12345u;
        std::uint8_t* p = &out[(std::size_t(y) * Width + x) * 3];
        // Bricks are 40 × 20 cells on every third diagonal. At (0, 0) red is 200; elsewhere red is
        // 100 + 80·wave, which lies in 20..180. Green ramps down the rows (row 240 gives 127) and
        // blue ramps across the columns.
        bool brick = ((x / 40 + y / 20) % 3) == 0;
        double wave = std::sin(x * 0.03) * std::cos(y * 0.02);
        p[0] = std::uint8_t(brick ? 200 : 100 + 80 * wave);
        p[1] = std::uint8_t(y * 255 / Height);
        // Two high bits of the generator flip the low two bits of blue, which adds the little
        // noise.
        p[2] = std::uint8_t((x * 255 / Width) ^ ((noise >> 28) & 3));
      }
    return out;
  }();
  return rgb;
}

// libpng's write callback: the io pointer is the output vector given to png_set_write_fn, and each
// chunk is appended to it.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

const std::vector<std::uint8_t>& PngBytes() {
  // Encoded once: 8-bit RGB, no interlace, default compression and filter, with rows written from
  // the top of SourceRgb.
  static const std::vector<std::uint8_t> bytes = [] {
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, Width, Height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < Height; ++y)
      png_write_row(png, const_cast<png_bytep>(&SourceRgb()[std::size_t(y) * Width * 3]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
  }();
  return bytes;
}

const std::vector<std::uint8_t>& JpegBytes() {
  // The same picture, encoded once by the fixtures helper.
  static const std::vector<std::uint8_t> bytes = fixtures::EncodeJpeg(SourceRgb(), Width, Height, false, false, 90);
  return bytes;
}

// A read cursor into the PNG bytes, advanced by ReadMemory.
struct MemoryReader {
  const std::uint8_t* Bytes;
  std::size_t Pos;
};

// Copies the next length bytes from Pos and moves Pos past them, so libpng gets the file in order.
void ReadMemory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  std::memcpy(data, reader->Bytes + reader->Pos, length);
  reader->Pos += length;
}

void KitDecodePng(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = PngBytes();
  for (auto _ : state) {
    // Each iteration decodes the same bytes again. A wrong width marks the run as failed, and the
    // pixel read keeps the decode from being optimised away.
    KitImage image(bytes.data(), bytes.size(), KitFormatPng);
    if (image.Width() != Width) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(image.PixelColor(1, 1, true));
  }
}

void LibpngDecodePng(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = PngBytes();
  for (auto _ : state) {
    // The read structs are made and freed every iteration, so setup is timed just as the kit's
    // per-iteration image is.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes.data(), 0};
    png_set_read_fn(png, &reader, ReadMemory);
    png_read_info(png, info);
    // Left uninitialised, as the kit leaves its own until decoded.
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[png_get_rowbytes(png, info) * Height]);
    std::vector<png_bytep> rows(Height);
    // The row pointers run top to bottom through the one buffer.
    for (std::uint32_t y = 0; y < Height; ++y) rows[y] = &pixels[y * png_get_rowbytes(png, info)];
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.get());
  }
}

void KitDecodeJpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = JpegBytes();
  for (auto _ : state) {
    KitImage image(bytes.data(), bytes.size(), KitFormatJpeg);
    if (image.Width() != Width) state.SkipWithError("did not decode");
    benchmark::DoNotOptimize(image.PixelColor(1, 1, true));
  }
}

void LibjpegDecodeJpeg(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = JpegBytes();
  for (auto _ : state) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // After this, output_width and output_components give each row's size.
    jpeg_start_decompress(&info);
    std::unique_ptr<std::uint8_t[]> pixels(
        new std::uint8_t[std::size_t(info.output_width) * info.output_components * Height]);
    // Reads one scanline per call into row output_scanline, which libjpeg advances.
    while (info.output_scanline < info.output_height) {
      JSAMPROW row = &pixels[std::size_t(info.output_scanline) * info.output_width * info.output_components];
      jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    benchmark::DoNotOptimize(pixels.get());
  }
}

}  // namespace

// Each library's run is registered before the kit's.
BENCHMARK(LibpngDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(KitDecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegDecodeJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(KitDecodeJpeg)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // Reports the kit's time over the library's for each format.
  return bench::RunWithRatios(argc, argv, {{"KitDecodePng", "LibpngDecodePng"}, {"KitDecodeJpeg", "LibjpegDecodeJpeg"}});
}
