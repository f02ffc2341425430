// A picture in the VGA's video memory: the mode that holds it, centred on black, scaled down
// whole when larger than 640x480, its colours at the DAC's six bits.
#include "pc/picture/show.h"

#include <gtest/gtest.h>

namespace pc::picture {
namespace {

IndexedPicture Picture(int width, int height, std::vector<std::uint32_t> palette) {
  IndexedPicture p;
  p.width = width;
  p.height = height;
  p.palette = std::move(palette);
  // Colour 1 everywhere but the last column and row, colour 2 there: the edges show where the
  // picture went and whether any of it was cut.
  p.pixels.assign(static_cast<std::size_t>(width) * height, 1);
  for (int y = 0; y < height; ++y) p.pixels[static_cast<std::size_t>(y) * width + width - 1] = 2;
  for (int x = 0; x < width; ++x) p.pixels[static_cast<std::size_t>(height - 1) * width + x] = 2;
  return p;
}

TEST(ShowPicture, ModeCentringAndScaling) {
  struct Case {
    int width, height;
    int mode;
    bool scaled;
    int x0, y0, x1, y1;  // where the picture lies on screen, last pixel inclusive
  };
  const Case cases[] = {
      {320, 200, kMode320x200x256, false, 0, 0, 319, 199},
      {10, 4, kMode320x200x256, false, 155, 98, 164, 101},
      {321, 200, kMode640x480x256, false, 159, 140, 479, 339},
      {640, 480, kMode640x480x256, false, 0, 0, 639, 479},
      {1280, 480, kMode640x480x256, true, 0, 120, 639, 359},  // by the width
      {700, 960, kMode640x480x256, true, 145, 0, 494, 479},   // by the height
      {4096, 1, kMode640x480x256, true, 0, 239, 639, 239},    // never thinner than a line
  };
  const std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0xFF0000};
  for (const Case& c : cases) {
    Video v;
    const Shown shown = ShowPicture(Picture(c.width, c.height, colours), v);
    EXPECT_EQ(shown.mode, c.mode) << c.width << "x" << c.height;
    EXPECT_EQ(v.mode(), c.mode);
    EXPECT_EQ(shown.scaled_down, c.scaled) << c.width << "x" << c.height;
    const int w = v.graphics_width(), h = v.graphics_height();
    const std::uint8_t* px = v.GraphicsPixels();
    const auto at = [&](int x, int y) {
      return x < 0 || y < 0 || x >= w || y >= h ? 0 : px[y * w + x];
    };
    EXPECT_EQ(at(c.x0, c.y0), c.y0 == c.y1 ? 2 : 1) << c.width << "x" << c.height;
    EXPECT_EQ(at(c.x1, c.y1), 2) << c.width << "x" << c.height;
    EXPECT_EQ(at(c.x0 - 1, c.y0), 0);
    EXPECT_EQ(at(c.x1 + 1, c.y1), 0);
    EXPECT_EQ(at(c.x1, c.y1 + 1), 0);
    EXPECT_EQ(at(c.x0, c.y0 - 1), 0);
  }
}

TEST(ShowPicture, TheBorderIsBlackWhateverThePictureHoldsAndTheDacHasSixBits) {
  struct Case {
    std::vector<std::uint32_t> palette;
    int border;  // the index the border is drawn in
  };
  std::vector<std::uint32_t> full(256, 0xFFFFFF);
  full[77] = 0x040404;  // the darkest of a full table: no room for a black of its own
  const Case cases[] = {
      {{0xFFFFFF, 0x000000, 0xFF0000}, 1},  // its own black
      {{0xFFFFFF, 0x808080, 0xFF0000}, 3},  // the first unused entry, made black
      {full, 77},
  };
  for (const Case& c : cases) {
    Video v;
    ShowPicture(Picture(2, 2, c.palette), v);
    EXPECT_EQ(v.GraphicsPixels()[0], c.border);
    const std::uint32_t kept =
        static_cast<std::size_t>(c.border) < c.palette.size() ? c.palette[c.border] : 0;
    const auto six = static_cast<std::uint8_t>((kept & 255) >> 2);  // greys only here
    EXPECT_EQ(v.palette().Dac(c.border), (Rgb6{six, six, six}));
  }
  Video v;
  ShowPicture(Picture(2, 2, {0x000000, 0xFC8307}), v);
  EXPECT_EQ(v.palette().Dac(1), (Rgb6{63, 32, 1}));
  // A picture without pixels shows black.
  IndexedPicture empty;
  ShowPicture(empty, v);
  EXPECT_EQ(v.mode(), kMode320x200x256);
  EXPECT_EQ(v.palette().Dac(v.GraphicsPixels()[0]), Rgb6{});
}

}  // namespace
}  // namespace pc::picture
