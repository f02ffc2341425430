// Linux console fonts (PSF version 1 and 2, gzip-compressed or not) with their Unicode tables.
// Only the build-time font converter and the font tests read them; the programs carry the
// converted glyphs.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace pc::raster {

struct PsfFont {
  int glyph_count = 0;
  int width = 0;
  int height = 0;
  int row_bytes = 0;
  std::vector<std::uint8_t> bitmaps;  // glyph after glyph, rows top first, bit 7 leftmost
  std::map<char32_t, int> unicode;    // each code point's first glyph; empty without a table

  const std::uint8_t* Glyph(int index) const {
    return bitmaps.data() + static_cast<std::size_t>(index) * height * row_bytes;
  }
};

// Throws std::runtime_error saying what is wrong with the data.
PsfFont ParsePsf(std::span<const std::uint8_t> data);
// Reads and parses a file, gunzipping it when it is compressed.
PsfFont ReadPsf(const std::string& path);

}  // namespace pc::raster
