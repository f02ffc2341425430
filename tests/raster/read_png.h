// A PNG file read back as libpng reads it: its size and its pixels as 0xRRGGBB.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

inline bool ReadPng(const std::string& path, int& width, int& height,
                    std::vector<std::uint32_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  px.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < px.size(); ++i) {
    px[i] = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  }
  return true;
}

}  // namespace test
