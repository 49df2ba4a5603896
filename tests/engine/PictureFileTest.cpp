// Picture files for both back ends: the extension table, each copy's
// handling of the caller's name, and files that are missing, empty or not
// pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/DataFile.h"
#include "engine/PictureFile.h"
#include "engine/direct3d/PictureFile.h"
#include "platform/ImageKit.h"
#include "platform/imagekit/Fixtures.h"
#include "support/TempFolder.h"

namespace {

using Decoder = KitImage* (*)(char* name);

std::size_t OpenFileCount() {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) count += entry.exists() ? 1 : 0;
  return count;
}

KitImage* DecodeGL(char* name) { return TarnGLPictures::DecodePictureFile(name); }
KitImage* DecodeDX(char* name) { return TarnDXPictures::DecodePictureFile(name); }

class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder / "data");
    picture = fixtures::Sample(fixtures::FullColours());
    tga = fixtures::MakeTga(picture, {2, false, 32, false, 8, 0});
    png = fixtures::MakePng(picture, {PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false});
    bmp = fixtures::MakeBmp(picture, {24, 0, false, 40, {}});
    jpeg = fixtures::MakeJpeg(false, false);
  }

  // The file's name in Windows form, as the engine passes names.
  std::string Put(const std::string& relative, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::path path = folder / relative;
    EXPECT_TRUE(fixtures::WriteFile(path.string(), bytes));
    return WindowsForm(path.string());
  }
  static std::string WindowsForm(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  std::string Name(const std::string& relative) const { return WindowsForm((folder / relative).string()); }

  static std::unique_ptr<KitImage> Decode(Decoder decoder, std::string& name) {
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    std::unique_ptr<KitImage> image(decoder(buffer.data()));
    name = buffer.data();
    return image;
  }

  testsupport::TempFolder folder{"tarn-picturefile"};
  fixtures::Picture picture;
  std::vector<std::uint8_t> tga, png, bmp, jpeg;
};

TEST_F(PictureFileTest, TheLastExtensionOfTheTableWinsAnywhereInTheName) {
  // Each file holds bytes that only the expected format decodes.
  struct Case {
    const char* File;
    const std::vector<std::uint8_t>* Bytes;
    std::uint32_t Width;  // 0: an image that did not decode
  };
  const Case cases[] = {
      {"data/panel.tga", &tga, 9},
      {"shot.png.tga", &png, 9},        // ".png" after ".tga" in the table
      {"a.tga.bak", &tga, 9},           // not only at the end
      {"photo.jpg.tga", &jpeg, 16},     // ".jpg" wins over ".tga"
      {"old.bmp.jpg", &bmp, 9},         // ".bmp" wins over ".jpg"
      {"mix.png.bmp.jpg.tga", &png, 9}, // ".png" wins over all
      {"mislabelled.png", &tga, 0},     // TGA bytes under a PNG name
      {"text.jpg", nullptr, 0},
  };
  const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const std::size_t openFiles = OpenFileCount();
  for (Decoder decoder : {DecodeGL, DecodeDX}) {
    for (const Case& c : cases) {
      std::string name = Put(c.File, c.Bytes ? *c.Bytes : text);
      std::unique_ptr<KitImage> image = Decode(decoder, name);
      ASSERT_NE(image, nullptr) << c.File;
      EXPECT_EQ(image->Width(), c.Width) << c.File;
      EXPECT_EQ(image->Height(), c.Width ? (c.Width == 16 ? 16u : 4u) : 0u) << c.File;
    }
  }
  EXPECT_EQ(OpenFileCount(), openFiles) << "every file is closed";
}

TEST_F(PictureFileTest, DecodedPixelsComeThroughUnchanged) {
  std::string name = Put("data/panel.tga", tga);
  std::unique_ptr<KitImage> image = Decode(DecodeGL, name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->ColorType(), KitColorTypeAlpha);
  KitPixel topLeft = image->PixelColor(0, std::int32_t(image->Height() - 1), true);
  fixtures::Rgba want = picture.At(0, 0);
  EXPECT_EQ(fixtures::Rgba({topLeft.Red, topLeft.Green, topLeft.Blue, topLeft.Alpha}), want);
}

