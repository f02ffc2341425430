// The picture on a terminal's pixels: its layout, its scaling, and the images that draw it, read
// back by a decoder of each protocol (libsixel's own for sixel, one here for kitty's).
#include "pc/terminal/picture.h"

#include <gtest/gtest.h>
#include <sixel.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "pc/raster/raster.h"
#include "pc/video.h"

namespace pc::terminal {
namespace {

// A terminal's pixels as the images drawn on it leave them: each image placed at the cursor,
// which "CSI row ; col H" moves.
struct Canvas {
  Canvas(int width, int height, int cw, int ch)
      : w(width), h(height), cell_w(cw), cell_h(ch), pixels(static_cast<std::size_t>(w) * h) {}
  void Put(int row, int col, const std::vector<std::uint32_t>& image, int iw, int ih) {
    for (int y = 0; y < ih && row * cell_h + y < h; ++y)
      for (int x = 0; x < iw && col * cell_w + x < w; ++x)
        pixels[static_cast<std::size_t>(row * cell_h + y) * w + col * cell_w + x] =
            image[static_cast<std::size_t>(y) * iw + x];
  }
  int w, h, cell_w, cell_h;
  std::vector<std::uint32_t> pixels;
};

// The cursor position a "CSI row ; col H" just before `at` sets (0-based).
bool CursorBefore(std::string_view bytes, std::size_t at, int& row, int& col) {
  const std::size_t csi = bytes.rfind("\x1b[", at);
  if (csi == std::string_view::npos) return false;
  return std::sscanf(std::string(bytes.substr(csi, at - csi)).c_str(), "\x1b[%d;%dH", &row, &col) ==
             2 &&
         (--row, --col, true);
}

// Every sixel image in `bytes`, decoded by libsixel onto `canvas`; their count.
int DecodeSixels(std::string_view bytes, Canvas& canvas) {
  int images = 0;
  for (std::size_t at = 0; (at = bytes.find("\x1bP", at)) != std::string_view::npos;) {
    const std::size_t end = bytes.find("\x1b\\", at);
    EXPECT_NE(end, std::string_view::npos);
    int row = 0, col = 0;
    EXPECT_TRUE(CursorBefore(bytes, at, row, col));
    std::string image(bytes.substr(at, end + 2 - at));
    unsigned char *pixels = nullptr, *palette = nullptr;
    int w = 0, h = 0, colours = 0;
    EXPECT_EQ(sixel_decode_raw(reinterpret_cast<unsigned char*>(image.data()),
                               static_cast<int>(image.size()), &pixels, &w, &h, &palette, &colours,
                               nullptr),
              SIXEL_OK);
    std::vector<std::uint32_t> rgb(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      const unsigned char* c = palette + 3 * pixels[i];
      rgb[i] = static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
    }
    canvas.Put(row, col, rgb, w, h);
    std::free(pixels);
    std::free(palette);
    ++images;
    at = end + 2;
  }
  return images;
}

// The kitty graphics protocol as a terminal keeps it: images by id, each with its placements.
struct KittyTerminal {
  struct Image {
    int w = 0, h = 0;
    std::vector<std::uint32_t> pixels;
    std::map<int, std::pair<int, int>> placements;  // placement id: row, col
  };
  std::map<int, Image> images;
  int deletes = 0;

  static std::string Base64(std::string_view text) {
    static constexpr std::string_view kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
      const std::size_t digit = kDigits.find(c);
      if (digit == std::string_view::npos) continue;
      v = v << 6 | static_cast<unsigned>(digit);
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        out += static_cast<char>((v >> bits) & 0xFF);
      }
    }
    return out;
  }

