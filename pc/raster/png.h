// Pictures of the raster's pixels as PNG files.
#pragma once

#include <cstdint>
#include <string>

namespace pc::raster {

// The shape of a pixel as PNG's pHYs chunk gives it: pixels per unit across and down. Equal
// numbers are square pixels, and no chunk is written.
struct PixelShape {
  std::uint32_t across = 1;
  std::uint32_t down = 1;
};

// The pixel shape that shows a picture `width` x `height` at 4:3, as a VGA monitor did.
PixelShape FourThreeShape(int width, int height);

// Writes `pixels` (width x height values of 0xAARRGGBB, as RenderFrame makes them) to `path`
// as an 8-bit RGB PNG. On failure returns false and says why in `error`.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error, PixelShape shape = {});

}  // namespace pc::raster
