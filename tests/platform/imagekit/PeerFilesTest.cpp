// Pictures written by other programs (ImageMagick, netpbm), made at test time
// from a source picture of the test's own, some then edited where no tool
// writes the variant. Every pixel is compared with the source picture or with
// stb_image's reading of the same file; JPEG by PSNR.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "support/TempFolder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using fixtures::ReadBack;
using fixtures::Rgba;

// Real paths: a shim in front of convert on some machines changes its calls.
// ImageMagick 6 (Debian 12) or 7 (Debian 13), whichever is installed; both
// take the same command line here.
const std::string ImageMagick = [] {
  const std::vector<std::string> programs = {"/usr/bin/convert-im6.q16", "/usr/bin/magick-im7.q16"};
  for (const std::string& program : programs)
    if (access(program.c_str(), X_OK) == 0) return program;
  return programs[0] + " or " + programs[1];
}();
constexpr int ToolSeconds = 60;

// ---- Source pictures -------------------------------------------------------------

// Rows from the top, R, G, B, and alpha where the picture has it.
struct Source {
  std::uint32_t Width = 0, Height = 0;
  Bytes Rgb;
  Bytes Alpha;  // empty: opaque
  Rgba At(std::uint32_t x, std::uint32_t row) const {
    const std::size_t i = std::size_t(row) * Width + x;
    const std::uint8_t* p = &Rgb[i * 3];
    return {p[0], p[1], p[2], Alpha.empty() ? std::uint8_t(255) : Alpha[i]};
  }
};

// 40 colours in a pattern that differs from its mirror image, for palette
// pictures (ImageMagick writes those with RLE8).
Source Palette(std::uint32_t width, std::uint32_t height) {
  Source s{width, height, {}, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t i = (x * 7 + y * 11 + x * x / 5) % 40;
      s.Rgb.insert(s.Rgb.end(), {std::uint8_t(i * 6), std::uint8_t(i * 37), std::uint8_t(255 - i * 5)});
    }
  return s;
}

// The palette pattern with 40 levels of alpha over it, none of them repeating
// the pattern's rows, fully transparent and opaque among them.
Source Translucent(std::uint32_t width, std::uint32_t height) {
  Source s = Palette(width, height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) s.Alpha.push_back(std::uint8_t((x * 3 + y * 17) % 40 * 255 / 39));
  return s;
}

// Smooth ramps, for JPEG.
Source Ramps(std::uint32_t width, std::uint32_t height) {
  Source s{width, height, {}, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      s.Rgb.insert(s.Rgb.end(), {std::uint8_t(x * 255 / (width - 1)), std::uint8_t(y * 255 / (height - 1)),
                                 std::uint8_t(x < width / 2 ? 200 : 60)});
  return s;
}

// PPM, or PAM where the picture has alpha.
Bytes Netpbm(const Source& s) {
  const std::string size = std::to_string(s.Width) + " " + std::to_string(s.Height);
  if (s.Alpha.empty()) {
    std::string header = "P6\n" + size + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), s.Rgb.begin(), s.Rgb.end());
    return out;
  }
  std::string header = "P7\nWIDTH " + std::to_string(s.Width) + "\nHEIGHT " + std::to_string(s.Height) +
                       "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  Bytes out(header.begin(), header.end());
  for (std::size_t i = 0; i < s.Alpha.size(); ++i) {
    out.insert(out.end(), s.Rgb.begin() + i * 3, s.Rgb.begin() + i * 3 + 3);
    out.push_back(s.Alpha[i]);
  }
  return out;
}

// ---- Edits of a peer's file ---------------------------------------------------------

std::uint32_t Le32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
void SetLe32(Bytes& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(value >> (8 * i));
}

