/*
 * Feeds text and escape sequences to a console that draws into text video memory, then compares
 * characters, attributes and cursor with what is expected. The first tests are tables of cases
 * handed to one checker, which plays each case in its given writes and again byte by byte on a
 * second screen. The later tests drive screen and console directly, for what a table row cannot
 * say: a page or mode changed between writes, a reset, the bell hook, other code touching the
 * memory between scrolls. Tables and sequences count rows and columns from 1, the screen's own
 * calls from 0.
 */
#include "pc/ansi_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/video.h"

namespace {

// Cells that must hold `text` from row `row`, column `col` (1-based) on, in attribute `attr`
// (when it is not -1).
struct Cells {
  int row, col;
  std::string text;
  int attr = -1;
};

// The tables fill this by position, so the order of the members matters: a row that names a mode
// must first give the attribute, as -1 when it is not to be checked. A row without row and col
// would get 0 for both and fail, since Check compares them with a cursor counted from 1.
struct Case {
  const char* name;
  std::vector<std::string> writes;  // one Write each
  std::vector<Cells> cells;
  int row, col;   // the cursor afterwards, 1-based
  int attr = -1;  // the console's attribute afterwards
  int mode = pc::kMode80x25;
  int bells = 0;
};

std::string Rep(char c, int n) { return std::string(static_cast<std::size_t>(n), c); }
// Each copy brings its own separator, so Params("2;", 3) gives "2;2;2;" and the caller still has
// to add the last parameter and the final byte.
std::string Params(const std::string& p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += p;
  return s;
}
// A std::string rather than a literal, so that e + "[H" joins the two; two character pointers
// could not be added.
const std::string kEsc = "\x1b";

// Bytes are compared as text so that a failure reads 0Ch instead of a raw character. The mask
// would turn -1 into FFh, which is why Check tests for a negative attribute before it calls this.
std::string Hex(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02Xh", v & 0xFF);
  return buf;
}

// Plays all the writes before it looks at any cell, so the expected cells describe the final
// screen only. The second run needs its own Video and console, because parser state, attribute and
// saved cursor would otherwise carry over from the first.
void Check(const Case& c) {
  SCOPED_TRACE(c.name);
  pc::Video video;
  video.SetMode(c.mode);
  pc::AnsiConsole con(video);
  int bells = 0;
  con.SetBell([&] { ++bells; });
  for (const auto& w : c.writes) con.Write(w);
  for (const Cells& e : c.cells) {
    for (std::size_t i = 0; i < e.text.size(); ++i) {
      // Turns the 1-based column into a 0-based one and does not wrap, so an expected text must
      // end within its row: 78 blanks from column 3 reach exactly column 80.
      const int col = e.col - 1 + static_cast<int>(i);
      const std::uint8_t* cell = video.Cell(video.write_page(), e.row - 1, col);
      EXPECT_EQ(Hex(cell[0]), Hex(static_cast<std::uint8_t>(e.text[i])))
          << "char at row " << e.row << " col " << col + 1;
      // With attr left at -1 the characters alone are compared, but the byte-by-byte comparison
      // below still covers the attribute.
      if (e.attr >= 0) {
        EXPECT_EQ(Hex(cell[1]), Hex(e.attr)) << "attr at row " << e.row << " col " << col + 1;
      }
    }
  }
  const pc::CursorPos cur = video.cursor(video.write_page());
  EXPECT_EQ(cur.row + 1, c.row) << "cursor row";
  EXPECT_EQ(cur.col + 1, c.col) << "cursor col";
  if (c.attr >= 0) {
    EXPECT_EQ(Hex(con.attribute()), Hex(c.attr)) << "attribute";
  }

  // The same bytes one at a time: the split must not matter.
  pc::Video bytewise;
  bytewise.SetMode(c.mode);
  // This console gets no bell hook, so the count stays that of the first run and is not doubled.
  pc::AnsiConsole slow(bytewise);
  for (const auto& w : c.writes) {
    for (char ch : w) slow.Write(std::string_view(&ch, 1));
  }
  // Compares the whole of video memory, attributes and other pages included, so a stray write that
  // differs between the two runs shows even where no expected cell looks.
  EXPECT_TRUE(
      std::equal(video.memory(), video.memory() + pc::Video::kMemoryBytes, bytewise.memory()))
      << "byte by byte differs";
  EXPECT_EQ(bytewise.cursor(0), video.cursor(0)) << "byte by byte cursor";
  EXPECT_EQ(bells, c.bells) << "bells";
}

// A character in the last column moves the cursor on at once, with no wrap held back. So 80 x's
// leave the cursor on row 2, CR LF takes it to row 3, and row 2 stays blank. In the same way a Z
// at 25;80 scrolls immediately and ends up on row 24. With wrap off the cursor stays in the last
// column: abcd from column 79 puts a there, then b, c and d one over the other in column 80,
// leaving "ad".
TEST(AnsiConsole, PrintingWrapAndScroll) {
  const std::string e = kEsc;
  const Case cases[] = {
      {"text in the current attribute", {"AB"}, {{1, 1, "AB", 0x07}, {1, 3, " "}}, 1, 3},
      {"column 80 wraps at once", {e + "[79CX"}, {{1, 80, "X"}}, 2, 1},
      {"up and to column 80 writes the row above and goes on below",
       {"one\r\n", e + "[A" + e + "[79CZnext"},
       {{1, 1, "one"}, {1, 80, "Z"}, {2, 1, "next"}},
       2,
       5},
      {"a full row then CR LF leaves a blank row",
       {Rep('x', 80), "\r\n", "y"},
       {{1, 1, Rep('x', 80)}, {2, 1, Rep(' ', 80)}, {3, 1, "y"}},
       3,
       2},
      {"line feed on the last row scrolls",
       {e + "[1;1Htop" + e + "[25;1Ha\n"},
       {{1, 1, "   "}, {24, 1, "a"}, {25, 1, Rep(' ', 80), 0x07}},
       25,
       2},
      {"the bottom right cell scrolls at once",
       {e + "[25;80HZ"},
       {{24, 80, "Z"}, {25, 1, Rep(' ', 80)}},
       25,
       1},
      {"a scrolled-in row takes the current attribute",
       {e + "[44m" + e + "[25;1H\n"},
       {{25, 1, Rep(' ', 80), 0x17}, {24, 1, " ", 0x07}},
       25,
       1},
      {"wrap off: past the last column overwrites it",
       {e + "[?7l" + e + "[1;79Habcd"},
       {{1, 79, "ad"}, {2, 1, " "}},
       1,
       80},
      {"wrap off with = and back on",
       {e + "[=7l" + e + "[1;80Hab" + e + "[=7hcd"},
       {{1, 80, "c"}, {2, 1, "d"}},
       2,
       2},
      {"wrap off without a marker", {e + "[7l" + e + "[1;80Hab"}, {{1, 80, "b"}}, 1, 80},
      {"40x25 wraps at column 40",
       {Rep('a', 39) + "bc" + e + "[1;99H"},
       {{1, 40, "b"}, {2, 1, "c"}},
       1,
       40,
       -1,
       pc::kMode40x25},
      {"80x50 scrolls at row 50",
       {e + "[99;1Hq\n" + e + "[99C"},
       {{49, 1, "q"}, {50, 1, " "}},
       50,
       80,
       -1,
       pc::kMode80x50},
  };
  for (const auto& c : cases) Check(c);
}

// TAB writes blanks instead of just moving. After "ab" the cursor is in column 3, so six blanks
// fill columns 3 to 8 and c lands in 9; the next TAB writes seven, up to column 16, and d lands in
// 17.
TEST(AnsiConsole, ControlBytes) {
  const std::string e = kEsc;
  using namespace std::string_literals;
  // The glyph case needs the s suffix: its string ends in a NUL, which a plain literal turned into
  // a std::string would lose, giving five glyphs and a cursor in column 6 instead of 7.
  const Case cases[] = {
      {"CR to column 1", {"abc\rX"}, {{1, 1, "Xbc"}}, 1, 2},
      {"LF keeps the column", {"ab\ncd"}, {{1, 1, "ab"}, {2, 3, "cd"}}, 2, 5},
      {"BS moves left without erasing", {"abc\b\bX"}, {{1, 1, "aXc"}}, 1, 3},
      {"BS stops at column 1", {"\b\bX"}, {{1, 1, "X"}}, 1, 2},
      {"TAB blanks to the next stop in the attribute",
       {e + "[44mab\tc\td"},
       {{1, 1, "ab", 0x17},
        {1, 3, "      ", 0x17},
        {1, 9, "c", 0x17},
        {1, 10, "       ", 0x17},
        {1, 17, "d"}},
       1,
       18},
      {"TAB at column 80 wraps", {e + "[1;80H\tx"}, {{1, 80, " "}, {2, 1, "x"}}, 2, 2},
      {"TAB with wrap off stops at the last column", {e + "[?7l" + e + "[1;78H\t"}, {}, 1, 80},
      {"BEL rings the bell and prints nothing",
       {"a\x07z"},
       {{1, 1, "az"}},
       1,
       3,
       -1,
       pc::kMode80x25,
       1},
      {"other controls, 7Fh and FFh are glyphs",
       {"\x01\x1a\x0c\x7f\xff\x00"s},
       {{1, 1, "\x01\x1a\x0c\x7f\xff\x00"s, 0x07}},
       1,
       7},
  };
  for (const auto& c : cases) Check(c);
}

TEST(AnsiConsole, CursorSequences) {
  const std::string e = kEsc;
  // Starts a case away from home, so that a sequence that wrongly did nothing would leave the
  // cursor at 10;10 and be noticed.
  const std::string at10 = e + "[10;10H";
  // A missing or zero count acts as 1, and moves stop at the edge of the screen: 10 down 3 is row
  // 13, 10 down 99 is row 25. In the last case the save happens in column 3, after "ab", so "cd"
  // continues there although the cursor has been to row 2 and back in between.
  const Case cases[] = {
      {"H row;col", {e + "[5;10H"}, {}, 5, 10},
      {"f row;col", {e + "[5;10f"}, {}, 5, 10},
      {"H alone homes", {at10 + e + "[H"}, {}, 1, 1},
      {"missing row", {e + "[;5H"}, {}, 1, 5},
      {"zeros count as 1", {at10 + e + "[0;0H"}, {}, 1, 1},
      {"row only", {e + "[3f"}, {}, 3, 1},
      {"past the screen stops at its edge", {e + "[99;200H"}, {}, 25, 80},
      {"up 1 by default", {at10 + e + "[A"}, {}, 9, 10},
      {"up 0 moves 1", {at10 + e + "[0A"}, {}, 9, 10},
      {"down 3", {at10 + e + "[3B"}, {}, 13, 10},
      {"forward", {at10 + e + "[5C"}, {}, 10, 15},
      {"back", {at10 + e + "[2D"}, {}, 10, 8},
      {"255D reaches column 1", {at10 + e + "[255D"}, {}, 10, 1},
      {"up stops at row 1", {at10 + e + "[99A"}, {}, 1, 10},
      {"down stops at the last row", {at10 + e + "[99B"}, {}, 25, 10},
      {"forward stops at column 80 and never wraps", {at10 + e + "[99C"}, {}, 10, 80},
      {"save and restore", {e + "[5;6H" + e + "[s" + at10 + e + "[u"}, {}, 5, 6},
      {"restore before any save goes home", {at10 + e + "[u"}, {}, 1, 1},
      {"restore across writes",
       {"ab" + e + "[s\r\n", e + "[A", e + "[ucd"},
       {{1, 1, "abcd"}},
       1,
       5},
  };
  for (const auto& c : cases) Check(c);
}

// The parameter makes no difference here: J, 1J and 2J each clear the whole screen and home the
// cursor, while K and 1K both erase from the cursor to the end of the row and leave the cursor
// where it is. Erased cells take the current attribute, so after 41 they hold 47h, and the row
// below is untouched.
TEST(AnsiConsole, EraseSequences) {
  const std::string e = kEsc;
  const Case cases[] = {
      {"2J clears in the attribute and homes",
       {"abc" + e + "[10;10Hx" + e + "[44m" + e + "[2J"},
       {{1, 1, "   ", 0x17}, {10, 10, " ", 0x17}, {25, 80, " ", 0x17}},
       1,
       1},
      {"J with no parameter clears the whole screen too",
       {"abc" + e + "[1;2H" + e + "[J"},
       {{1, 1, "   "}},
       1,
       1},
      {"1J clears the whole screen", {"abc" + e + "[1J"}, {{1, 1, "   "}}, 1, 1},
      {"K erases to the end of the row",
       {Rep('x', 80) + "yyy" + e + "[1;3H" + e + "[41m" + e + "[K"},
       {{1, 1, "xx", 0x07}, {1, 3, Rep(' ', 78), 0x47}, {2, 1, "yyy"}},
       1,
       3},
      {"1K erases to the end of the row as well",
       {"abcdef" + e + "[1;3H" + e + "[1K"},
       {{1, 1, "ab    "}},
       1,
       3},
  };
  for (const auto& c : cases) Check(c);
}

// In the attribute byte bits 0-2 are the foreground, bit 3 bright, bits 4-6 the background and bit
// 7 blink. The sequences number red 1 and blue 4, the attribute the other way round, so those two
// bits change places: 33;42 is colour 3 on 2 in the sequence and becomes 26h, yellow (6) on green
// (2).
TEST(AnsiConsole, GraphicRendition) {
  const std::string e = kEsc;
  // 7 sets black on white and keeps bright and blink, whatever the colours were: 5;34 gives 81h
  // and 7 makes it F0h. It is not remembered as a mode, so a later 44 simply replaces the
  // background and gives 10h. 8 copies the background to the foreground and drops bright: 1;31;44
  // is 1Ch and becomes 11h. 4 changes the foreground alone: ACh becomes A9h.
  const Case cases[] = {
      {"bright red", {e + "[1;31mA"}, {{1, 1, "A", 0x0C}}, 1, 2, 0x0C},
      {"empty is 0", {e + "[1;31m" + e + "[m"}, {}, 1, 1, 0x07},
      {"blink on blue", {e + "[5;44m"}, {}, 1, 1, 0x97},
      {"colour order yellow on green", {e + "[33;42m"}, {}, 1, 1, 0x26},
      {"every colour",
       {e + "[30mA" + e + "[31mA" + e + "[32mA" + e + "[33mA" + e + "[34mA" + e + "[35mA" + e +
        "[36mA" + e + "[37mA" + e + "[40;41mB"},
       {{1, 1, "A", 0x00},
        {1, 2, "A", 0x04},
        {1, 3, "A", 0x02},
        {1, 4, "A", 0x06},
        {1, 5, "A", 0x01},
        {1, 6, "A", 0x05},
        {1, 7, "A", 0x03},
        {1, 8, "A", 0x07},
        {1, 9, "B", 0x47}},
       1,
       10},
      {"colours keep the bright and blink bits", {e + "[1;5m" + e + "[34;42m"}, {}, 1, 1, 0xA9},
      {"trailing empty parameter resets", {e + "[1;m"}, {}, 1, 1, 0x07},
      {"empty middle parameter resets", {e + "[1;;32m"}, {}, 1, 1, 0x02},
      {"other parameters are ignored", {e + "[1;2;22;25;27;39;49;90;100m"}, {}, 1, 1, 0x0F},
      {"7 is black on white, not a swap", {e + "[31;44;7m"}, {}, 1, 1, 0x70},
      {"7 of the default", {e + "[7m"}, {}, 1, 1, 0x70},
      {"7 keeps bright", {e + "[1;7m"}, {}, 1, 1, 0x78},
      {"7 keeps blink", {e + "[5;34;7m"}, {}, 1, 1, 0xF0},
      {"7 then bright", {e + "[7;1m"}, {}, 1, 1, 0x78},
      {"a background after 7 replaces it", {e + "[7;44m"}, {}, 1, 1, 0x10},
      {"a foreground after 7 replaces it", {e + "[7;31m"}, {}, 1, 1, 0x74},
      {"colours after 7 in a later sequence", {e + "[7m" + e + "[32m"}, {}, 1, 1, 0x72},
      {"0 after 7", {e + "[7m" + e + "[0m"}, {}, 1, 1, 0x07},
      {"4 is a blue foreground", {e + "[4mA"}, {{1, 1, "A", 0x01}}, 1, 2, 0x01},
      {"4 keeps bright, background and blink", {e + "[1;5;31;42;4m"}, {}, 1, 1, 0xA9},
      {"concealed shows the background", {e + "[1;31;44;8m"}, {}, 1, 1, 0x11},
      {"attributes carry across writes",
       {e + "[1;3", "2mA", "B"},
       {{1, 1, "AB", 0x0A}},
       1,
       3,
       0x0A},
  };
  for (const auto& c : cases) Check(c);
}

// A sequence that is cut off or unknown must leave no trace: neither its bytes on the screen nor
// its parameters in the next sequence. The control that cuts it off still acts, so ESC [1;3 CR LF
// AB prints AB on row 2 in 07h.
TEST(AnsiConsole, MalformedInputIsHarmless) {
  const std::string e = kEsc;
  using namespace std::string_literals;
  // Sixteen zeros put the 1 that follows in 17th place; substr(2) drops one "0;" and makes it the
  // 16th. The zeros reset the red set before, so the result is 0Fh if the last parameter counts
  // and 07h if it is lost.
  std::string sixteen_zeros;
  for (int i = 0; i < 16; ++i) sixteen_zeros += "0;";
  // 4294967297 is 2^32 + 1: cut to 32 bits it would move one column, but it must reach column 80.
  // The 600 parameters are 1 + 300 + 1 + 297 + 1, with the ones that matter at the start, in the
  // middle and at the end, giving 0Fh, 1Fh and then 9Fh. In the cut-off cases a single leftover 44
  // would show as 17h in place of 07h. The literal after \xdb is split because A is a hex digit
  // and would join the escape.
  const Case cases[] = {
      {"split anywhere", {e, "[", "5", ";1", "0", "H"}, {}, 5, 10},
      {"huge counts saturate", {e + "[99999999999999999999999B"}, {}, 25, 1},
      {"a count past 32 bits does not wrap around", {e + "[4294967297C"}, {}, 1, 80},
      {"the 17th parameter applies", {e + "[31m" + e + "[" + sixteen_zeros + "1m"}, {}, 1, 1, 0x0F},
      {"the 16th parameter applies",
       {e + "[31m" + e + "[" + sixteen_zeros.substr(2) + "1m"},
       {},
       1,
       1,
       0x0F},
      {"every one of 600 parameters applies",
       {e + "[1;" + Params("2;", 300) + "44;" + Params("2;", 297) + "5mA"},
       {{1, 1, "A", 0x9F}},
       1,
       2,
       0x9F},
      {"600 parameters, the first reset by the last",
       {e + "[44;" + Params("2;", 598) + "0mA"},
       {{1, 1, "A", 0x07}},
       1,
       2,
       0x07},
      {"a long sequence still moves to its first two",
       {e + "[5;10;" + Params("0;", 300) + "H"},
       {},
       5,
       10},
      {"a long sequence turns wrap off",
       {e + "[" + Params("2;", 300) + "7;2l" + e + "[1;80Hab"},
       {{1, 80, "b"}},
       1,
       80},
      // A long sequence cut off by a control is dropped whole, however the bytes are split.
      {"a long colour sequence cut off, then a colour",
       {"A", e + "[" + Params("44;", 260) + "\rA" + e + "[31m", "B" + Rep(' ', 20)},
       {{1, 1, "A", 0x07}, {1, 2, "B ", 0x04}},
       1,
       23,
       0x04},
      {"the same in one write",
       {"A" + e + "[" + Params("44;", 260) + "\rA" + e + "[31mB" + Rep(' ', 20)},
       {{1, 1, "A", 0x07}, {1, 2, "B ", 0x04}},
       1,
       23,
       0x04},
      {"a long sequence cut off by ESC",
       {e + "[" + Params("1;", 300) + e + "[mA" + Rep('x', 20) + e + "[31mB"},
       {{1, 1, "A", 0x07}, {1, 22, "B", 0x04}},
       1,
       23,
       0x04},
      {"a long sequence cut off between writes",
       {e + "[" + Params("44;", 300), "\n", e + "[31mA"},
       {{2, 1, "A", 0x04}},
       2,
       2,
       0x04},
      {"a long move cut off, then a move",
       {e + "[5;10;" + Params("0;", 300) + "\r" + e + "[HA" + e + "[3CB"},
       {{1, 1, "A", 0x07}, {1, 5, "B", 0x07}},
       1,
       6},
      {"a long wrap-off cut off, then a mode",
       {e + "[" + Params("7;", 300) + "\r" + e + "[l" + e + "[1;80Hab"},
       {{1, 80, "a"}, {2, 1, "b"}},
       2,
       2},
      {"unknown final ends the sequence", {e + "[5;5zA"}, {{1, 1, "A"}}, 1, 2},
      {"device status report is ignored", {e + "[6nA"}, {{1, 1, "A "}}, 1, 2},
      {"ESC and another byte are consumed", {e + "XA" + e + "(B"}, {{1, 1, "AB "}}, 1, 3},
      {"a control ends a sequence and acts",
       {e + "[1;3\r\nAB"},
       {{1, 1, " "}, {2, 1, "AB", 0x07}},
       2,
       3,
       0x07},
      {"a control ends a split sequence", {e + "[1;3", "\x01"}, {{1, 1, "\x01", 0x07}}, 1, 2},
      {"ESC ESC starts again", {e + e + "[1mA"}, {{1, 1, "A", 0x0F}}, 1, 2},
      {"ESC CR acts as CR", {"ab" + e + "\rX"}, {{1, 1, "Xb"}}, 1, 2},
      {"private modes are ignored", {e + "[?25l" + e + "[?33hA"}, {{1, 1, "A"}}, 1, 2},
      {"a private marker with another final is ignored", {e + "[?5HA"}, {{1, 1, "A"}}, 1, 2},
      {"key reassignment strings are consumed", {e + "[0;68;\"dir\";13pA"}, {{1, 1, "A "}}, 1, 2},
      {"an open quote is cut off by a control",
       {e + "[\"abc\r\nA"},
       {{1, 1, " "}, {2, 1, "A "}},
       2,
       2},
      {"a high byte ends a sequence",
       {e + "[\xdb"
            "A"},
       {{1, 1, "A "}},
       1,
       2},
      {"a truncated 24-bit colour", {e + "[1;255;0;0tX"}, {{1, 1, "X", 0x07}}, 1, 2},
  };
  for (const auto& c : cases) Check(c);
}

TEST(AnsiConsole, VideoModeSequenceNeverSwitchesTheMode) {
  pc::Video video;
  pc::AnsiConsole con(video);
  // A marker in the first cell: a sequence that cleared the screen would wipe it out, even if the
  // mode number came out the same.
  video.memory()[0] = 'Q';
  // The last one ends in l like the sequence that turns wrap off, but its parameter is 0 and not
  // 7, so wrap must stay on.
  con.Write("\x1b[=1h\x1b[=19h\x1b[=0l");
  EXPECT_EQ(video.mode(), pc::kMode80x25);
  EXPECT_EQ(video.memory()[0], 'Q');
  EXPECT_TRUE(con.wrap());
}

TEST(AnsiConsole, WritesTheWritePageAndItsCursor) {
  pc::Video video;
  pc::AnsiConsole con(video);
  video.SetWritePage(1);
  // The cursor is placed after the console was made, so the console has to take its position from
  // the screen when it writes and cannot rely on a copy of its own.
  video.SetCursor(1, {2, 3});
  con.Write("Z\x1b[s");
  EXPECT_EQ(video.Cell(1, 2, 3)[0], 'Z');
  EXPECT_EQ(video.Cell(0, 2, 3)[0], ' ');
  EXPECT_EQ(video.cursor(1), (pc::CursorPos{2, 4}));
  EXPECT_EQ(video.cursor(0), (pc::CursorPos{0, 0}));
}

// The position is saved in 80x50 as row 45, column 70, and neither exists in 40x25. The restore
// has to limit it to the mode now set, which gives row 25, column 40, or {24, 39} counted from 0;
// otherwise the next character would be written outside the screen.
TEST(AnsiConsole, RestoreAfterAModeChangeStaysOnTheScreen) {
  pc::Video video;
  video.SetMode(pc::kMode80x50);
  pc::AnsiConsole con(video);
  con.Write("\x1b[45;70H\x1b[s");
  video.SetMode(pc::kMode40x25);
  con.Write("\x1b[u");
  EXPECT_EQ(video.cursor(0), (pc::CursorPos{24, 39}));
}

TEST(AnsiConsole, ResetRestoresThePowerOnState) {
  pc::Video video;
  pc::AnsiConsole con(video);
  // Changes everything that Reset must undo: attribute, wrap, saved cursor and, with the
  // unfinished ESC [1;2 at the end, the state of the parser.
  con.Write("\x1b[1;5;31;7m\x1b[?7l\x1b[9;9H\x1b[s\x1b[1;2");
  con.Reset();
  EXPECT_EQ(con.attribute(), 0x07);
  EXPECT_TRUE(con.wrap());
  // Had the partial sequence survived, 5H would complete it as a move to 1;25. Instead the 5 is
  // printed at 9;9, since Reset leaves the cursor alone, and the restore goes home because the
  // saved position was dropped too.
  con.Write("5HA\x1b[u");  // the partial sequence is gone
  EXPECT_EQ(video.Cell(0, 8, 8)[0], '5');
  EXPECT_EQ(video.cursor(0), (pc::CursorPos{0, 0}));
  con.SetAttribute(0x1E);
  con.Write("\x1b[1mB");
  EXPECT_EQ(video.Page(0)[1], 0x1E);  // SetAttribute, then bright is already set
}

TEST(AnsiConsole, BellHookSeesTheCursor) {
  pc::Video video;
  pc::AnsiConsole con(video);
  // No real cursor has this position, so the test also fails if the hook is not called.
  pc::CursorPos seen{-1, -1};
  con.SetBell([&] { seen = video.cursor(0); });
  // The hook runs in the middle of Write, so the cursor must already be stored in the screen by
  // then, past the three characters, and not just when Write returns.
  con.Write("abc\x07");
  EXPECT_EQ(seen, (pc::CursorPos{0, 3}));
}

}  // namespace