  void Apply(std::string_view bytes) {
    std::map<std::string, std::string> keys;  // of the image being sent in chunks
    std::string payload;
    for (std::size_t at = 0; (at = bytes.find("\x1b_G", at)) != std::string_view::npos;) {
      const std::size_t end = bytes.find("\x1b\\", at);
      ASSERT_NE(end, std::string_view::npos);
      const std::string_view body = bytes.substr(at + 3, end - at - 3);
      const std::size_t semi = body.find(';');
      std::map<std::string, std::string> these;
      std::string_view control = body.substr(0, semi);
      while (!control.empty()) {
        const std::size_t comma = control.find(',');
        const std::string_view pair = control.substr(0, comma);
        const std::size_t eq = pair.find('=');
        these[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
        control = comma == std::string_view::npos ? "" : control.substr(comma + 1);
      }
      if (these["a"] == "d") {
        EXPECT_EQ(these["d"], "A");
        images.clear();
        ++deletes;
      } else {
        if (keys.empty()) {
          keys = these;
          int row = 0, col = 0;
          EXPECT_TRUE(CursorBefore(bytes, at, row, col));
          keys["row"] = std::to_string(row);
          keys["col"] = std::to_string(col);
        }
        if (semi != std::string_view::npos) payload += body.substr(semi + 1);
        if (these["m"] != "1") Finish(keys, payload);
      }
      at = end + 2;
    }
    EXPECT_TRUE(keys.empty()) << "an image left unfinished";
  }

  void Finish(std::map<std::string, std::string>& keys, std::string& payload) {
    EXPECT_EQ(keys["a"], "T");
    EXPECT_EQ(keys["f"], "24");
    EXPECT_EQ(keys["q"], "2");  // no reply: it would arrive as keys
    EXPECT_EQ(keys["C"], "1");  // the cursor stays
    Image& image = images[std::stoi(keys["i"])];
    image.w = std::stoi(keys["s"]);
    image.h = std::stoi(keys["v"]);
    std::string data = Base64(payload);
    if (keys["o"] == "z") {
      std::string raw(static_cast<std::size_t>(image.w) * image.h * 3, '\0');
      uLongf size = static_cast<uLongf>(raw.size());
      ASSERT_EQ(
          uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                     reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
          Z_OK);
      data = raw;
    }
    ASSERT_EQ(data.size(), static_cast<std::size_t>(image.w) * image.h * 3);
    image.pixels.resize(data.size() / 3);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
      image.pixels[i] =
          static_cast<std::uint32_t>(static_cast<unsigned char>(data[3 * i]) << 16 |
                                     static_cast<unsigned char>(data[3 * i + 1]) << 8 |
                                     static_cast<unsigned char>(data[3 * i + 2]));
    image.placements[std::stoi(keys["p"])] = {std::stoi(keys["row"]), std::stoi(keys["col"])};
    keys.clear();
    payload.clear();
  }

  void Show(Canvas& canvas) const {
    for (const auto& [id, image] : images)
      for (const auto& [p, where] : image.placements)
        canvas.Put(where.first, where.second, image.pixels, image.w, image.h);
  }
};

// The most any channel of `a` and `b` differs by.
int MaxDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  int most = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift : {0, 8, 16})
      most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) -
                                     static_cast<int>((b[i] >> shift) & 0xFF)));
  return most;
}