// The JPEG markers in file order, each with its offset; entropy-coded data is
// skipped.
struct Marker {
  std::uint8_t Code;
  std::size_t At;
};
std::vector<Marker> JpegMarkers(const Bytes& b) {
  std::vector<Marker> markers;
  std::size_t i = 0;
  while (i + 1 < b.size()) {
    if (b[i] != 0xFF || b[i + 1] == 0x00 || b[i + 1] == 0xFF || (b[i + 1] >= 0xD0 && b[i + 1] <= 0xD7)) {
      ++i;
      continue;
    }
    const std::uint8_t code = b[i + 1];
    markers.push_back({code, i});
    if (code == 0xD8 || code == 0xD9 || i + 3 >= b.size()) {
      i += 2;
      continue;
    }
    i += 2 + (std::size_t(b[i + 2]) << 8 | b[i + 3]);
  }
  return markers;
}
bool HasMarker(const Bytes& b, std::uint8_t code) {
  for (const Marker& m : JpegMarkers(b))
    if (m.Code == code) return true;
  return false;
}
std::size_t LastMarker(const Bytes& b, std::uint8_t code) {
  std::size_t at = 0;
  for (const Marker& m : JpegMarkers(b))
    if (m.Code == code) at = m.At;
  return at;
}
// The component count of the frame header (baseline or progressive).
int JpegComponents(const Bytes& b) {
  for (const Marker& m : JpegMarkers(b))
    if ((m.Code == 0xC0 || m.Code == 0xC2) && m.At + 9 < b.size()) return b[m.At + 9];
  return 0;
}

enum class Edit {
  None,
  RightToLeft,     // TGA: descriptor bit 0x10
  TopRightOrigin,  // TGA: descriptor bits 0x10 and 0x20
  DropEoi,         // JPEG: the final EOI marker cut off
  CutBeforeLastScan,
  CutInFirstScan,
  // BMP: the 124-byte header cut to its first 56 bytes (the size, the
  // fields and the four masks), the layout some programs write and no
  // Debian tool does.
  V3Header,
};

Bytes Edited(Bytes b, Edit edit) {
  switch (edit) {
    case Edit::None: break;
    case Edit::RightToLeft: b[17] |= 0x10; break;
    case Edit::TopRightOrigin: b[17] |= 0x30; break;
    case Edit::DropEoi:
      if (b.size() >= 2 && b[b.size() - 2] == 0xFF && b.back() == 0xD9) b.resize(b.size() - 2);
      break;
    case Edit::CutBeforeLastScan: b.resize(LastMarker(b, 0xDA)); break;
    case Edit::CutInFirstScan: {
      std::size_t scan = 0;
      for (const Marker& m : JpegMarkers(b))
        if (m.Code == 0xDA) {
          scan = m.At;
          break;
        }
      std::size_t next = LastMarker(b, 0xD9);
      for (const Marker& m : JpegMarkers(b))
        if (m.At > scan && m.Code != 0xDA) {
          next = m.At;
          break;
        }
      b.resize(scan + (next - scan) / 2);
      break;
    }
    case Edit::V3Header: {
      const std::uint32_t cut = 124 - 56;
      b.erase(b.begin() + 14 + 56, b.begin() + 14 + 124);
      SetLe32(b, 2, Le32(b, 2) - cut);    // file size
      SetLe32(b, 10, Le32(b, 10) - cut);  // where the pixels start
      SetLe32(b, 14, 56);                 // header size
      break;
    }
  }
  return b;
}

// ---- The table ------------------------------------------------------------------------

enum class Check {
  SourceExactly,     // every pixel as in the source picture
  MirroredStb,       // stb_image's reading of the edited file, mirrored (stb ignores bit 0x10)
  SourceAndStbPsnr,  // JPEG: close to the source and to stb_image's reading of the tool's file
  Refused,           // size 0
};

struct PeerCase {
  std::string Name;
  Source Picture;
  // The tool's command; "{in}" and "{out}" stand for the source and the file
  // written, "{scans}" for a scan script of one component a scan. With
  // Stdout set the tool writes to its standard output.
  std::vector<std::string> Command;
  bool Stdout;
  int Format;
  // The variant meant, checked on the tool's file so that a tool that writes
  // another one fails the case instead of passing it unexercised.
  std::function<bool(const Bytes&)> Wrote;
  Edit Change;
  Check Expect;
};