namespace {

// The text of row `row` (0-based) of `page`, trailing blanks dropped.
std::string RowText(const std::uint8_t* page, int row) {
  // Takes 80 columns of two bytes each, the character first, so it suits the 80-column modes
  // alone. For a blank row find_last_not_of gives npos, and npos + 1 is 0, which yields an empty
  // string.
  std::string s;
  for (int col = 0; col < 80; ++col) s += static_cast<char>(page[(row * 80 + col) * 2]);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(AnsiConsole, ScrolledRowsReadInOrderForEveryOtherUser) {
  // The console scrolls by moving rows around in place; whoever else touches video memory in
  // between must find them in order, and what they write must scroll with the rest.
  pc::Video video;
  pc::AnsiConsole con(video);
  // Through a const reference only const members can be called, so these checks read the rows by
  // the path open to code that does not write.
  const pc::Video& reader = video;
  for (int i = 0; i < 30; ++i) con.Write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(RowText(reader.Page(0), 0), "line 6");
  EXPECT_EQ(RowText(reader.memory(), 23), "line 29");
  EXPECT_EQ(RowText(reader.Page(0), 24), "");

  struct Step {
    const char* name;
    void (*act)(pc::Video&, pc::AnsiConsole&);
    int x_row;  // where the X written straight into row 25 must be afterwards, 0-based
  };
  // Each step goes on from the screen the one before it left, so the order and the numbers belong
  // together. The X starts on row 24 and rises by 3, 2, 2 and 2 rows, to 21, 19, 17 and 15.
  const Step steps[] = {
      {"console line feeds", [](pc::Video&, pc::AnsiConsole& c) { c.Write("\n\n\n"); }, 21},
      {"a BIOS scroll after them",
       [](pc::Video& v, pc::AnsiConsole& c) {
         c.Write("\n");
         v.ScrollUp(0, 1, 0x07);
       },
       19},
      {"erase to the end of a row on the ring",
       [](pc::Video&, pc::AnsiConsole& c) { c.Write("\n\x1b[25;1Hkept\x1b[K\n"); }, 17},
      {"a cell writer between line feeds",
       [](pc::Video& v, pc::AnsiConsole& c) {
         c.Write("\n");
         v.FillCells(0, 24, 0, 1, 'y', 0x07);
         c.Write("\n");
       },
       15},
  };
  video.Cell(0, 24, 0)[0] = 'X';
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(video, con);
    EXPECT_EQ(reader.Cell(0, s.x_row, 0)[0], 'X');
  }
  EXPECT_EQ(RowText(reader.Page(0), 21), "kept");
  EXPECT_EQ(RowText(reader.Page(0), 23), "y");
  EXPECT_EQ(RowText(reader.Page(0), 0), "line 15");

  // Another page written, and the first copied: neither sees the other's rows out of order.
  con.Write("\n");
  // The console changes pages right after scrolling page 0. The two scrolls that follow must move
  // p1 from row 24 to 22 and leave page 0 alone, so the copy has the X on row 14, one up from the
  // last step.
  video.SetWritePage(1);
  con.Write("\x1b[25;1Hp1\n\n");
  video.CopyPage(0, 2);
  EXPECT_EQ(reader.Cell(2, 14, 0)[0], 'X');
  EXPECT_EQ(RowText(reader.Page(1), 22), "p1");
  EXPECT_EQ(RowText(reader.Page(0), 0), "line 16");

  // A clear resets the rows: what follows lands where the cursor says.
  video.SetWritePage(0);
  con.Write("\n\n\x1b[2J\x1b[3;1Hthird");
  EXPECT_EQ(RowText(reader.Page(0), 2), "third");
  EXPECT_EQ(RowText(reader.Page(0), 0), "");
}

}  // namespace

