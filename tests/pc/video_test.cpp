/*
 * Exercises the emulated PC screen, its palette and the code page 437 tables by making a change
 * and then reading the state back. A Video holds pages of cells, two bytes to a cell with the
 * character first and the attribute second, so the tests poke memory directly and look at what a
 * mode switch, copy or scroll did to it. A colour goes through a palette register to a DAC entry
 * of three 6-bit parts. Generation counters tell that colours or pixels changed, and a graphics
 * mode lays the text state aside until LeaveGraphics.
 */
#include "pc/video.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/cp437.h"

namespace {

TEST(Video, ModesGiveTheirGeometryAndPages) {
  struct Case {
    int mode;
    int cols, rows, pages, reported;
  };
  // The page counts fit 32 KiB cut into pages of a power of two: 80 x 50 cells take 8000 bytes, so
  // 8192 a page and 4 pages; 80 x 25 take 4000, so 4096 and 8 pages. 40 x 25 would leave room for
  // 16 pages of 2048, but the count stays at 8.
  const Case cases[] = {
      {pc::kMode80x25, 80, 25, 8, 3},
      {pc::kMode40x25, 40, 25, 8, 1},
      {pc::kMode80x50, 80, 50, 4, 259},
      {0x13, 80, 25, 8, 3},  // a graphics mode is taken as 3
      {7, 80, 25, 8, 7},
  };
  // One Video goes through the whole table, so a row also shows that nothing lingers from the mode
  // before it.
  pc::Video v;
  for (const auto& c : cases) {
    v.SetMode(c.mode);
    EXPECT_EQ(v.cols(), c.cols) << c.mode;
    EXPECT_EQ(v.rows(), c.rows) << c.mode;
    EXPECT_GE(v.page_count(), 2) << c.mode;
    EXPECT_EQ(v.page_count(), c.pages) << c.mode;
    EXPECT_EQ(v.mode(), c.reported) << c.mode;
  }
}

TEST(Video, RealSwitchClearsAndResetsButEnsureOfTheSameModeKeepsEverything) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  v.memory()[0] = 'X';
  v.SetCursor(0, {10, 20});
  // 0x26 has bit 5 set, which on a VGA turns the cursor off; it stays hidden until a real switch
  // restores the shape.
  v.SetCursorShape({0x26, 7});
  v.palette().SetDac(1, {63, 0, 0});
  v.SetBlinkEnabled(false);

  v.EnsureMode(pc::kMode80x50);
  EXPECT_EQ(v.memory()[0], 'X');
  EXPECT_FALSE(v.blink_enabled());
  EXPECT_EQ(v.cursor(0), (pc::CursorPos{10, 20}));
  EXPECT_FALSE(v.cursor_shape().visible());

  // The mode differs now, so this is a real switch: cells are blank with attribute 7, the cursor
  // is home, and DAC entry 1 goes from red back to blue.
  v.EnsureMode(pc::kMode80x25);
  EXPECT_EQ(v.memory()[0], ' ');
  EXPECT_EQ(v.memory()[1], 0x07);
  EXPECT_EQ(v.cursor(0), (pc::CursorPos{0, 0}));
  EXPECT_TRUE(v.cursor_shape().visible());
  EXPECT_EQ(v.palette().Dac(1), (pc::Rgb6{0, 0, 42}));
  EXPECT_TRUE(v.blink_enabled());
}

TEST(Video, PagesAreSeparateAndCopyable) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  v.Page(0)[0] = 'A';
  // Source first, then destination. The later write to page 1 must not show in page 0, so the two
  // pages share no memory.
  v.CopyPage(0, 1);
  EXPECT_EQ(v.Page(1)[0], 'A');
  v.Page(1)[0] = 'B';
  EXPECT_EQ(v.Page(0)[0], 'A');
  EXPECT_EQ(v.Page(1) - v.Page(0), 8192);
  v.SetWritePage(1);
  v.SetActivePage(1);
  EXPECT_EQ(v.write_page(), 1);
  EXPECT_EQ(v.active_page(), 1);
  v.SetActivePage(9);  // no such page: nothing changes
  EXPECT_EQ(v.active_page(), 1);
}

TEST(Video, ScrollUpMovesRowsAndBlanksTheLast) {
  pc::Video v;
  // There is no SetMode here: a new Video already has 25 rows, so row 24 is the one the scroll
  // blanks.
  v.Cell(0, 1, 0)[0] = 'R';
  v.ScrollUp(0, 1, 0x1F);
  EXPECT_EQ(v.Page(0)[0], 'R');
  EXPECT_EQ(v.Cell(0, 24, 0)[0], ' ');
  EXPECT_EQ(v.Cell(0, 24, 0)[1], 0x1F);
  EXPECT_EQ(v.scroll_count(), 1u);
}

