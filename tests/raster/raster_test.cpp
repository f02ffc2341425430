/*
 * Checks the VGA fonts and the renderer against glyph shapes, sizes, timing and colours written
 * out as plain data. The font tests read the glyph tables directly. The text-mode tests mostly go
 * through Picture: set up the video state, put cells, draw, then read single dots back from the
 * pixels of the last draw, so a change shows only after another draw. The last two tests call
 * RenderRows on buffers they fill beforehand, to tell pixels that were drawn from pixels left
 * alone.
 */
#include "pc/raster/raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "pc/cp437.h"
#include "pc/raster/vga_font.h"

namespace pc::raster {
namespace {

// Pixels are 32 bits with FF in the top byte, then red, green and blue, so the blue 0x0000AA of
// the palette reads back as 0xFF0000AA.
constexpr std::uint32_t kBlack = 0xFF000000, kBlue = 0xFF0000AA;
constexpr std::uint32_t kWhite = 0xFFFFFFFF, kYellow = 0xFFFFFF55, kLightBlue = 0xFF5555FF;

// One frame of a screen, read back dot by dot; no cursor unless a test asks for it.
struct Picture {
  Picture() { options.cursor = false; }
  Video video;
  Options options;
  std::vector<std::uint32_t> px;
  FrameSize size;

