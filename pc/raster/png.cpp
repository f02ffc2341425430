#include "pc/raster/png.h"

#include <png.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace pc::raster {

bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    rgb[i * 3] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Encoded in memory first, so that a failure never leaves half a file behind the encoder.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  std::vector<std::uint8_t> encoded(size);
  if (!png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), 0, nullptr)) {
    error = image.message;
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(size));
  out.close();
  if (!out) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pc::raster
