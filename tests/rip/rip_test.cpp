// RIPscrip scenes: MegaNums, the graphics page's primitives against pixels drawn by hand, the
// scene language's syntax, hostile scenes, and every scene of the corpus.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/raster/png.h"
#include "pc/raster/vga_font.h"
#include "pc/rip/graphics.h"
#include "pc/rip/scene.h"
#include "pc/rip/text.h"
#include "support/harness.h"

namespace pc::rip {
namespace {

// The top-left corner of the page as rows of '.' (colour 0) and hex digits.
std::vector<std::string> Corner(const Page& page, int width, int height) {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      const int c = page.At(x, y);
      row += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

Page Drawn(const std::string& scene) {
  Page page;
  DrawScene(scene, page);
  return page;
}

TEST(MegaNum, DigitsAreBase36) {
  const struct {
    const char* digits;
    int value;
  } cases[] = {{"00", 0},   {"0A", 10},  {"0Z", 35},      {"10", 36}, {"1R", 63}, {"ZZ", 1295},
               {"a1", 361}, {"0000", 0}, {"1BLC", 61680}, {"0!", -1}, {"", -1},   {" 1", -1}};
  for (const auto& c : cases) EXPECT_EQ(MegaNum(c.digits), c.value) << c.digits;
}

struct PixelCase {
  const char* name;
  const char* scene;
  std::vector<std::string> expected;  // the page's top-left corner
};

TEST(Primitives, DrawTheirPixels) {
  const PixelCase cases[] = {
      {"a line includes both ends", "!|c01|L00000300", {"1111.", ".....", "....."}},
      {"a steep line steps across", "!|c02|L00000102", {"2...", ".2..", ".2..", "...."}},
      {"the viewport offsets and clips",
       "!|v01010303|c03|L00000909",
       {".....", ".3...", "..3..", "...3.", "....."}},
      {"a dotted line follows its pattern, top bit first",
       "!|=01000001|c04|L00000700",
       {"..44..44", "........"}},
      {"a custom line pattern", "!|=040XPM01|c05|L00000700", {"5.5.5.5.", "........"}},
      {"a thick flat line is three lines high",
       "!|=00000003|c06|L00010301",
       {"6666.", "6666.", "6666.", "....."}},
      {"a rectangle's corners", "!|c07|R00000302", {"7777.", "7..7.", "7777.", "....."}},
      {"a bar fills inclusive corners with the fill colour",
       "!|S0109|B00000201",
       {"999.", "999.", "...."}},
      {"a fill pattern is aligned to the screen",
       "!|S0B0A|B00000703",
       {"A...A...", "........", "..A...A.", "........"}},
      {"a custom fill pattern", "!|s3K000000000000000C|B00000301", {"C...", "....", "...."}},
      {"pattern 0 fills with the background",
       "!|S010F|B00000303|S000F|B01010202",
       {"FFFF", "F..F", "F..F", "FFFF"}},
      {"a pixel ignores the write mode", "!|W01|c0F|X0000|X0000", {"F.", ".."}},
      {"a filled triangle's edges",
       "!|S010E|c0E|p03000004000004",
       {"EEEEE.", "EEEE..", "EEE...", "EE....", "E.....", "......"}},
      {"a polyline is left open", "!|c01|l040000030003030003", {"1111", "...1", "...1", "1111"}},
      // Radius 4 across is 3 down.
      {"a circle keeps the EGA's aspect",
       "!|c0F|C050504",
       {"...........", "...........", "...FFFFF...", "..F.....F..", ".F.......F.", ".F.......F.",
        ".F.......F.", "..F.....F..", "...FFFFF...", "..........."}},
  };
  for (const PixelCase& c : cases) {
    const Page page = Drawn(c.scene);
    const int w = static_cast<int>(c.expected[0].size());
    const int h = static_cast<int>(c.expected.size());
    EXPECT_EQ(Joined(Corner(page, w, h)), Joined(c.expected)) << c.name;
  }
}

TEST(Primitives, XorTwiceGivesThePictureBack) {
  const std::string picture = "!|S010C|B00000F0F|c09|C0808060|";
  const Page before = Drawn(picture);
  for (const char* shape : {"L00000F0F", "R01010A0A", "C080805", "O0808000Z0604",
                            "Z00000F000F0F000F08", "P03000005050A"}) {
    const Page after = Drawn(picture + "W01|c0F|" + shape + "|" + shape);
    EXPECT_EQ(after.pixels, before.pixels) << shape;
  }
}

TEST(Primitives, ArcsRunCounterClockwiseFromThreeOClock) {
  // A quarter from 0 to 90 degrees: the top right only.
  const Page page = Drawn("!|c0F|A0A0A002I08");
  bool left = false, right = false, below = false;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (page.At(x, y) == 0) continue;
      left |= x < 10;
      right |= x > 10;
      below |= y > 10;
    }
  }
  EXPECT_TRUE(right);
  EXPECT_FALSE(left);
  EXPECT_FALSE(below);
  // Equal angles draw nothing.
  const Page none = Drawn("!|c0F|A0A0A101008");
  EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0), kWidth * kHeight);
}