bool Rle8(const Bytes& b) { return b.size() > 34 && Le32(b, 30) == 1 && b[28] == 8; }
// 32-bit bit fields in a 124-byte header whose fourth mask is alpha's.
bool V5AlphaFields(const Bytes& b) {
  return b.size() > 14 + 124 && Le32(b, 14) == 124 && b[28] == 32 && Le32(b, 30) == 3 && Le32(b, 66) == 0xFF000000u;
}
bool TgaBottomLeft(const Bytes& b) { return b.size() > 18 && (b[17] & 0x30) == 0; }
bool AdobeCmyk(const Bytes& b) { return HasMarker(b, 0xEE) && JpegComponents(b) == 4; }
bool Progressive(const Bytes& b) { return HasMarker(b, 0xC2); }
bool AdobeCmykProgressive(const Bytes& b) { return AdobeCmyk(b) && Progressive(b); }
bool Colour(const Bytes& b) { return JpegComponents(b) == 3; }
bool ColourProgressive(const Bytes& b) { return Colour(b) && Progressive(b); }
bool ThreeBaselineScans(const Bytes& b) {
  int scans = 0;
  for (const Marker& m : JpegMarkers(b)) scans += m.Code == 0xDA;
  return Colour(b) && !Progressive(b) && scans == 3;
}

