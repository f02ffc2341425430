// png_floor: the least a program can do to write a picture: read its pixels, already palette
// indices, and hand them to libpng with its default settings. The yardstick for ansiscreen's
// pictures in bench/ansiscreen_vs_ansilove.py.
//
//   png_floor prepare IN.png OUT.idx   the picture's indices, for the timed runs
//   png_floor write IN.idx OUT.png     the timed part
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The form Write hands to libpng: `indices` holds width times height bytes, rows top to bottom
// with no padding, each a position in `palette`.
struct Picture {
  std::uint32_t width = 0, height = 0;
  std::vector<png_color> palette;
  std::vector<std::uint8_t> indices;  // one byte a pixel
};

// Expands the PNG through libpng's simplified reader. The output is three 32-bit numbers in the
// machine's own byte order (width, height, colour count), then three bytes a colour, then the
// indices; Write reads them back in that order.
bool Prepare(const char* in, const char* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, in)) return false;
  // Must be set before the two size macros and the final read, which all depend on it: one byte a
  // pixel, three bytes a colour.
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<std::uint8_t> indices(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colours(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, indices.data(), 0, colours.data())) return false;
  std::ofstream f(out, std::ios::binary);
  // Taken only after the final read, when colormap_entries has become the number of colours really
  // used.
  const std::uint32_t head[3] = {image.width, image.height, image.colormap_entries};
  f.write(reinterpret_cast<const char*>(head), sizeof head);
  f.write(reinterpret_cast<const char*>(colours.data()), image.colormap_entries * 3);
  f.write(reinterpret_cast<const char*>(indices.data()),
          static_cast<std::streamsize>(indices.size()));
  return static_cast<bool>(f);
}

bool Write(const char* in, const char* out) {
  std::ifstream f(in, std::ios::binary);
  std::uint32_t head[3];
  if (!f.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  Picture p;
  p.width = head[0];
  p.height = head[1];
  p.palette.resize(head[2]);
  // A short read here leaves the stream failed, so the check on the indices' read below catches it
  // too.
  f.read(reinterpret_cast<char*>(p.palette.data()), head[2] * 3);
  p.indices.resize(static_cast<std::size_t>(p.width) * p.height);
  if (!f.read(reinterpret_cast<char*>(p.indices.data()),
              static_cast<std::streamsize>(p.indices.size())))
    return false;
  FILE* file = std::fopen(out, "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports its errors by jumping back here, so everything the cleanup uses is set before
  // this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  // 16 colours still fit 4 bits, 17 need 8.
  const int bits = p.palette.size() <= 16 ? 4 : 8;
  png_set_IHDR(png, info, p.width, p.height, bits, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, p.palette.data(), static_cast<int>(p.palette.size()));
  png_write_info(png, info);
  // The rows hold a byte a pixel, so libpng must join them in pairs: indices 3 and 10 become the
  // byte 0x3A. It looks at the bit depth, so the header comes first.
  if (bits == 4) png_set_packing(png);
  for (std::uint32_t y = 0; y < p.height; ++y)
    png_write_row(png, p.indices.data() + static_cast<std::size_t>(y) * p.width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing flushes the last buffered bytes, so a full disk may show only here.
  return std::fclose(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: png_floor prepare IN.png OUT.idx | write IN.idx OUT.png\n";
    return 2;
  }
  // An unknown command counts as a failure and exits with 1; only a wrong argument count gives 2.
  const bool ok = std::strcmp(argv[1], "prepare") == 0 ? Prepare(argv[2], argv[3])
                  : std::strcmp(argv[1], "write") == 0 ? Write(argv[2], argv[3])
                                                       : false;
  if (!ok) std::cerr << "png_floor: " << argv[1] << " failed\n";
  return ok ? 0 : 1;
}