TEST(PictureLayout, WholeScalesCentredAndShrunkToFit) {
  struct Case {
    int cols, rows, cell_w, cell_h, pic_w, pic_h;
    PictureLayout want;
  };
  const Case cases[] = {
      // xterm's 6x13 cells, 130x39: the picture at its own size, centred
      {130, 39, 6, 13, 720, 400, {130, 39, 6, 13, 30, 53, 720, 400}},
      // room for twice the size, not three times
      {200, 60, 10, 20, 720, 400, {200, 60, 10, 20, 280, 200, 1440, 800}},
      // 80x25 of 8x16: narrower than the picture, shrunk to 640 wide keeping its shape
      {80, 25, 8, 16, 720, 400, {80, 25, 8, 16, 0, 22, 640, 355}},
      // too low: shrunk to the height
      {200, 10, 10, 20, 720, 400, {200, 10, 10, 20, 820, 0, 360, 200}},
      // 8-dot cells make a 640x400 picture
      {100, 50, 8, 16, 640, 400, {100, 50, 8, 16, 80, 200, 640, 400}},
      // nothing known of the cells
      {80, 25, 0, 0, 720, 400, {80, 25, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LayoutPicture(c.cols, c.rows, c.cell_w, c.cell_h, c.pic_w, c.pic_h), c.want)
        << c.cols << "x" << c.rows << " of " << c.cell_w << "x" << c.cell_h;
}

TEST(PictureLayout, TheCellsShowingAChangeCoverItsPixelsAndNoMore) {
  const PictureLayout l = LayoutPicture(130, 39, 6, 13, 720, 400);  // at (30, 53), scale 1
  const raster::FrameSize size{720, 400};
  struct Case {
    raster::Rect changed;
    bool whole;
    CellRect want;
  };
  const Case cases[] = {
      {{0, 0, 720, 400}, true, {0, 0, 130, 39}},
      {{}, false, {}},
      // the first text row's pixels: from the picture's top inside cell row 4 to row 5's end
      {{0, 0, 720, 16}, false, {5, 4, 125, 6}},
      // one pixel
      {{36, 14, 37, 15}, false, {11, 5, 12, 6}},
      // the picture's last pixel
      {{719, 399, 720, 400}, false, {124, 34, 125, 35}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CellsShowing(l, size, c.changed, c.whole), c.want)
        << c.changed.x0 << "," << c.changed.y0 << " to " << c.changed.x1 << "," << c.changed.y1;
}

TEST(PictureLayout, ShrunkPixelsAverageWhatTheyCoverAndTheMarginIsBlack) {
  // A 4x2 picture of white and black columns shown 2x1: each pixel the grey of two.
  const std::vector<std::uint32_t> picture = {0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000,
                                              0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF000000};
  PictureLayout l{2, 2, 2, 1, 1, 0, 2, 1};  // 4x2 pixels, the picture at (1, 0), 2x1
  std::vector<std::uint32_t> out;
  ComposeCells(picture.data(), {4, 2}, l, {0, 0, 2, 2}, out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{0, 0x808080, 0x808080, 0, 0, 0, 0, 0}));
}

// A text screen of every colour, as the raster draws it.
std::vector<std::uint32_t> TextFrame(Video& video) {
  for (int row = 0; row < video.rows(); ++row)
    for (int col = 0; col < video.cols(); ++col) {
      std::uint8_t* cell = video.Cell(video.active_page(), row, col);
      cell[0] = static_cast<std::uint8_t>('A' + (row + col) % 50);
      cell[1] = static_cast<std::uint8_t>((row * 80 + col) % 128);
    }
  std::vector<std::uint32_t> pixels;
  raster::RenderFrame(video, {}, {}, pixels);
  return pixels;
}

TEST(SixelImages, DecodedByLibsixelTheyAreTheRastersFrame) {
  for (const auto& [cols, rows, cell_w, cell_h] :
       std::vector<std::array<int, 4>>{{130, 39, 6, 13}, {90, 25, 8, 16}}) {
    Video video;
    const std::vector<std::uint32_t> frame = TextFrame(video);
    const raster::FrameSize size = raster::SizeOf(video);
    const PictureLayout l = LayoutPicture(cols, rows, cell_w, cell_h, size.width, size.height);
    std::string out;
    DrawChanged(ImageProtocol::kSixel, frame.data(), size, l, {0, 0, 720, 400}, true, out);
    // 16 colours: a palette of 16, and the image small for it.
    EXPECT_NE(out.find("#15;2;"), std::string::npos);
    EXPECT_EQ(out.find("#16;2;"), std::string::npos);
    EXPECT_LT(out.size(), frame.size());
    Canvas canvas(l.canvas_w(), l.canvas_h(), cell_w, cell_h);
    EXPECT_EQ(DecodeSixels(out, canvas), 1);
    std::vector<std::uint32_t> want;
    ComposeCells(frame.data(), size, l, {0, 0, cols, rows}, want);
    // Sixel colours are percentages: each channel within the rounding of one.
    EXPECT_LE(MaxDifference(canvas.pixels, want), 2) << cols << "x" << rows;
  }
}

TEST(SixelImages, AChangedCellIsDrawnOverWhereItWas) {
  Video video;
  std::vector<std::uint32_t> frame = TextFrame(video);
  const raster::FrameSize size = raster::SizeOf(video);
  const PictureLayout l = LayoutPicture(130, 39, 6, 13, size.width, size.height);
  std::string out;
  DrawChanged(ImageProtocol::kSixel, frame.data(), size, l, {}, true, out);
  video.Cell(0, 10, 20)[1] = 0x4E;
  std::vector<std::uint32_t> now;
  raster::RenderFrame(video, {}, {}, now);
  const raster::Rect changed = raster::TakeChanged(now.data(), frame.data(), size, 10, 11, 25);
  EXPECT_EQ(changed.y0, 160);
  std::string part;
  DrawChanged(ImageProtocol::kSixel, frame.data(), size, l, changed, false, part);
  EXPECT_LT(part.size(), out.size() / 50);
  Canvas canvas(l.canvas_w(), l.canvas_h(), 6, 13);
  DecodeSixels(out, canvas);
  EXPECT_EQ(DecodeSixels(part, canvas), 1);
  std::vector<std::uint32_t> want;
  ComposeCells(now.data(), size, l, {0, 0, 130, 39}, want);
  EXPECT_LE(MaxDifference(canvas.pixels, want), 2);
}

TEST(SixelImages, MoreThan256ColoursAreQuantisedNotLost) {
  std::vector<std::uint32_t> pixels(64 * 64);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint32_t>((i % 64) * 4 << 16 | (i / 64) * 4 << 8 | 0x80);
  std::string out = "\x1b[1;1H";
  EncodeSixel(pixels, 64, 64, out);
  Canvas canvas(64, 64, 1, 1);
  ASSERT_EQ(DecodeSixels(out, canvas), 1);
  EXPECT_LE(MaxDifference(canvas.pixels, pixels), 24);
}

TEST(KittyImages, EachCellRowIsAnImageThatADrawnAgainRowReplaces) {
  Video video;
  std::vector<std::uint32_t> frame = TextFrame(video);
  const raster::FrameSize size = raster::SizeOf(video);
  const PictureLayout l = LayoutPicture(100, 30, 8, 16, size.width, size.height);
  KittyTerminal terminal;
  std::string out = kKittyDeleteAll;
  DrawChanged(ImageProtocol::kKitty, frame.data(), size, l, {}, true, out);
  terminal.Apply(out);
  EXPECT_EQ(terminal.deletes, 1);
  EXPECT_EQ(terminal.images.size(), 30u);

  // One cell changes: its row of the terminal is sent again, as the same image and placement.
  video.Cell(0, 3, 7)[0] = '#';
  std::vector<std::uint32_t> now;
  raster::RenderFrame(video, {}, {}, now);
  const raster::Rect changed = raster::TakeChanged(now.data(), frame.data(), size, 3, 4, 25);
  std::string part;
  DrawChanged(ImageProtocol::kKitty, frame.data(), size, l, changed, false, part);
  terminal.Apply(part);
  EXPECT_EQ(terminal.images.size(), 30u);
  for (const auto& [id, image] : terminal.images) EXPECT_EQ(image.placements.size(), 1u) << id;

  Canvas canvas(l.canvas_w(), l.canvas_h(), 8, 16);
  terminal.Show(canvas);
  std::vector<std::uint32_t> want;
  ComposeCells(now.data(), size, l, {0, 0, 100, 30}, want);
  EXPECT_EQ(canvas.pixels, want);  // RGB: every colour as it is
}

TEST(KittyImages, ALargeImageGoesInChunksOfTheProtocolsSize) {
  std::vector<std::uint32_t> noise(200 * 100);
  std::uint32_t seed = 1;
  for (std::uint32_t& p : noise) p = (seed = seed * 1103515245 + 12345) >> 8;
  for (std::uint32_t& p : noise) p &= 0xFFFFFF;
  std::string out = "\x1b[2;3H";
  EncodeKitty(noise, 200, 100, 7, out);
  for (std::size_t at = 0; (at = out.find("\x1b_G", at)) != std::string::npos; ++at) {
    const std::size_t semi = out.find(';', at), end = out.find("\x1b\\", at);
    EXPECT_LE(end - semi - 1, 4096u);
  }
  KittyTerminal terminal;
  terminal.Apply(out);
  ASSERT_EQ(terminal.images.count(7), 1u);
  EXPECT_EQ(terminal.images[7].pixels, noise);
  EXPECT_EQ(terminal.images[7].placements[1], (std::pair<int, int>{1, 2}));
}

}  // namespace
}  // namespace pc::terminal