// Text of more than 80 columns for pictures: as wide as asked within what a page can hold, and
// a scroll blanks the whole of the new row, not only its blocks of eight cells.
TEST(Video, WideTextModesForPictures) {
  struct Case {
    int mode, asked;
    int cols, rows, pages;
  };
  // The width has two limits, 255 columns and what half of 32 KiB holds, so that two pages remain.
  // With 50 rows, 163 columns take 16300 bytes and fit in 16384; 164 would take 16400.
  const Case cases[] = {
      {pc::kMode80x25, 132, 132, 25, 4}, {pc::kMode80x25, 160, 160, 25, 4},
      {pc::kMode80x25, 81, 81, 25, 8},   {pc::kMode80x25, 255, 255, 25, 2},
      {pc::kMode80x25, 999, 255, 25, 2}, {pc::kMode80x50, 132, 132, 50, 2},
      {pc::kMode80x50, 200, 163, 50, 2},
  };
  pc::Video v;
  for (const auto& c : cases) {
    v.SetWideTextMode(c.mode, c.asked);
    EXPECT_EQ(v.cols(), c.cols) << c.asked;
    EXPECT_EQ(v.rows(), c.rows) << c.asked;
    EXPECT_EQ(v.page_count(), c.pages) << c.asked;
    for (int row = 0; row < v.rows(); ++row)
      for (int col = 0; col < v.cols(); ++col) v.Cell(0, row, col)[0] = 'X';
    // Line feeds on the last row scroll as the console scrolls, a row at a time in place.
    pc::AnsiConsole console(v);
    // A blue background with the default grey text makes attribute 0x17. The cursor stands on the
    // last row, so three line feeds scroll three new rows in.
    console.Write("\x1b[44m\x1b[" + std::to_string(v.rows()) + ";1H\n\n\n");
    // Counting gives one failure line for a mode instead of hundreds. In 132 columns the last 4
    // cells of a row lie past the sixteenth block of eight, and an X left there would be counted.
    int stale = 0;
    for (int row = v.rows() - 3; row < v.rows(); ++row)
      for (int col = 0; col < v.cols(); ++col)
        stale += v.Cell(0, row, col)[0] != ' ' || v.Cell(0, row, col)[1] != 0x17;
    EXPECT_EQ(stale, 0) << c.asked;
    EXPECT_EQ(v.Cell(0, 0, v.cols() - 1)[0], 'X') << c.asked;
  }
}