TEST(FloodFill, StopsAtTheBorderAndGoesRoundHoles) {
  // A ring with a hole: the fill reaches all round the hole but not into it or outside.
  Page page = Drawn("!|c0F|R00000909|R03030606|S010A|F01010F");
  EXPECT_EQ(Joined(Corner(page, 11, 11)),
            Joined({"FFFFFFFFFF.", "FAAAAAAAAF.", "FAAAAAAAAF.", "FAAFFFFAAF.", "FAAF..FAAF.",
                    "FAAF..FAAF.", "FAAFFFFAAF.", "FAAAAAAAAF.", "FAAAAAAAAF.", "FFFFFFFFFF.",
                    "..........."}));
  // Started on the border colour, nothing changes; an open shape fills to the viewport.
  page = Drawn("!|c0F|R00000909|S010A|F00000F");
  EXPECT_EQ(page.At(1, 1), 0);
  page = Drawn("!|v00000909|c0F|L00050905|S010A|F01010F");
  EXPECT_EQ(page.At(9, 0), 10);
  EXPECT_EQ(page.At(10, 0), 0);
  EXPECT_EQ(page.At(1, 6), 0);
}

TEST(FloodFill, AFillColourEqualToTheBorderStillEnds) {
  const Page page = Drawn("!|c0F|R00000909|S010F|F05050F");
  EXPECT_EQ(page.At(5, 5), 15);
  EXPECT_EQ(page.At(11, 11), 0);
}

TEST(Text, FontZeroIsTheBiosGlyph) {
  const Page page = Drawn("!|c0E|Y00000100|@0000A");
  const std::uint8_t* glyph = raster::VgaFont8x8().Glyph('A');
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      EXPECT_EQ(page.At(x, y), (glyph[y] & (0x80 >> x)) ? 14 : 0) << x << "," << y;
    }
  }
  // Size 2 doubles each dot; the pen moves on by the text's width.
  const Page big = Drawn("!|c0E|Y00000200|@0000A");
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(big.At(x, y), (glyph[y / 2] & (0x80 >> (x / 2))) ? 14 : 0);
    }
  }
  const Page two = Drawn("!|c0E|m0000|TA|TA");
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(two.At(x + 8, y), two.At(x, y));
  }
}

TEST(Text, AStrokedFontDrawsInsideItsMetrics) {
  for (int font = 1; font <= 10; ++font) {
    const FontStyle style{font, false, 4};
    Page page;
    Graphics g(page);
    const int advance = DrawText(g, style, 10, 10, 15, "Hg");
    EXPECT_GT(advance, 0) << font;
    EXPECT_EQ(advance, TextWidth(style, "Hg")) << font;
    const FontMetrics m = MetricsOf(style);
    int lit = 0, top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (page.At(x, y) == 0) continue;
        ++lit;
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        EXPECT_GE(x, 10 - 3) << font;
        EXPECT_LE(x, 10 + advance + 3) << font;
      }
    }
    EXPECT_GT(lit, 10) << font;
    // The H stands on the baseline; the g's tail goes below it.
    EXPECT_LE(top, 10 + m.base - 3) << font;
    EXPECT_GT(bottom, 10 + m.base) << font;
  }
}

