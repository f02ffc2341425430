// Pixel fonts kept as outlines (TrueType, each dot a square of the em's grid), read back dot by
// dot. Only the build-time font converter reads them; the programs carry the converted glyphs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc::raster {

class PixelFont {
 public:
  // A font drawn on a grid of `dots` x `height` dots a cell. Throws std::runtime_error when the
  // file cannot be read or its em is not that grid.
  PixelFont(const std::string& path, int height, int dots);
  ~PixelFont();
  PixelFont(const PixelFont&) = delete;
  PixelFont& operator=(const PixelFont&) = delete;

  int height() const { return height_; }
  int dots() const { return dots_; }

  // The glyph of `cp`, one value a line, top first, bit 15 the leftmost dot; none when the font
  // lacks it. Throws when the glyph is not whole dots inside the cell.
  std::optional<std::vector<std::uint16_t>> Glyph(char32_t cp) const;

 private:
  struct Face;
  std::unique_ptr<Face> face_;
  int height_, dots_;
};

}  // namespace pc::raster