std::vector<PeerCase> PeerCases() {
  const std::vector<std::string> pamtotga = {"/usr/bin/pamtotga", "-rgb", "{in}"};
  const std::vector<std::string> pnmtojpeg = {"/usr/bin/pnmtojpeg", "--quality=95", "{in}"};
  std::vector<PeerCase> cases;
  // RLE8 whose runs go on into the row padding: every width but 36 pads.
  for (std::uint32_t width : {33u, 34u, 35u, 36u, 37u, 38u, 39u})
    cases.push_back({"ImageMagickBmp3Rle8Width" + std::to_string(width), Palette(width, 3),
                     {ImageMagick, "{in}", "+dither", "-colors", "256", "BMP3:{out}"}, false, KitFormatBmp, Rle8, Edit::None,
                     Check::SourceExactly});
  for (std::uint32_t width : {33u, 38u})
    cases.push_back({"ImageMagickBmp5Rle8Width" + std::to_string(width), Palette(width, 3),
                     {ImageMagick, "{in}", "+dither", "-colors", "256", "BMP:{out}"}, false, KitFormatBmp, Rle8, Edit::None,
                     Check::SourceExactly});
  // Bit fields with alpha: as written, and with the header of 56 bytes.
  const Source translucent = Translucent(13, 5);
  const std::vector<std::string> alphaBmp = {ImageMagick, "{in}", "BMP:{out}"};
  cases.push_back({"ImageMagickBmp5Alpha", translucent, alphaBmp, false, KitFormatBmp, V5AlphaFields, Edit::None,
                   Check::SourceExactly});
  cases.push_back({"ImageMagickBmpAlphaInV3Header", translucent, alphaBmp, false, KitFormatBmp, V5AlphaFields,
                   Edit::V3Header, Check::SourceExactly});
  const Source tga = Palette(13, 5);
  // Version 6 writes the bottom-left origin by itself, version 7 only when told.
  cases.push_back({"ImageMagickTgaRightToLeft", tga, {ImageMagick, "{in}", "-orient", "BottomLeft", "TGA:{out}"}, false,
                   KitFormatTga, TgaBottomLeft, Edit::RightToLeft, Check::MirroredStb});
  cases.push_back({"ImageMagickTgaRleRightToLeft", tga,
                   {ImageMagick, "{in}", "-orient", "BottomLeft", "-compress", "RLE", "TGA:{out}"}, false, KitFormatTga,
                   TgaBottomLeft, Edit::RightToLeft, Check::MirroredStb});
  cases.push_back({"NetpbmTgaRleTopRight", tga, pamtotga, true, KitFormatTga, TgaBottomLeft, Edit::TopRightOrigin,
                   Check::MirroredStb});
  cases.push_back({"NetpbmTgaTopRight", tga, {"/usr/bin/pamtotga", "-rgb", "-norle", "{in}"}, true, KitFormatTga,
                   TgaBottomLeft, Edit::TopRightOrigin, Check::MirroredStb});
  const Source ramps = Ramps(40, 24);
  const std::vector<std::string> cmyk = {ImageMagick, "{in}", "-colorspace", "CMYK", "-quality", "95", "JPEG:{out}"};
  const std::vector<std::string> cmykProgressive = {ImageMagick, "{in}", "-colorspace", "CMYK", "-interlace", "JPEG",
                                                     "-quality", "95", "JPEG:{out}"};
  const std::vector<std::string> progressive = {ImageMagick, "{in}", "-interlace", "JPEG", "-quality", "95",
                                                "JPEG:{out}"};
  cases.push_back({"ImageMagickCmyk", ramps, cmyk, false, KitFormatJpeg, AdobeCmyk, Edit::None,
                   Check::SourceAndStbPsnr});
  cases.push_back({"ImageMagickCmykProgressive", ramps, cmykProgressive, false, KitFormatJpeg, AdobeCmykProgressive,
                   Edit::None, Check::SourceAndStbPsnr});
  cases.push_back({"ImageMagickCmykWithoutEoi", ramps, cmyk, false, KitFormatJpeg, AdobeCmyk, Edit::DropEoi,
                   Check::SourceAndStbPsnr});
  cases.push_back({"ImageMagickProgressiveWithoutEoi", ramps, progressive, false, KitFormatJpeg, ColourProgressive,
                   Edit::DropEoi, Check::SourceAndStbPsnr});
  cases.push_back({"NetpbmBaselineWithoutEoi", ramps, pnmtojpeg, true, KitFormatJpeg, Colour, Edit::DropEoi,
                   Check::SourceAndStbPsnr});
  // Baseline, one component a scan: a cut between scans leaves a component
  // without any data.
  const std::vector<std::string> threeScans = {"/usr/bin/pnmtojpeg", "--quality=95", "--scans={scans}", "{in}"};
  cases.push_back({"NetpbmThreeScansWithoutEoi", ramps, threeScans, true, KitFormatJpeg, ThreeBaselineScans,
                   Edit::DropEoi, Check::SourceAndStbPsnr});
  cases.push_back({"NetpbmThreeScansCutBeforeItsLastScan", ramps, threeScans, true, KitFormatJpeg,
                   ThreeBaselineScans, Edit::CutBeforeLastScan, Check::Refused});
  cases.push_back({"ImageMagickCmykProgressiveCutBeforeItsLastScan", ramps, cmykProgressive, false, KitFormatJpeg,
                   AdobeCmykProgressive, Edit::CutBeforeLastScan, Check::Refused});
  cases.push_back({"ImageMagickProgressiveCutBeforeItsLastScan", ramps, progressive, false, KitFormatJpeg,
                   ColourProgressive, Edit::CutBeforeLastScan, Check::Refused});
  cases.push_back({"NetpbmBaselineCutInItsScan", ramps, pnmtojpeg, true, KitFormatJpeg, Colour,
                   Edit::CutInFirstScan, Check::Refused});
  cases.push_back({"ImageMagickCmykCutInItsScan", ramps, cmyk, false, KitFormatJpeg, AdobeCmyk,
                   Edit::CutInFirstScan, Check::Refused});
  return cases;
}

// Peak signal-to-noise ratio over red, green and blue.
double Psnr(const KitImage& image, const std::function<Rgba(std::uint32_t, std::uint32_t)>& want) {
  double squares = 0;
  for (std::uint32_t r = 0; r < image.Height(); ++r)
    for (std::uint32_t x = 0; x < image.Width(); ++x) {
      KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(image.Height() - 1 - r), true);
      Rgba w = want(x, r);
      for (auto [a, b] : {std::pair{got.Red, w.R}, {got.Green, w.G}, {got.Blue, w.B}})
        squares += (double(a) - b) * (double(a) - b);
    }
  const double mean = squares / (3.0 * image.Width() * image.Height());
  return mean == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mean);
}