TEST(Syntax, LinesCommandsAndEscapes) {
  // A backslash at the end continues the line; \| and \\ are text; text after a command's
  // numbers is ignored; a command line must start its line.
  EXPECT_EQ(Drawn("!|c01|L0000\\\r\n0300\r\n").pixels, Drawn("!|c01|L00000300").pixels);
  EXPECT_EQ(Drawn("!|c01 junk|L00000300 more").pixels, Drawn("!|c01|L00000300").pixels);
  const Page raw = Drawn("x !|c01|L00000300");
  EXPECT_EQ(std::count(raw.pixels.begin(), raw.pixels.end(), 1), 0);
  EXPECT_NE(Drawn("\x01|c01|L0A0A0A0A").At(10, 10), 0);  // SOH starts one anywhere
  // Level-1 and unknown commands do not draw as level-0 ones of the same letter.
  EXPECT_EQ(Drawn("!|c01|1L00000300|9L00000300|15L00000300").pixels, Page{}.pixels);
  // An undefined viewport draws nothing.
  EXPECT_EQ(Drawn("!|v00000000|c01|L00000300|B00000505").pixels, Page{}.pixels);
  // A truncated command is dropped, not drawn with zeros.
  EXPECT_EQ(Drawn("!|c01|L000003").pixels, Page{}.pixels);
  // A text with an escaped bar is one text.
  const Page a = Drawn("!|c0F|@0000\\|A");
  const Page b = Drawn("!|c0F|@0800A");
  EXPECT_EQ(Corner(a, 16, 8)[3].substr(8), Corner(b, 16, 8)[3].substr(8));
  EXPECT_NE(Joined(Corner(a, 8, 8)), Joined(Corner(b, 8, 8)));  // the bar itself
}

TEST(Syntax, PaletteAndReset) {
  Page page;
  DrawScene("!|Q000102030405060708090A0B0C0D0E0F|a0F00", page);
  EXPECT_EQ(page.palette[6], 6);
  EXPECT_EQ(page.palette[15], 0);
  DrawScene("!|Q000102030405060708090A0B0C0D0E0F|c01|B00000505|*", page);
  EXPECT_EQ(page.palette, kDefaultPalette);
  EXPECT_EQ(page.At(2, 2), 0);
  EXPECT_EQ(EgaRgb(20), 0xAA5500u);
  EXPECT_EQ(EgaRgb(63), 0xFFFFFFu);
  EXPECT_EQ(EgaRgb(57), 0x5555FFu);
}

TEST(Syntax, TextOutsideCommandsGoesToTheTextWindow) {
  // The bottom row of an 8x8 window at row 1: "A" drawn in light grey.
  const Page page = Drawn("!|w0001270110\r\nA");
  const std::uint8_t* glyph = raster::VgaFont8x8().Glyph('A');
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(page.At(x, 8 + y), (glyph[y] & (0x80 >> x)) ? 7 : 0);
  }
  // With no text window, text is dropped.
  EXPECT_EQ(Drawn("!|w0000000000\r\nAAAA").pixels, Page{}.pixels);
}

TEST(Buttons, APlainBevelledButton) {
  // Plain, bevel 2: the surface inside, the bright bevel above and left, the dark below and
  // right, corner colour where they meet.
  const Page page = Drawn("!|1B00000200LC020F0F0F080700000F05000000|1U0404080800000<><>");
  EXPECT_EQ(page.At(6, 6), 7);   // surface
  EXPECT_EQ(page.At(5, 2), 15);  // top bevel
  EXPECT_EQ(page.At(2, 5), 15);  // left bevel
  EXPECT_EQ(page.At(5, 10), 8);  // bottom bevel
  EXPECT_EQ(page.At(10, 5), 8);  // right bevel
  EXPECT_EQ(page.At(10, 2), 5);  // corner
  EXPECT_EQ(page.At(1, 1), 0);
}

