#pragma once

#include <string>

#include "raster/Canvas.h"

namespace assets {

// Writes the canvas as a 32-bit Targa file with its alpha channel.
bool SaveTarga(const raster::Canvas& canvas, const std::string& path, std::string* error);

}  // namespace assets