TEST(Palette, DefaultsAreTheVgaTextColours) {
  pc::Palette p;
  // A 6-bit part of 42 comes out as 170, which is 0xAA, and 21 as 85, which is 0x55.
  const std::uint32_t expected[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  for (int c = 0; c < 16; ++c) EXPECT_EQ(p.Rgb24(c), expected[c]) << c;
  // Colour number and DAC entry are different things: colour 6 goes to entry 20 and colour 15 to
  // entry 63, so changing DAC entry 6 leaves colour 6 as it was.
  EXPECT_EQ(p.Register(6), 0x14);
  EXPECT_EQ(p.Register(15), 0x3F);
}

TEST(Palette, DacPortsAutoIncrement) {
  pc::Palette p;
  const auto before = p.generation();
  // The index is set once. After three data bytes, red, green and blue, it moves to the next
  // entry, so six bytes fill entries 7 and 8.
  p.WriteIndexPort(7);
  for (std::uint8_t v : {1, 2, 3, 4, 5, 6}) p.WriteDataPort(v);
  EXPECT_EQ(p.Dac(7), (pc::Rgb6{1, 2, 3}));
  EXPECT_EQ(p.Dac(8), (pc::Rgb6{4, 5, 6}));
  EXPECT_GT(p.generation(), before);
  p.ReadIndexPort(8);
  EXPECT_EQ(p.ReadDataPort(), 4);
  EXPECT_EQ(p.ReadDataPort(), 5);
  EXPECT_EQ(p.ReadDataPort(), 6);
}

TEST(Cp437, EveryCodeHasAVisibleGlyphThatMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 reads as a space, as code 32 does, and would fail the check for
  // repeats.
  for (int c = 1; c < 256; ++c) {
    const char32_t u = pc::Cp437ToUnicode(static_cast<std::uint8_t>(c));
    EXPECT_TRUE(u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) << c;
    EXPECT_TRUE(seen.insert(u).second) << "glyph of " << c << " repeats";
    EXPECT_EQ(pc::UnicodeToCp437(u), c) << c;
  }
  EXPECT_EQ(pc::Cp437ToUnicode(0), U' ');
  EXPECT_EQ(pc::UnicodeToCp437(U'ë'), 0x89);
  EXPECT_EQ(pc::UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(pc::Cp437ToUtf8("\xDB\x01"), "█☺");
}

}  // namespace

namespace {

// A graphics mode keeps the text mode it was entered from, and gives it back exactly: cells of
// every page, pages shown and written, cursors and their shape, palette, blink bit.
TEST(Video, GraphicsModesGiveBackTheTextModeTheyWereEnteredFrom) {
  struct Case {
    int mode;
    int width, height;
  };
  const Case cases[] = {{pc::kMode640x350x16, 640, 350},
                        {pc::kMode320x200x256, 320, 200},
                        {pc::kMode640x480x256, 640, 480}};
  for (const Case& c : cases) {
    pc::Video v;
    v.SetMode(pc::kMode80x50);
    v.Cell(0, 3, 4)[0] = 'A';
    // This is the last cell of page 1, so saving page 0 alone, or too few rows, would lose it.
    v.Cell(1, 49, 79)[1] = 0x9E;
    v.SetActivePage(1);
    v.SetCursor(1, {7, 9});
    v.SetCursorShape({0, 7});
    v.SetBlinkEnabled(false);
    v.palette().SetRegister(3, 0x2A);
    v.palette().SetDac(200, {1, 2, 3});
    v.RingPage(0);
    v.RingScroll(0x1F);  // the ring turned: it must come back in order
    std::vector<std::uint8_t> memory(v.memory(), v.memory() + pc::Video::kMemoryBytes);
    const pc::Palette palette = v.palette();
    // Kept apart from the palette copy because the colours return to their old values while this
    // count must go on rising.
    const std::uint64_t generation = v.palette().generation();

    ASSERT_TRUE(v.SetGraphicsMode(c.mode));
    EXPECT_TRUE(v.graphics());
    EXPECT_EQ(v.mode(), c.mode);
    EXPECT_EQ(v.graphics_width(), c.width);
    EXPECT_EQ(v.graphics_height(), c.height);
    EXPECT_EQ(v.graphics_256(), c.mode != pc::kMode640x350x16);
    // A pixel takes one byte even with 16 colours, so the last index at 640 x 350 is 223999.
    EXPECT_EQ(v.GraphicsPixels()[c.width * c.height - 1], 0);
    EXPECT_FALSE(v.cursor_shape().visible());
    std::fill_n(v.GraphicsPixels(), c.width, 9);
    // The text state must stay the one kept at the first switch; if this call saved again,
    // LeaveGraphics would not get back to 80 x 50.
    ASSERT_TRUE(v.SetGraphicsMode(pc::kMode640x350x16));  // one graphics mode to another
    EXPECT_EQ(v.GraphicsPixels()[0], 0);

    v.LeaveGraphics();
    EXPECT_FALSE(v.graphics());
    EXPECT_EQ(v.mode(), pc::kMode80x50);
    EXPECT_EQ(std::vector<std::uint8_t>(v.memory(), v.memory() + pc::Video::kMemoryBytes), memory);
    EXPECT_EQ(v.active_page(), 1);
    EXPECT_EQ(v.cursor(1), (pc::CursorPos{7, 9}));
    EXPECT_EQ(v.cursor_shape(), (pc::CursorShape{0, 7}));
    EXPECT_FALSE(v.blink_enabled());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(v.palette().Register(i), palette.Register(i)) << i;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(v.palette().Dac(i), palette.Dac(i)) << i;
    EXPECT_GT(v.palette().generation(), generation);  // a renderer sees the colours change
    v.LeaveGraphics();                                // in text mode: nothing
    EXPECT_EQ(v.mode(), pc::kMode80x50);
  }
}

TEST(Video, OnlyTheThreeGraphicsModesAreTakenAndATextSwitchEndsOne) {
  pc::Video v;
  for (int mode : {0x03, 0x12, 0x101, 0x4100, -1}) EXPECT_FALSE(v.SetGraphicsMode(mode)) << mode;
  EXPECT_FALSE(v.graphics());
  ASSERT_TRUE(v.SetGraphicsMode(pc::kMode320x200x256));
  const std::uint64_t changes = v.graphics_generation();
  v.GraphicsPixels()[0] = 1;
  EXPECT_GT(v.graphics_generation(), changes);
  // In 256 colours the registers pass colours straight to the DAC.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.palette().Register(i), i);
  v.SetMode(pc::kMode40x25);  // the BIOS switch: text, cleared, nothing to give back
  EXPECT_FALSE(v.graphics());
  EXPECT_EQ(v.cols(), 40);
  // If SetMode had left the kept text state in place, this call would bring it back over the 40
  // columns.
  v.LeaveGraphics();
  EXPECT_EQ(v.cols(), 40);
}

}  // namespace
