// The PNG writer: the pixels it is given come back from a reader, in the fewest bits a pixel
// the colours used need, whatever the threads, the height or the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/raster/png.h"
#include "raster/read_png.h"
#include "support/harness.h"

namespace {

constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Read {
  int width = 0, height = 0, bits = 0;
  std::vector<std::uint32_t> rgb;
};

Read ReadBack(const std::string& path) {
  Read r;
  if (!test::ReadPng(path, r.width, r.height, r.rgb)) return r;
  FILE* f = std::fopen(path.c_str(), "rb");
  unsigned char head[25] = {};
  if (f != nullptr) {
    if (std::fread(head, 1, sizeof head, f) == sizeof head) r.bits = head[24];
    std::fclose(f);
  }
  return r;
}

// A picture of the colours given, every one used: in runs and patterns, or as noise, which
// compresses into more than the writer keeps before it writes.
// Lines above `late` take the first two colours only.
std::vector<std::uint8_t> Pixels(int width, int height, const std::vector<std::uint8_t>& colours,
                                 bool noise = false, int late = 0) {
  std::vector<std::uint8_t> px(static_cast<std::size_t>(width) * height);
  std::uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const auto pick = noise ? seed >> 16 : static_cast<std::uint32_t>(x * 7 + y * 3 + x / 5);
      const std::size_t n = y < late ? std::min<std::size_t>(2, colours.size()) : colours.size();
      px[static_cast<std::size_t>(y) * width + x] = colours[pick % n];
    }
  }
  return px;
}

bool Write(const std::string& path, int width, int height, const std::vector<std::uint8_t>& px,
           std::span<const std::uint32_t> palette, int threads, std::string& error) {
  pc::raster::PngWriter png;
  png.SetThreads(threads);
  if (!png.Open(path, width, palette, {}, error)) return false;
  for (int y = 0; y < height; ++y)
    if (!png.AddLine(px.data() + static_cast<std::size_t>(y) * width)) return false;
  return png.Finish(error);
}

TEST(PngWriter, TheFewestBitsTheColoursUsedNeed) {
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> colours;  // the indices used
    int palette_size;
    int threads;
    int bits;  // in the file
    bool noise = false;
    int late = 0;
  };
  std::vector<std::uint8_t> all16(16), all40(40);
  for (int i = 0; i < 16; ++i) all16[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (int i = 0; i < 40; ++i) all40[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const Case cases[] = {
      {"one colour", 9, 3, {7}, 16, 1, 1},
      {"two, neither the first", 13, 5, {4, 15}, 16, 1, 1},
      {"three", 11, 4, {0, 9, 14}, 16, 1, 2},
      {"four, a line of one pixel", 1, 6, {1, 3, 5, 12}, 16, 1, 2},
      {"four, lines of odd lengths", 7, 9, {15, 0, 8, 2}, 16, 1, 2},
      {"five", 10, 10, {0, 1, 2, 3, 4}, 16, 1, 4},
      {"all sixteen", 31, 7, all16, 16, 1, 4},
      {"sixteen of a larger palette",
       9,
       9,
       {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30},
       40,
       1,
       4},
      {"seventeen", 12, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 39}, 40, 1, 8},
      {"forty", 41, 3, all40, 40, 1, 8},
      // Many slices on several cores, all sent at the end or when a fifth colour is seen.
      {"two colours over many slices and cores", 640, 1200, {0, 14}, 16, 4, 1},
      {"sixteen over many slices and cores", 720, 900, all16, 16, 4, 4},
      {"four colours of noise", 1000, 1000, {0, 3, 10, 15}, 16, 4, 2, true},
      {"two colours, a fifth late on", 640, 1500, {0, 14, 1, 2, 3}, 16, 4, 4, false, 1400},
      // Past the pixels kept, the palette given stays.
      {"two colours past what is kept", 720, 6000, {0, 7}, 16, 4, 4},
  };
  std::vector<std::uint32_t> palette256(256);
  for (int i = 0; i < 256; ++i)
    palette256[static_cast<std::size_t>(i)] = i < 16 ? kPalette[i] : (0x010203u * i) & 0xFFFFFF;
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::span<const std::uint32_t> palette(palette256.data(), c.palette_size);
    const std::vector<std::uint8_t> px = Pixels(c.width, c.height, c.colours, c.noise, c.late);
    std::string error;
    ASSERT_TRUE(Write("out.png", c.width, c.height, px, palette, c.threads, error))
        << c.what << ": " << error;
    const Read r = ReadBack("out.png");
    ASSERT_EQ(r.width, c.width) << c.what;
    ASSERT_EQ(r.height, c.height) << c.what;
    EXPECT_EQ(r.bits, c.bits) << c.what;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < px.size(); ++i) wrong += r.rgb[i] != palette[px[i]];
    EXPECT_EQ(wrong, 0u) << c.what;
  }
  // Lines that begin with eight pixels of the palette's last colour, all ones in every byte.
  std::vector<std::uint8_t> px(16 * 4, 0);
  for (int y = 0; y < 4; ++y) std::fill_n(px.begin() + y * 16, 8, std::uint8_t{255});
  std::string error;
  ASSERT_TRUE(Write("out.png", 16, 4, px, palette256, 1, error)) << error;
  const Read r = ReadBack("out.png");
  EXPECT_EQ(r.bits, 1);
  ASSERT_EQ(r.rgb.size(), px.size());
  for (std::size_t i = 0; i < px.size(); ++i) EXPECT_EQ(r.rgb[i], palette256[px[i]]) << i;
}

// Into a pipe, which cannot be gone back in: a picture of few colours begun at its end.
TEST(PngWriter, APictureOfFewColoursIntoAPipeIsWhole) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo("pipe", 0600), 0);
  const pid_t reader = fork();
  if (reader == 0) {
    const int in = open("pipe", O_RDONLY);
    const int out = open("got.png", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char block[4096];
    ssize_t n;
    while ((n = read(in, block, sizeof block)) > 0)
      if (write(out, block, static_cast<std::size_t>(n)) != n) _exit(1);
    _exit(n == 0 ? 0 : 1);
  }
  const std::vector<std::uint8_t> px = Pixels(640, 800, {0, 9, 15});
  std::string error;
  EXPECT_TRUE(Write("pipe", 640, 800, px, kPalette, 4, error)) << error;
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Read r = ReadBack("got.png");
  ASSERT_EQ(r.height, 800);
  EXPECT_EQ(r.bits, 2);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < px.size(); ++i) wrong += r.rgb[i] != kPalette[px[i]];
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