namespace {

TEST(AnsiConsole, RememberedColourSequencesActAsWhenRead) {
  // Far more distinct colour sequences than are remembered at once, each twice, and padded
  // forms of the same colours: every cell must match what the byte-at-a-time console, which
  // reads every sequence afresh, makes of them.
  static const char* const kParams[] = {"",   "0",  "1",     "4",     "5",  "7",  "8",
                                        "30", "34", "37",    "41",    "47", "00", "007",
                                        "22", "99", "65535", "65536", ";"};
  // The 19 parameters make 361 pairs, each printing two characters per pass: 1444 in all, or 18
  // rows and 4 cells. Nothing scrolls off the 80x25 screen, so every character stays there to be
  // compared.
  std::string bytes;
  for (int pass = 0; pass < 2; ++pass) {
    for (const char* a : kParams) {
      for (const char* b : kParams) {
        // The attribute carries over from one sequence to the next, and # and * record it after
        // each. 65536 is there because, cut to 16 bits, it would become 0 and reset the colours,
        // and a lone ";" adds empty parameters, which do reset.
        bytes += std::string("\x1b[") + a + ";" + b + "m#" + "\x1b[" + b + "m*";
      }
    }
  }
  pc::Video whole, bytewise;
  pc::AnsiConsole fast(whole), slow(bytewise);
  fast.Write(bytes);
  for (char ch : bytes) slow.Write(std::string_view(&ch, 1));
  EXPECT_TRUE(
      std::equal(whole.memory(), whole.memory() + pc::Video::kMemoryBytes, bytewise.memory()));
  EXPECT_EQ(Hex(fast.attribute()), Hex(slow.attribute()));
}

}  // namespace
