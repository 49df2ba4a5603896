// Picture-file decoding shared by the back ends, and the OpenGL copy.
#include "engine/PictureFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/DataFile.h"
#include "platform/ImageKit.h"

namespace TarnPictures {
namespace {

struct Extension {
  const char* Text;
  int Format;
};

// In the order tested: a later match wins.
constexpr Extension Extensions[] = {
    {".tga", KitFormatTga},
    {".jpg", KitFormatJpeg},
    {".bmp", KitFormatBmp},
    {".png", KitFormatPng},
};

}  // namespace

KitImage* DecodeNamedPicture(const char* name) {
  TarnDataFile file;
  if (file.Open(name, DataFileModeRead) != DataFileOk) return nullptr;
  long length = 0;
  file.Seek(2, 0);
  if (file.Tell(&length) != DataFileOk || length <= 0 || length > PictureFileMaxBytes) return nullptr;
  file.Seek(0, 0);
  // Zeroed, so a read that comes up short leaves no stale bytes behind.
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length), 0);
  file.Read(bytes.data(), length);
  file.Close();

  int format = KitFormatNone;
  for (const Extension& extension : Extensions)
    if (std::strstr(name, extension.Text)) format = extension.Format;
  if (format == KitFormatNone) return nullptr;
  return new KitImage(bytes.data(), bytes.size(), format);
}

}  // namespace TarnPictures

namespace TarnGLPictures {

KitImage* DecodePictureFile(const char* name) {
  std::string lowered(name);
  for (char& c : lowered)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return TarnPictures::DecodeNamedPicture(lowered.c_str());
}

}  // namespace TarnGLPictures
