#include "pc/picture/gif.h"

#include <unordered_map>

// stb_image decodes the GIF; it builds as it is for the native and the WebAssembly builds.
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 4096
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace pc::picture {
namespace {

int Word(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

}  // namespace

int DarkestIndex(const std::vector<std::uint32_t>& palette) {
  int darkest = 0;
  int darkest_sum = 3 * 255 + 1;
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    const std::uint32_t c = palette[i];
    const int sum = static_cast<int>(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255));
    if (sum < darkest_sum) {
      darkest_sum = sum;
      darkest = static_cast<int>(i);
    }
  }
  return darkest;
}

bool DecodeGif(std::string_view bytes, IndexedPicture& picture, std::string& error) {
  if (bytes.size() < 13 || (bytes.substr(0, 6) != "GIF87a" && bytes.substr(0, 6) != "GIF89a")) {
    error = "not a GIF picture";
    return false;
  }
  // The logical screen's size, checked before any pixel is decoded.
  const int width = Word(bytes, 6);
  const int height = Word(bytes, 8);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<std::int64_t>(width) * height > kMaxPixels) {
    error = "the picture is " + std::to_string(width) + "x" + std::to_string(height) +
            ", larger than a picture can be shown";
    return false;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "the file is too large";
    return false;
  }
  int w = 0, h = 0, channels = 0;
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &w, &h, &channels, 4);
  if (rgba == nullptr) {
    error = std::string("the picture cannot be read: ") + stbi_failure_reason();
    return false;
  }
  picture.width = w;
  picture.height = h;
  picture.pixels.assign(static_cast<std::size_t>(w) * h, 0);
  picture.palette.clear();
  // The frame holds at most 256 colours of its table, and black where it is transparent.
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const stbi_uc* p = rgba + 4 * i;
    const std::uint32_t rgb =
        p[3] == 0 ? 0u : (std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    auto found = index.find(rgb);
    if (found == index.end()) {
      if (picture.palette.size() == 256) {
        // Only a transparent black beyond a full table: the darkest colour stands in for it.
        found = index.emplace(rgb, static_cast<std::uint8_t>(DarkestIndex(picture.palette))).first;
      } else {
        found = index.emplace(rgb, static_cast<std::uint8_t>(picture.palette.size())).first;
        picture.palette.push_back(rgb);
      }
    }
    picture.pixels[i] = found->second;
  }
  stbi_image_free(rgba);
  return true;
}

}  // namespace pc::picture
