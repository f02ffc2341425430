// Pictures of the raster's pixels as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace pc::raster {

// Writes `pixels` (width x height values of 0xAARRGGBB, as RenderFrame makes them) to `path`
// as an 8-bit RGB PNG. On failure returns false and says why in `error`.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error);

}  // namespace pc::raster
