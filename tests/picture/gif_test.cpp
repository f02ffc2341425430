// GIF pictures: the variants of the format, hostile files, and the corpus's pictures.
#include "pc/picture/gif.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace pc::picture {
namespace {

// Describes a picture for MakeGif; the defaults are 2 x 2 pixels, one in each colour. There must
// be exactly four colours, as the header announces that many, and width x height pixels with
// values from 0 to 3.
struct GifSpec {
  int width = 2, height = 2;
  std::vector<std::uint32_t> colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  std::vector<int> pixels = {0, 1, 2, 3};
  // Without it MakeGif writes no control block, so a transparent colour has no effect.
  bool gif89 = true;
  bool interlaced = false;
  bool local_table = false;
  int transparent = -1;
  int frames = 1;  // later frames are all colour 3
};

// Writes 16 bits with the low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01.
// Values must lie between 0 and 65535.
void Word(std::string& s, int v) {
  s += static_cast<char>(v & 255);
  s += static_cast<char>(v >> 8);
}

void Table(std::string& s, const std::vector<std::uint32_t>& colours) {
  for (std::uint32_t c : colours) {
    s += static_cast<char>(c >> 16);
    s += static_cast<char>((c >> 8) & 255);
    s += static_cast<char>(c & 255);
  }
}

// Image data with 2-bit codes kept at 3 bits by a clear code every two pixels.
std::string Lzw(const std::vector<int>& pixels) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  // Codes fill the bytes from the lowest bit up. The codes 4, 0, 1 make 4 + 0 + 64, so the byte
  // 0x44 goes out and one bit waits for the next code.
  const auto put = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += 3;
    while (count >= 8) {
      out += static_cast<char>(bits & 255);
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // 4 is the clear code. It empties the decoder's table before that can grow far enough to need
    // 4-bit codes, so the writer can stay at 3 bits and needs no table of its own.
    if (i % 2 == 0) put(4);
    put(pixels[i]);
  }
  // 5 is the end code; the bits left after it go out as a last byte padded with zeros.
  put(5);
  if (count > 0) out += static_cast<char>(bits & 255);
  std::string blocks;
  // The data is cut into blocks with a length byte in front, so a block holds at most 255 bytes; a
  // block of length zero ends them.
  for (std::size_t i = 0; i < out.size(); i += 255) {
    const std::string part = out.substr(i, 255);
    blocks += static_cast<char>(part.size());
    blocks += part;
  }
  return blocks + '\0';
}

std::string MakeGif(const GifSpec& g) {
  std::string s = g.gif89 ? "GIF89a" : "GIF87a";
  Word(s, g.width);
  Word(s, g.height);
  s += static_cast<char>(g.local_table ? 0x00 : 0x81);  // a global table of 4 colours
  s += '\0';
  s += '\0';
  if (!g.local_table) Table(s, g.colours);
  for (int frame = 0; frame < g.frames; ++frame) {
    if (g.gif89 && (g.transparent >= 0 || g.frames > 1)) {
      s += "\x21\xF9\x04";
      s += static_cast<char>(g.transparent >= 0 ? 1 : 0);
      Word(s, 10);
      s += static_cast<char>(g.transparent >= 0 ? g.transparent : 0);
      s += '\0';
    }
    s += ',';
    Word(s, 0);
    Word(s, 0);
    Word(s, g.width);
    Word(s, g.height);
    // Bit 7 announces a local table and the low bits, 1, its size of 2 to the power 1 + 1, so 4
    // colours. Bit 6 marks interlaced rows.
    s += static_cast<char>((g.local_table ? 0x81 : 0) | (g.interlaced ? 0x40 : 0));
    if (g.local_table) Table(s, g.colours);
    // The code size of 2 bits for four colours, which is what makes 4 the clear code and 5 the end
    // code in Lzw.
    s += '\x02';
    std::vector<int> pixels = frame == 0 ? g.pixels : std::vector<int>(g.pixels.size(), 3);
    if (g.interlaced) {
      // Rows in the order of the four passes.
      std::vector<int> rows;
      // With 9 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7.
      for (int start : {0, 4, 2, 1}) {
        for (int y = start; y < g.height; y += (start == 0   ? 8
                                                : start == 4 ? 8
                                                : start == 2 ? 4
                                                             : 2)) {
          rows.push_back(y);
        }
      }
      std::vector<int> ordered;
      for (int y : rows) {
        for (int x = 0; x < g.width; ++x)
          ordered.push_back(pixels[static_cast<std::size_t>(y * g.width + x)]);
      }
      pixels = ordered;
    }
    s += Lzw(pixels);
  }
  return s + ';';
}