TEST(Buttons, ClipboardAndIcons) {
  // A 2x1 icon: colours 9 and 6, the intensity plane first.
  // Its one row's planes, intensity, red, green, blue: pixel 0 has I and B, pixel 1 R and G.
  const std::string icon = std::string("\x01\x00\x00\x00", 4) + std::string("\x80\x40\x40\x80", 4);
  Image image;
  ASSERT_TRUE(DecodeIcon(icon, image));
  ASSERT_EQ(image.width, 2);
  EXPECT_EQ(image.pixels, (std::vector<std::uint8_t>{9, 6}));
  EXPECT_FALSE(DecodeIcon(icon.substr(0, 6), image));
  EXPECT_FALSE(DecodeIcon(std::string("\xFF\xFF\xFF\xFF", 4), image));

  const FileLoader load = [&](std::string_view name, std::string& bytes) {
    if (name != "ICON.ICN") return false;
    bytes = icon;
    return true;
  };
  Page page;
  DrawScene("!|1I010200010ICON|1I010200010MISSING|1I050200010../ICON.ICN", page, load);
  EXPECT_EQ(page.At(1, 2), 9);
  EXPECT_EQ(page.At(2, 2), 6);
  // Copy and paste through the clipboard.
  DrawScene("!|c0C|L00000100|1C000001000|1P0503000", page);
  EXPECT_EQ(page.At(5, 3), 12);
  EXPECT_EQ(page.At(6, 3), 12);
  EXPECT_EQ(page.At(7, 3), 0);
}

TEST(Hostile, EveryScenePartEndsBounded) {
  // A million commands, and a scene of endless full-screen fills: each ends, the second cut
  // short by the drawing budget.
  std::string many = "!";
  for (int i = 0; i < 1'000'000; ++i) many += "|c01";
  EXPECT_EQ(Drawn(many).At(0, 0), 0);
  std::string fills;
  for (int i = 0; i < 20'000; ++i) fills += "!|S0101|F0A0A0F|S0100|F0A0A0F\r\n";
  Page page;
  const SceneResult result = DrawScene(fills, page, {}, 50'000'000);
  EXPECT_TRUE(result.cut_short);
  // Numbers far off the page, polygons of many points, huge radii.
  std::string wild = "!|c0F|LZZZZ0000|CZZZZZZ|oZZZZZZZZ|IZZZZ0000ZZZZ|Z0000ZZZZ0000ZZZZ0000ZZ|p";
  wild += "ZZ";
  for (int i = 0; i < 1295; ++i) wild += (i % 2) ? "ZZ00" : "00ZZ";
  Drawn(wild);
  Drawn(std::string("!|1B") + std::string(40, 'Z') + "|1UZZZZZZZZZZ00<>label<>");
  SUCCEED();
}

TEST(Corpus, EverySceneDraws) {
  SD_REQUIRE_CORPUS();
  int scenes = 0;
  for (const std::string& file : test::CorpusAndDemoFiles(".RIP")) {
    const std::filesystem::path path(file);
    ++scenes;
    Page page;
    const SceneResult result = DrawScene(test::ReadFile(file), page);
    EXPECT_GT(result.commands, 10u) << file;
    EXPECT_FALSE(result.cut_short) << file;
    EXPECT_GT(std::count_if(page.pixels.begin(), page.pixels.end(), [](auto p) { return p != 0; }),
              1000)
        << file;
    // For a look by eye: SD_RIP_PICTURES=DIR writes each scene as a PNG.
    if (const char* out = std::getenv("SD_RIP_PICTURES")) {
      std::vector<std::uint32_t> rgb(page.pixels.size());
      for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = 0xFF000000u | EgaRgb(page.palette[page.pixels[i]]);
      std::string error;
      raster::WritePng((std::filesystem::path(out) / (path.stem().string() + ".png")).string(),
                       kWidth, kHeight, rgb.data(), error, raster::FourThreeShape(kWidth, kHeight));
    }
  }
  EXPECT_GE(scenes, 6);
}

}  // namespace
}  // namespace pc::rip