// The file is opened, and its extension found, under the lower-cased name;
// the caller's text stays as given.
TEST_F(PictureFileTest, OpenGLCopyLowerCasesTheNameItOpens) {
  Put("data/panel.tga", tga);
  std::string name = WindowsForm(folder.string()) + "\\DATA\\PANEL.TGA";
  const std::string given = name;
  std::unique_ptr<KitImage> image = Decode(DecodeGL, name);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Width(), 9u);
  EXPECT_EQ(name, given);
}

TEST_F(PictureFileTest, Direct3DCopyTakesTheNameAsGiven) {
  Put("data/panel.tga", tga);
  std::string name = WindowsForm(folder.string()) + "\\DATA\\PANEL.TGA";
  const std::string given = name;
  std::unique_ptr<KitImage> image = Decode(DecodeDX, name);
  EXPECT_EQ(image, nullptr);  // no lower-case extension in the name
  EXPECT_EQ(name, given);
  // The const overload takes string literals and shared buffers alike.
  const std::string lower = Put("data/lower.tga", tga);
  std::unique_ptr<KitImage> plain(TarnDXPictures::DecodePictureFile(lower.c_str()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Width(), 9u);
}

// Serves one name from a slice of a larger file, as a pack-file provider
// would.
class SliceProvider : public TarnDataFile {
 public:
  SliceProvider(const std::string& pack, std::int32_t offset, std::int32_t length)
      : PackStream(std::fopen(pack.c_str(), "rb")), Offset(offset), SliceLength(length) {}
  ~SliceProvider() override {
    if (PackStream) std::fclose(PackStream);
  }
  int TryOpen(const char* name, TarnDataFile* target) override {
    if (std::string(name) != "pack\\inside.tga" || !PackStream) return DataFileBadState;
    target->Stream = PackStream;
    target->Borrowed = true;
    target->OpenMode = DataFileModeRead;
    target->BaseOffset = Offset;
    target->Length = SliceLength;
    return DataFileOk;
  }

 private:
  FILE* PackStream;
  std::int32_t Offset, SliceLength;
};

TEST_F(PictureFileTest, FilesComeThroughTheDataFileProviders) {
  std::vector<std::uint8_t> pack(7, 0xAB);
  pack.insert(pack.end(), tga.begin(), tga.end());
  pack.insert(pack.end(), 5, 0xCD);
  Put("pack.bin", pack);
  SliceProvider provider((folder / "pack.bin").string(), 7, std::int32_t(tga.size()));
  DataFileProviders.Next = DataFileProviders.Prev = &provider;
  provider.Next = provider.Prev = &DataFileProviders;
  DataFileProviders.Count = 1;
  for (Decoder decoder : {DecodeGL, DecodeDX}) {
    std::string name = "PACK\\INSIDE.TGA";
    if (decoder == DecodeDX) name = "pack\\inside.tga";
    std::unique_ptr<KitImage> image = Decode(decoder, name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), 9u);  // read from the slice's first byte
  }
  DataFileProviders.Next = DataFileProviders.Prev = &DataFileProviders;
  provider.Next = provider.Prev = nullptr;
  DataFileProviders.Count = 0;
}

TEST_F(PictureFileTest, NoImageForMissingEmptyOrUnnamedFiles) {
  const std::string gif = Put("anim.gif", png);  // a picture, but no extension of the table
  const std::string empty = Put("empty.png", {});
  const std::string missing = Name("missing.tga");
  const std::string missingFolder = Name("nowhere/panel.tga");
  const std::size_t openFiles = OpenFileCount();
  for (Decoder decoder : {DecodeGL, DecodeDX})
    for (std::string name : {gif, empty, missing, missingFolder}) {
      EXPECT_EQ(Decode(decoder, name), nullptr) << name;
    }
  EXPECT_EQ(OpenFileCount(), openFiles) << "every path closes its file";
}

}  // namespace