void ExpectEveryPixel(const KitImage& image, std::uint32_t width, std::uint32_t height,
                      const std::function<Rgba(std::uint32_t, std::uint32_t)>& want) {
  ASSERT_EQ(image.Width(), width);
  ASSERT_EQ(image.Height(), height);
  int wrong = 0;
  for (std::uint32_t r = 0; r < height; ++r)
    for (std::uint32_t x = 0; x < width; ++x) {
      KitPixel got = image.PixelColor(std::int32_t(x), std::int32_t(height - 1 - r), true);
      Rgba w = want(x, r);
      if (Rgba{got.Red, got.Green, got.Blue, got.Alpha} == w) continue;
      if (++wrong <= 5)
        ADD_FAILURE() << "x " << x << " row " << r << ": " << int(got.Red) << "," << int(got.Green) << ","
                      << int(got.Blue) << "," << int(got.Alpha) << " instead of " << int(w.R) << "," << int(w.G)
                      << "," << int(w.B) << "," << int(w.A);
    }
  EXPECT_EQ(wrong, 0);
}

class PeerFiles : public ::testing::TestWithParam<PeerCase> {
 protected:
  testsupport::TempFolder folder{"tarn-imagekit-peer"};
};

TEST_P(PeerFiles, ReadAsTheToolWroteThem) {
  const PeerCase& c = GetParam();
  const std::string source = (folder / (c.Picture.Alpha.empty() ? "source.ppm" : "source.pam")).string();
  const std::string written = (folder / "written").string();
  const std::string scans = (folder / "scans.txt").string();
  ASSERT_TRUE(fixtures::WriteFile(source, Netpbm(c.Picture)));
  const std::string script = "0;\n1;\n2;\n";
  ASSERT_TRUE(fixtures::WriteFile(scans, Bytes(script.begin(), script.end())));
  std::vector<std::string> command;
  for (std::string word : c.Command) {
    for (auto [token, value] :
         {std::pair<std::string, std::string>{"{in}", source}, {"{out}", written}, {"{scans}", scans}})
      if (auto at = word.find(token); at != std::string::npos) word.replace(at, token.size(), value);
    command.push_back(word);
  }
  const std::string failure = RunProgram(command, {"", c.Stdout ? written : ""}, ToolSeconds);
  ASSERT_EQ(failure, "");
  const Bytes tools = fixtures::ReadFile(written);
  ASSERT_TRUE(c.Wrote(tools)) << command[0] << " did not write the variant meant";
  const Bytes bytes = Edited(tools, c.Change);
  ASSERT_TRUE(c.Change == Edit::None || bytes != tools) << "the edit changed nothing";

  KitImage image(bytes.data(), bytes.size(), c.Format);
  const Source& picture = c.Picture;
  switch (c.Expect) {
    case Check::SourceExactly:
      ExpectEveryPixel(image, picture.Width, picture.Height, [&](auto x, auto r) { return picture.At(x, r); });
      break;
    case Check::MirroredStb: {
      ReadBack stb = fixtures::ReadWithStb(bytes);
      ASSERT_EQ(stb.Width, int(picture.Width));
      ExpectEveryPixel(image, picture.Width, picture.Height,
                       [&](auto x, auto r) { return stb.At(int(picture.Width - 1 - x), int(r)); });
      break;
    }
    case Check::SourceAndStbPsnr: {
      ReadBack stb = fixtures::ReadWithStb(tools);
      ASSERT_EQ(stb.Width, int(picture.Width)) << "stb_image reads the tool's file";
      ASSERT_EQ(image.Width(), picture.Width);
      ASSERT_EQ(image.Height(), picture.Height);
      EXPECT_EQ(image.ColorType(), std::uint32_t(KitColorTypeColor));
      EXPECT_GT(Psnr(image, [&](auto x, auto r) { return picture.At(x, r); }), 35.0) << "against the source";
      EXPECT_GT(Psnr(image, [&](auto x, auto r) { return stb.At(int(x), int(r)); }), 40.0) << "against stb_image";
      EXPECT_EQ(image.PixelColor(0, 0, true).Alpha, 255);
      break;
    }
    case Check::Refused:
      EXPECT_EQ(image.Width(), 0u);
      EXPECT_EQ(image.Height(), 0u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Tools, PeerFiles, ::testing::ValuesIn(PeerCases()),
                         [](const auto& param) { return param.param.Name; });

}  // namespace