// Turns indexes into colours, so the tests do not depend on how the decoder orders its palette. An
// index beyond the palette makes at() throw, which fails the test.
std::vector<std::uint32_t> Colours(const IndexedPicture& p) {
  std::vector<std::uint32_t> out;
  for (std::uint8_t i : p.pixels) out.push_back(p.palette.at(i));
  return out;
}

TEST(Gif, TheFormatsVariants) {
  const std::vector<std::uint32_t> rgbw = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  GifSpec tall;
  // One pixel wide and nine rows high is enough to put at least one row in each of the four
  // interlace passes.
  tall.width = 1;
  tall.height = 9;
  tall.pixels = {0, 1, 2, 3, 0, 1, 2, 3, 0};
  GifSpec interlaced = tall;
  interlaced.interlaced = true;
  GifSpec old;
  old.gif89 = false;
  GifSpec local;
  local.local_table = true;
  GifSpec transparent;
  transparent.transparent = 1;
  GifSpec animated;
  // The later frames are all white, so showing one of them would be noticed.
  animated.frames = 3;
  const struct {
    const char* name;
    GifSpec spec;
    std::vector<std::uint32_t> expected;
  } cases[] = {
      {"89a", GifSpec{}, rgbw},
      {"87a", old, rgbw},
      {"a local table", local, rgbw},
      {"transparency shows black", transparent, {0xFF0000, 0x000000, 0x0000FF, 0xFFFFFF}},
      {"an animation shows its first frame", animated, rgbw},
      {"rows in order",
       tall,
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000}},
      {"interlaced rows put back",
       interlaced,
       {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0xFF0000}},
  };
  for (const auto& c : cases) {
    IndexedPicture picture;
    std::string error;
    ASSERT_TRUE(DecodeGif(MakeGif(c.spec), picture, error)) << c.name << ": " << error;
    EXPECT_EQ(picture.width, c.spec.width) << c.name;
    EXPECT_EQ(picture.height, c.spec.height) << c.name;
    EXPECT_EQ(Colours(picture), c.expected) << c.name;
    // Pixels are byte indexes, so a larger palette would have entries that no pixel could reach.
    EXPECT_LE(picture.palette.size(), 256u);
  }
}

TEST(Gif, HostileFilesAreRefused) {
  const std::string good = MakeGif(GifSpec{});
  std::string huge = good;
  // Bytes 6 to 9 hold the width and height, low byte first.
  huge[6] = huge[7] = huge[8] = huge[9] = '\xFF';  // 65535 x 65535
  std::string tall = good;
  tall[6] = '\x00';
  tall[7] = '\x08';
  tall[8] = '\x01';
  tall[9] = '\x08';  // 2048 x 2049: each side fits, the whole does not
  std::string garbage = good;
  // Overwrites the seven bytes before the final semicolon: the image's flags, the code size, the
  // block length, three bytes of data and the end marker.
  for (std::size_t i = good.size() - 8; i < good.size() - 1; ++i) garbage[i] = '\xFF';
  // In the good file the header takes 13 bytes and the colour table 12, so the cuts at 13 and 25
  // fall right after them.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"not a GIF", "PK\x03\x04 not a picture at all"},
      {"absurd dimensions", huge},
      {"too many pixels", tall},
      {"only the header", good.substr(0, 13)},
      {"cut before the image", good.substr(0, 25)},
      {"zero size", std::string("GIF89a\0\0\0\0\0\0\0", 13)},
  };
  for (const auto& c : cases) {
    IndexedPicture picture;
    std::string error;
    EXPECT_FALSE(DecodeGif(c.bytes, picture, error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Damaged image data never crashes; whatever comes back is whole.
  IndexedPicture picture;
  std::string error;
  // Refusing the damaged file and decoding it are both accepted; a decoded picture must have its
  // full number of pixels.
  if (DecodeGif(garbage, picture, error)) {
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  }
}

TEST(Gif, TheCorpusPicturesDecode) {
  SD_REQUIRE_CORPUS();
  int pictures = 0;
  for (const std::string& file : test::CorpusAndDemoFiles(".GIF")) {
    // Counted so that an empty list of files cannot pass without a picture having been decoded.
    ++pictures;
    IndexedPicture picture;
    std::string error;
    EXPECT_TRUE(DecodeGif(test::ReadFile(file), picture, error)) << file << ": " << error;
    EXPECT_GT(picture.width, 0);
    EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
  }
  EXPECT_GE(pictures, 5);
}

}  // namespace
}  // namespace pc::picture