  // Dot reads the pixels and size kept here, so this must run before the first Dot and again after
  // each change to the video or options. The assertion needs a function returning void, and its
  // failure leaves only this function, not the test that called it.
  void Draw(Phase phase = {}) {
    RenderFrame(video, phase, options, px);
    size = SizeOf(video, options);
    ASSERT_EQ(px.size(), size.pixels());
  }
  int scale() const { return video.cols() < 80 ? 2 : 1; }
  int font_height() const { return (video.mode() & kModeFont8x8) ? 8 : 16; }
  // Dot `dot` (0-8) of scan line `line` of a cell; every pixel of a doubled dot must agree.
  std::uint32_t Dot(int row, int col, int line, int dot) const {
    // The column is scaled after the dot is added, so a doubled cell is twice as wide in every
    // dot. In 40 columns of 9 dots, dot 8 of column 39 is (39 * 9 + 8) * 2 = 718, and the loop
    // below also checks 719, the last pixel of the line.
    const int x = (col * options.cell_dots + dot) * scale();
    const int y = row * font_height() + line;
    const std::uint32_t p = px[static_cast<std::size_t>(y) * size.width + x];
    for (int k = 1; k < scale(); ++k) {
      EXPECT_EQ(px[static_cast<std::size_t>(y) * size.width + x + k], p) << x << "," << y;
    }
    return p;
  }
  // Writes to the page active at the time of the call. A cell is two bytes, the character and then
  // its attribute, with the background in the high four bits and the foreground in the low four:
  // 0x1F is white on blue.
  void Put(int row, int col, std::uint8_t code, std::uint8_t attr) {
    std::uint8_t* cell = video.Cell(video.active_page(), row, col);
    cell[0] = code;
    cell[1] = attr;
  }
};

// The leftmost dot is the highest bit. For 0x10, dot 3 gives 0x10 >> 4 = 1, and every other dot
// gives 0.
bool Bit(std::uint8_t rows, int dot) { return (rows >> (7 - dot)) & 1; }

// Glyphs by which IBM's ROM design is told from other VGA fonts, drawn as rows of dots.
TEST(VgaFont, GlyphsOfIbmsDesign) {
  struct Case {
    const char* what;
    FontView font;
    std::uint8_t code;
    int first_line;
    std::vector<std::string> rows;  // from first_line on; the lines after them blank
  };
  const Case cases[] = {
      {"dotted 0",
       VgaFont8x16(),
       '0',
       2,
       {"..###...", ".##.##..", "##...##.", "##...##.", "##.#.##.", "##.#.##.", "##...##.",
        "##...##.", ".##.##..", "..###..."}},
      {"hyphen seven dots wide", VgaFont8x16(), '-', 7, {"#######."}},
      {"at sign",
       VgaFont8x16(),
       '@',
       3,
       {".#####..", "##...##.", "##...##.", "##.####.", "##.####.", "##.####.", "##.###..",
        "##......", ".#####.."}},
      {"A",
       VgaFont8x16(),
       'A',
       2,
       {"...#....", "..###...", ".##.##..", "##...##.", "##...##.", "#######.", "##...##.",
        "##...##.", "##...##.", "##...##."}},
      {"alpha as the ROM has it",
       VgaFont8x16(),
       0xE0,
       5,
       {".###.##.", "##.###..", "##.##...", "##.##...", "##.##...", "##.###..", ".###.##."}},
      {"8x8 dark shade",
       VgaFont8x8(),
       0xB2,
       0,
       {"##.##.##", ".###.###", "##.##.##", "###.###.", "##.##.##", ".###.###", "##.##.##",
        "###.###."}},
      {"9-dot M",
       VgaFont9x16(),
       'M',
       2,
       {"##....##", "###..###", "########", "########", "##.##.##", "##....##", "##....##",
        "##....##", "##....##", "##....##"}},
      {"9-dot dotted 0",
       VgaFont9x16(),
       '0',
       2,
       {"..####..", ".##..##.", "##....##", "##....##", "##.##.##", "##.##.##", "##....##",
        "##....##", ".##..##.", "..####.."}},
  };
  for (const Case& c : cases) {
    for (int line = 0; line < c.font.height; ++line) {
      const int i = line - c.first_line;
      const std::string want =
          i >= 0 && i < static_cast<int>(c.rows.size()) ? c.rows[i] : std::string(8, '.');
      std::string got;
      for (int dot = 0; dot < 8; ++dot)
        got += (c.font.Glyph(c.code)[line] >> (7 - dot)) & 1 ? '#' : '.';
      EXPECT_EQ(got, want) << c.what << ", line " << line;
    }
  }
}

// The 9-dot cells' own shapes are wider letters; every other glyph is the 8-dot one.
TEST(VgaFont, NineDotShapesOnlyWhereTheRomHasThem) {
  // The list is held to in both directions: a code in it must differ between the two fonts in at
  // least one of its 16 rows, and a code outside it must match in all of them.
  const std::set<int> alternates = {0x1D, '0', 'M', 'T',  'V',  'W',  'X',  'Y',  'Z', 'm',
                                    'v',  'w', 'x', 0x91, 0x9B, 0x9D, 0x9E, 0xAB, 0xAC};
  for (int code = 0; code < 256; ++code) {
    const bool same =
        std::equal(kVgaFont9x16.begin() + code * 16, kVgaFont9x16.begin() + code * 16 + 16,
                   kVgaFont8x16.begin() + code * 16);
    EXPECT_EQ(same, !alternates.contains(code)) << std::hex << code;
  }
  // The wide letters reach the eighth dot, which the 8-dot shapes leave blank.
  for (const unsigned char code : std::string_view("MTVWXYZmvwx")) {
    // All sixteen rows are merged with OR, so the low bit tells whether any line of the letter
    // lights the eighth dot.
    std::uint8_t dots9 = 0, dots8 = 0;
    for (int line = 0; line < 16; ++line) {
      dots9 |= kVgaFont9x16[code * 16 + line];
      dots8 |= kVgaFont8x16[code * 16 + line];
    }
    EXPECT_EQ(dots9 & 1, 1) << char(code);
    EXPECT_EQ(dots8 & 1, 0) << char(code);
  }
}

TEST(VgaFont, KnownGlyphsOfBothFonts) {
  struct Case {
    int height;
    std::uint8_t code;
    // Rows not given are zero, so an empty list stands for a blank glyph. For the 8-line font only
    // the first eight entries are compared.
    std::array<std::uint8_t, 16> rows;
  };
  const Case cases[] = {
      {16, 'A', {0, 0, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0, 0, 0, 0}},
      {16,
       0xDB,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {16, 0x00, {}},
      {16, 0xFF, {}},
      {8, 'A', {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00}},   // flat-topped
      {8, 0xCE, {0x36, 0x36, 0xF7, 0x00, 0xF7, 0x36, 0x36, 0x36}},  // double lines stay double
      {8, 0xDF, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const FontView font = c.height == 16 ? VgaFont8x16() : VgaFont8x8();
    for (int line = 0; line < c.height; ++line) {
      EXPECT_EQ(font.Glyph(c.code)[line], c.rows[line]) << int{c.code} << " line " << line;
    }
  }
}

TEST(Raster, EveryGlyphDrawnWithTheNinthDotOfLineCharacters) {
  for (const int mode : {kMode80x25, kMode80x50}) {
    for (const int dots : {9, 8}) {
      Picture p;
      p.video.SetMode(mode);
      p.options.cell_dots = dots;
      // The 256 codes fill rows 0 to 2 and the first 16 columns of row 3. Attribute 0x1F has bit 7
      // clear, so no glyph depends on the blink phase.
      for (int code = 0; code < 256; ++code) p.Put(code / 80, code % 80, code, 0x1F);
      p.Draw();
      // The 8x8 font serves 80x50 at either cell width; the wider 9-dot shapes come in only with
      // 16-line cells nine dots wide.
      const FontView font = mode == kMode80x50 ? VgaFont8x8()
                            : dots == 9        ? VgaFont9x16()
                                               : VgaFont8x16();
      for (int code = 0; code < 256; ++code) {
        for (int line = 0; line < font.height; ++line) {
          const std::uint8_t rows = font.Glyph(code)[line];
          for (int dot = 0; dot < 8; ++dot) {
            ASSERT_EQ(p.Dot(code / 80, code % 80, line, dot), Bit(rows, dot) ? kWhite : kBlue)
                << mode << " code " << code << " line " << line << " dot " << dot;
          }
          if (dots == 9) {
            // Only codes 0xC0 to 0xDF repeat their eighth dot in the ninth, which joins line
            // characters across cells. The full block 0xDB lights it, while the 9-dot M, whose
            // rows also reach the eighth dot, must leave it in the background colour.
            const bool lit = code >= 0xC0 && code <= 0xDF && (rows & 1);
            ASSERT_EQ(p.Dot(code / 80, code % 80, line, 8), lit ? kWhite : kBlue)
                << mode << " code " << code << " line " << line;
          }
        }
      }
    }
  }
}

TEST(Raster, SizesOfEveryMode) {
  struct Case {
    int mode, dots, width, height;
  };
  // Forty columns come out as wide as eighty because each dot is doubled: 40 * 9 * 2 = 720. The
  // heights agree as well, since 25 rows of 16 lines and 50 rows of 8 are both 400.
  const Case cases[] = {
      {kMode80x25, 9, 720, 400}, {kMode80x50, 9, 720, 400}, {kMode40x25, 9, 720, 400},
      {kMode80x25, 8, 640, 400}, {kMode40x25, 8, 640, 400},
  };
  for (const Case& c : cases) {
    Video v;
    v.SetMode(c.mode);
    Options o;
    o.cell_dots = c.dots;
    EXPECT_EQ(SizeOf(v, o).width, c.width) << c.mode << "/" << c.dots;
    EXPECT_EQ(SizeOf(v, o).height, c.height) << c.mode << "/" << c.dots;
  }
}

TEST(Raster, FortyColumnsDoubleEveryDotTheNinthToo) {
  Picture p;
  p.video.SetMode(kMode40x25);
  p.Put(0, 0, 'A', 0x1F);
  p.Put(24, 39, 0xC4, 0x1F);  // the last cell: its ninth dot continues the line
  p.Draw();
  for (int line = 0; line < 16; ++line) {
    for (int dot = 0; dot < 8; ++dot) {  // Dot() checks both pixels of each dot
      // The 8-dot font can be used for these 9-dot cells because neither 'A' nor 0xC4 has a 9-dot
      // shape of its own.
      EXPECT_EQ(p.Dot(0, 0, line, dot), Bit(VgaFont8x16().Glyph('A')[line], dot) ? kWhite : kBlue);
    }
    const bool line_row = VgaFont8x16().Glyph(0xC4)[line] != 0;
    EXPECT_EQ(p.Dot(24, 39, line, 8), line_row ? kWhite : kBlue) << line;
  }
}

TEST(Raster, PhasesFollowTheVgaFrameCounter) {
  struct Case {
    std::uint64_t frame;
    bool chars_on, cursor_on;
  };
  // Characters change state every 16 frames and the cursor every 8, so the four combinations
  // repeat after 32. The cases take the first and last frame of each stretch of eight, where a
  // count off by one would show.
  const Case cases[] = {
      {0, true, true},    {7, true, true},    {8, true, false},
      {15, true, false},  {16, false, true},  {23, false, true},
      {24, false, false}, {31, false, false}, {32, true, true},
  };
  for (const Case& c : cases) {
    // The time is taken half a frame in, so that rounding down to whole microseconds cannot slip
    // into the frame before.
    const std::uint64_t mid_frame_us = (c.frame * 1'000'000 + 500'000) / kFramesPerSecond;
    EXPECT_EQ(PhaseAt(mid_frame_us), (Phase{c.chars_on, c.cursor_on})) << c.frame;
  }
}

TEST(Raster, BitSevenBlinksOrGivesABrightBackground) {
  struct Case {
    bool video_blink, ice_option, chars_on;
    bool glyph_shown;
    std::uint32_t bg;
  };
  // Attribute 0x9E is bit 7, background 1 and foreground 14. While blinking is on, bit 7 hides the
  // glyph in the off phase and the background stays blue; otherwise it selects background 9, light
  // blue, and the glyph stays. The last case has the option win over a video state that still asks
  // for blinking.
  const Case cases[] = {
      {true, false, true, true, kBlue},       {true, false, false, false, kBlue},
      {false, false, true, true, kLightBlue}, {false, false, false, true, kLightBlue},
      {true, true, false, true, kLightBlue},
  };
  for (const Case& c : cases) {
    Picture p;
    p.video.SetBlinkEnabled(c.video_blink);
    p.options.bright_backgrounds = c.ice_option;
    p.Put(0, 0, 0xDB, 0x9E);  // a full block, blinking yellow on blue
    p.Put(0, 1, 0xDB, 0x1E);  // the same without bit 7 never blinks
    p.Draw(Phase{c.chars_on, true});
    const auto label = ::testing::Message() << c.video_blink << c.ice_option << c.chars_on;
    EXPECT_EQ(p.Dot(0, 0, 5, 3), c.glyph_shown ? kYellow : c.bg) << label;
    EXPECT_EQ(p.Dot(0, 0, 5, 8), c.glyph_shown ? kYellow : c.bg) << label;  // a block's ninth dot
    EXPECT_EQ(p.Dot(0, 1, 5, 3), kYellow) << label;
  }
}

TEST(Raster, CursorLinesOfEachShapeAndFont) {
  struct Case {
    int height;
    CursorShape shape;
    int first, last;  // first > last: no cursor
  };
  // Shapes given in 8-line terms are stretched to a 16-line cell, so 4-7 becomes 9-14. There is no
  // cursor when bit 5 of the start is set (0x26 is 0x20 with 6), when the start is after the end,
  // or when the start lies below the cell, as 13 does in 8 lines. An end past the cell is cut to
  // its last line: 12-20 gives 12-15.
  const Case cases[] = {
      {16, {6, 7}, 13, 14},  // the BIOS's underline, as the VGA scales it
      {16, {0, 7}, 0, 14},    {16, {4, 7}, 9, 14}, {16, {13, 14}, 13, 14},  // already VGA lines
      {16, {0x26, 7}, 0, -1}, {16, {7, 6}, 0, -1}, {16, {12, 20}, 12, 15},
      {8, {6, 7}, 6, 7},      {8, {0, 7}, 0, 7},   {8, {13, 14}, 0, -1},
  };
  for (const Case& c : cases) {
    const CursorLines l = CursorLinesFor(c.shape, c.height);
    const auto label = ::testing::Message()
                       << c.height << ": " << int{c.shape.start} << "-" << int{c.shape.end};
    // A hidden cursor is any range whose first line is after its last; the exact numbers are left
    // open.
    if (c.first > c.last) {
      EXPECT_GT(l.first, l.last) << label;
    } else {
      EXPECT_EQ(l.first, c.first) << label;
      EXPECT_EQ(l.last, c.last) << label;
    }
  }
}

TEST(Raster, CursorIsDrawnInTheForegroundOnItsPhaseOnly) {
  Picture p;
  p.options.cursor = true;
  p.video.SetCursor(0, CursorPos{2, 5});
  p.Put(2, 5, 'A', 0x1E);
  p.Draw(Phase{true, true});
  for (int dot = 0; dot < 9; ++dot) {
    EXPECT_EQ(p.Dot(2, 5, 13, dot), kYellow) << dot;
    EXPECT_EQ(p.Dot(2, 5, 14, dot), kYellow) << dot;
    EXPECT_EQ(p.Dot(2, 5, 15, dot), kBlue) << dot;
  }
  p.Draw(Phase{true, false});
  EXPECT_EQ(p.Dot(2, 5, 13, 0), kBlue);
  p.options.cursor = false;
  p.Draw(Phase{true, true});
  EXPECT_EQ(p.Dot(2, 5, 13, 0), kBlue);
  // The displayed page's cursor, not the written page's.
  p.options.cursor = true;
  p.video.SetActivePage(1);
  p.video.SetCursor(1, CursorPos{0, 0});
  p.Draw(Phase{true, true});
  // Nothing was put on page 1, so the cursor takes the light grey foreground of a blank cell, and
  // the place where page 0 has its 'A' and cursor is plain black.
  EXPECT_EQ(p.Dot(0, 0, 13, 0), 0xFFAAAAAAu);
  EXPECT_EQ(p.Dot(2, 5, 13, 0), kBlack);
}

TEST(Raster, ColoursComeThroughThePaletteRegistersAndTheDac) {
  // The BIOS colours, and every 6-bit level scaled linearly to 8 bits.
  const std::uint32_t bios[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  Picture p;
  // The colour goes in the background half of the attribute under a space, so the cell's first dot
  // shows it directly. Colours 8 to 15 set bit 7, so blinking must be turned off before the draw
  // or they would come out as 0 to 7.
  for (int c = 0; c < 16; ++c) p.Put(0, c, ' ', static_cast<std::uint8_t>(c << 4));
  p.video.SetBlinkEnabled(false);
  p.Draw();
  for (int c = 0; c < 16; ++c) EXPECT_EQ(p.Dot(0, c, 0, 0), 0xFF000000u | bios[c]) << c;

  Palette& pal = p.video.palette();
  pal.SetRegister(1, 50);  // colour 1 now shows DAC 50
  for (int level = 0; level < 64; ++level) {
    const auto l = static_cast<std::uint8_t>(level);
    // Red rises while green falls and blue stays at zero, so channels that were swapped would not
    // match.
    pal.SetDac(50, Rgb6{l, static_cast<std::uint8_t>(63 - l), 0});
    p.Draw();
    // Level 63 gives 255 and level 42 gives 170, the 0xAA of the BIOS colours.
    const auto eight = [](int six) {
      return static_cast<std::uint32_t>(std::lround(six * 255.0 / 63));
    };
    EXPECT_EQ(p.Dot(0, 1, 0, 0), 0xFF000000u | eight(level) << 16 | eight(63 - level) << 8)
        << level;
  }
  // A fade writes the DAC entry a register selects: every cell of that colour follows.
  pal.SetDac(pal.Register(4), Rgb6{0, 0, 0});
  p.Draw();
  EXPECT_EQ(p.Dot(0, 4, 0, 0), kBlack);
  // Bright red goes through register 12 and another DAC entry, so the fade of colour 4 must not
  // touch it.
  EXPECT_EQ(p.Dot(0, 12, 0, 0), 0xFFFF5555u);
}

}  // namespace
}  // namespace pc::raster

namespace pc::raster {
namespace {

// Redrawing some rows gives those rows of the whole frame and leaves every other pixel alone,
// the black lines below the last row of 80x50 included.
TEST(Raster, RowsDrawnAloneAreThoseOfTheWholeFrame) {
  for (int mode : {kMode80x25, kMode80x50, kMode40x25}) {
    Video v;
    v.SetMode(mode);
    for (int i = 0; i < v.cols() * v.rows(); ++i) {
      // Both 7 and 13 are odd, so the low bytes run through all 256 values before repeating: every
      // character and every attribute appears, and neighbouring rows differ.
      v.Page(0)[i * 2] = static_cast<std::uint8_t>(i * 7);
      v.Page(0)[i * 2 + 1] = static_cast<std::uint8_t>(i * 13);
    }
    std::vector<std::uint32_t> whole;
    RenderFrame(v, Phase{}, Options{}, whole);
    const int font = (mode & kModeFont8x8) ? 8 : 16;
    for (const auto& [first, count] :
         {std::pair{0, 1}, std::pair{3, 5}, std::pair{v.rows() - 1, 1}}) {
      // Drawn pixels have FF in their top byte, so this filler cannot be mistaken for one.
      std::vector<std::uint32_t> part(whole.size(), 0x12345678u);
      // The pointer is to the start of the whole frame, not to the first row asked for, so the
      // buffer has to hold a full frame even for one row.
      RenderRows(v, Phase{}, Options{}, first, count, part.data());
      const std::size_t width = whole.size() / 400;
      for (std::size_t y = 0; y < 400; ++y) {
        const bool drawn =
            static_cast<int>(y) >= first * font && static_cast<int>(y) < (first + count) * font;
        // Lines past the last text row are drawn only by a call that includes that row. With 25
        // rows of 16 lines there are none, as the text fills all 400.
        const bool below = static_cast<int>(y) >= v.rows() * font && first + count == v.rows();
        // A step of 7 shares no factor with cells 8, 9, 16 or 18 pixels wide, so the samples still
        // fall on every dot position.
        for (std::size_t x = 0; x < width; x += 7) {
          const std::uint32_t want = drawn || below ? whole[y * width + x] : 0x12345678u;
          ASSERT_EQ(part[y * width + x], want) << mode << " row " << first << " y " << y;
        }
      }
    }
  }
}

// A graphics mode's frame: 320x200 scanned twice and two dots wide, the others one dot a pixel;
// 256 colours straight through the DAC, 16 through the palette registers first; whatever rows
// are asked for, the frame is drawn whole.
TEST(Raster, GraphicsModesDrawTheirPixelsThroughTheirColours) {
  struct Case {
    int mode;
    int width, height, scale;
  };
  const Case cases[] = {{kMode320x200x256, 640, 400, 2},
                        {kMode640x350x16, 640, 350, 1},
                        {kMode640x480x256, 640, 480, 1}};
  for (const Case& c : cases) {
    Video v;
    ASSERT_TRUE(v.SetGraphicsMode(c.mode));
    const FrameSize size = SizeOf(v, Options{});
    ASSERT_EQ(size.width, c.width) << c.mode;
    ASSERT_EQ(size.height, c.height) << c.mode;
    // This is the width of the stored picture, not of the frame: 320 where the frame is 640. Index
    // w + 1 is therefore pixel (1, 1), which a scale of 2 draws at 2 to 3 both across and down.
    const int w = v.graphics_width();
    std::uint8_t* px = v.GraphicsPixels();
    px[0] = 5;
    px[w + 1] = 200;                                                                   // (1, 1)
    px[(v.graphics_height() - 1) * w + w - 1] = c.mode == kMode640x350x16 ? 12 : 250;  // the last
    v.palette().SetRegister(5, 0x3F);   // EGA white, for the 16-colour mode
    v.palette().SetDac(5, {63, 0, 0});  // red where 5 goes to the DAC
    v.palette().SetDac(200, {0, 63, 0});
    // Even the pixels expected to be black must be written, since an untouched one keeps this
    // filler and fails.
    std::vector<std::uint32_t> pixels(size.pixels(), 0x12345678u);
    RenderRows(v, Phase{}, Options{}, 3, 1, pixels.data());
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y) * c.width + x]; };
    const bool ega = c.mode == kMode640x350x16;
    const std::uint32_t five = ega ? 0xFFFFFFFFu : 0xFFFF0000u;
    for (int dy = 0; dy < c.scale; ++dy)
      for (int dx = 0; dx < c.scale; ++dx) {
        EXPECT_EQ(at(dx, dy), five) << c.mode;
        // In the 16-colour mode only the low four bits of a pixel count: 200 is 0xC8, which gives
        // colour 8, dark grey. With 256 colours it selects DAC entry 200, set to green above.
        EXPECT_EQ(at(c.scale + dx, c.scale + dy), ega ? 0xFF555555u : 0xFF00FF00u) << c.mode;
      }
    // Pixel (1, 0) was left at 0, so black here shows that the first pixel is no wider than the
    // scale.
    EXPECT_EQ(at(c.scale, 0), 0xFF000000u) << c.mode;
    EXPECT_EQ(at(c.width - 1, c.height - 1), ega ? 0xFFFF5555u : 0xFF000000u) << c.mode;
  }
}

}  // namespace
}  // namespace pc::raster
