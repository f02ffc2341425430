#include "pc/raster/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <numeric>
#include <vector>

namespace pc::raster {
namespace {

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The pHYs chunk, right after the header chunk (signature 8 bytes, IHDR 25), as PNG wants it
// before the image data.
void InsertPixelShape(std::vector<std::uint8_t>& png, PixelShape shape) {
  std::vector<std::uint8_t> chunk;
  PutBigEndian(chunk, 9);
  for (char c : {'p', 'H', 'Y', 's'}) chunk.push_back(static_cast<std::uint8_t>(c));
  PutBigEndian(chunk, shape.across);
  PutBigEndian(chunk, shape.down);
  chunk.push_back(0);  // unit unknown: only the shape is meant
  const uLong crc = crc32(crc32(0, nullptr, 0), chunk.data() + 4, 13);
  PutBigEndian(chunk, static_cast<std::uint32_t>(crc));
  png.insert(png.begin() + 33, chunk.begin(), chunk.end());
}

}  // namespace

PixelShape FourThreeShape(int width, int height) {
  // A pixel is (4 / width) wide and (3 / height) high: pixels per unit in the inverse ratio.
  const std::uint64_t across = 3ull * static_cast<std::uint64_t>(width);
  const std::uint64_t down = 4ull * static_cast<std::uint64_t>(height);
  const std::uint64_t g = std::gcd(across, down);
  if (g == 0) return {};
  return {static_cast<std::uint32_t>(across / g), static_cast<std::uint32_t>(down / g)};
}

bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error, PixelShape shape) {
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
  encoded.resize(size);
  if (shape.across != shape.down) InsertPixelShape(encoded, shape);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out)
    out.write(reinterpret_cast<const char*>(encoded.data()),
              static_cast<std::streamsize>(encoded.size()));
  out.close();
  if (!out) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace pc::raster
