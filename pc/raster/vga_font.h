// The VGA's text fonts for the 256 codes of code page 437, converted from IBM's ROM fonts at
// build time: 8 dots wide, one byte a scan line, bit 7 the leftmost dot.
#pragma once

#include <array>
#include <cstdint>

namespace pc::raster {

extern const std::array<std::uint8_t, 256 * 16> kVgaFont8x16;
// The 8x16 font as 9-dot cells show it: the ROM's alternate shapes in place of the codes that
// have one (M, W, the dotted 0, ...); the ninth dot is the raster's.
extern const std::array<std::uint8_t, 256 * 16> kVgaFont9x16;
extern const std::array<std::uint8_t, 256 * 8> kVgaFont8x8;

struct FontView {
  int height;
  const std::uint8_t* rows;
  const std::uint8_t* Glyph(std::uint8_t code) const { return rows + code * height; }
};

// The line-drawing characters continue into the ninth dot; all others leave it background.
constexpr bool RepeatsEighthDot(int code) { return code >= 0xC0 && code <= 0xDF; }

inline FontView VgaFont8x16() { return {16, kVgaFont8x16.data()}; }
inline FontView VgaFont9x16() { return {16, kVgaFont9x16.data()}; }
inline FontView VgaFont8x8() { return {8, kVgaFont8x8.data()}; }

}  // namespace pc::raster
