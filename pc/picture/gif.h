// GIF pictures (87a and 89a, interlaced or not, global or local colours) as the VGA's 256-colour
// modes show them: one byte a pixel and a palette. An animation shows its first frame;
// transparent pixels show black.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc::picture {

struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;    // width x height palette indexes, rows top first
  std::vector<std::uint32_t> palette;  // 0xRRGGBB, at most 256
};

// The largest picture taken: bounded before anything is allocated for its pixels.
inline constexpr int kMaxSide = 4096;
inline constexpr std::int64_t kMaxPixels = 2048 * 2048;

// The darkest of the first 256 colours (the first of equal ones); 0 for no colours.
int DarkestIndex(const std::vector<std::uint32_t>& palette);

// False with a reason for bytes that are not a GIF, or one damaged, cut short or too large.
bool DecodeGif(std::string_view bytes, IndexedPicture& picture, std::string& error);

}  // namespace pc::picture
