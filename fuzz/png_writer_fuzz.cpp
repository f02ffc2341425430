// The PNG writer against libpng's reader: any width, palette, threads and pixels, tall enough to
// be compressed in many slices or to pass the pixels it holds back, come back as they went in.
#include <png.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/raster/png.h"

// Turns the input's first five bytes into a width, palette size, thread count and repeat factor,
// and the rest into rows of pixels. The rows go through PngWriter into a memory file, which libpng
// decodes for comparison with the same rows derived again from the input. Any failure or mismatch
// aborts, while inputs too short for one row are passed over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const int width = 1 + data[0] + (data[1] & 3) * 256;
  const std::size_t colours = 1 + data[2];
  const int threads = 1 + (data[3] & 3);
  // From 1 to 7561 (1 + 63 * 3 * 40), so a small input can make a tall picture; a byte below 64
  // gives 1.
  const std::size_t repeat = 1 + static_cast<std::size_t>(data[4] & 63) * (data[4] >> 6) * 40;
  data += 5;
  size -= 5;
  const std::size_t rows = size / static_cast<std::size_t>(width);
  if (rows == 0) return 0;
  // Caps the pixels at six million; width is at most 1024, so height never reaches 0.
  const std::size_t height =
      std::min<std::size_t>(rows * repeat, 6'000'000 / static_cast<std::size_t>(width));

  std::vector<std::uint32_t> palette(colours);
  for (std::size_t i = 0; i < colours; ++i)
    palette[i] = static_cast<std::uint32_t>((i * 2654435761u) >> 8) & 0xFFFFFF;
  std::vector<std::uint8_t> line(static_cast<std::size_t>(width));

  const int fd = memfd_create("picture", 0);
  if (fd < 0) std::abort();
  // The writer opens by path, while fd stays here for reading the result back.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  pc::raster::PngWriter png;
  png.SetThreads(threads);
  std::string error;
  if (!png.Open(path, width, palette, {}, error)) std::abort();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* from = data + (y % rows) * static_cast<std::size_t>(width);
    // The remainder keeps each index inside the palette.
    for (int x = 0; x < width; ++x) line[static_cast<std::size_t>(x)] = from[x] % colours;
    if (!png.AddLine(line.data())) std::abort();
  }
  if (!png.Finish(error)) std::abort();

  std::vector<std::uint8_t> file(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
  if (pread(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) std::abort();
  close(fd);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) std::abort();
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) std::abort();
  // Checked before the loop, which indexes rgb by the expected size.
  if (image.width != static_cast<unsigned>(width) || image.height != height) std::abort();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* from = data + (y % rows) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const std::uint32_t want = palette[from[x] % colours];
      const std::uint8_t* got = &rgb[(y * static_cast<std::size_t>(width) + x) * 3];
      if ((got[0] << 16 | got[1] << 8 | got[2]) != static_cast<int>(want)) std::abort();
    }
  }
  return 0;
}
