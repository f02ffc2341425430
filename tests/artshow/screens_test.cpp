// The stored main and help screens, played through the console driver, against the layout the
// rest of the viewer writes into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artshow/artshow.h"
#include "support/harness.h"

namespace {

using artshow::Tables;

// Marks a character or attribute that is not compared. It must stay above -10, where the
// background-only codes begin.
constexpr int kAny = -1;

// One expected cell, with row and column counted from 1 as on the screen.
struct Expect {
  int row, col;
  int ch;    // kAny: only the colour is fixed
  int attr;  // kAny: only the character is fixed
};

// Attributes from -10 down: only the background (-10 - bg) is fixed.
constexpr int kOnBlack = -10;
// Packs a background into a negative attribute: grey, 7, becomes -17, and `CheckCells` gets it
// back as -10 - (-17) = 7.
constexpr int OnBackground(int bg) { return -10 - bg; }

// Collects expected cells without drawing anything. A cell may be entered more than once, and
// `CheckCells` tests each entry, so overlapping entries must agree; a later one does not replace
// an earlier one.
class Layout {
 public:
  // One character a cell, all in one colour.
  void Text(int row, int col, std::string_view text, int fg, int bg) {
    // The attribute is background * 16 + foreground, so white on grey is 7 * 16 + 15 = 7Fh. The
    // cast through `uint8_t` keeps characters from 80h up positive; a negative value would not
    // match the screen, and FFh would turn into `kAny`.
    for (std::size_t i = 0; i < text.size(); ++i)
      cells.push_back(
          {row, col + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), bg * 16 + fg});
  }
  void Repeat(int row, int col, int count, int ch, int fg, int bg) {
    Text(row, col, std::string(static_cast<std::size_t>(count), static_cast<char>(ch)), fg, bg);
  }
  // Fixes the colour and leaves the text open, for places where the wording may change.
  void Colour(int row, int col, int count, int fg, int bg) {
    for (int i = 0; i < count; ++i) cells.push_back({row, col + i, kAny, bg * 16 + fg});
  }
  void Background(int row, int col, int count, int bg) {
    for (int i = 0; i < count; ++i) cells.push_back({row, col + i, kAny, OnBackground(bg)});
  }
  // A blank shows no foreground, so a space on black is enough and its foreground is left open.
  void Empty(int row, int col, int count) {
    for (int i = 0; i < count; ++i) cells.push_back({row, col + i, ' ', kOnBlack});
  }
  std::vector<Expect> cells;
};

std::string Ch(int c) { return std::string(1, static_cast<char>(c)); }

// Compares each expected cell with the screen and reports the first 20 mismatches one by one. The
// rest are just counted, and the final check prints the total with a dump of the screen.
void CheckCells(const pc::Screen& screen, const std::vector<Expect>& cells) {
  int failures = 0;
  for (const Expect& e : cells) {
    // Cells below the last row are skipped, not failed, so a test that depends on the full height
    // has to check `rows()` itself.
    if (e.row > screen.rows()) continue;
    const int ch = screen.Char(e.row, e.col);
    const int attr = screen.Attr(e.row, e.col);
    bool ok = e.ch == kAny || ch == e.ch;
    // Has to come before the `kAny` test, because a background code also differs from `kAny` and
    // would be compared as a whole attribute. The mask with 7 drops the blink bit, so both 7Fh and
    // F7h count as background 7.
    if (e.attr <= OnBackground(0))
      ok = ok && ((attr >> 4) & 7) == -10 - e.attr;
    else if (e.attr != kAny)
      ok = ok && attr == e.attr;
    if (!ok && ++failures <= 20) {
      ADD_FAILURE() << "row " << e.row << " col " << e.col << ": char " << ch << " attr " << attr
                    << ", expected char " << e.ch << " attr " << e.attr;
    }
  }
  EXPECT_EQ(failures, 0) << screen.Dump();
}

// A fading bar of 220: the white, light grey and dark grey columns.
void Bar(Layout& l, int row, std::vector<std::pair<int, int>> white,
         std::vector<std::pair<int, int>> grey) {
  // Index 0 is unused so that columns 1 to 80 index directly. Columns in neither list stay dark
  // grey, and a column in both would end up light grey because that loop runs second.
  std::vector<int> fg(81, 8);
  for (auto [a, b] : white)
    for (int c = a; c <= b; ++c) fg[c] = 15;
  for (auto [a, b] : grey)
    for (int c = a; c <= b; ++c) fg[c] = 7;
  for (int c = 1; c <= 80; ++c) l.Repeat(row, c, 1, 220, fg[c], 0);
}

// The expected main screen: title and menu bar in rows 1 to 7, the file list in rows 20 to 35, the
// status bar in rows 45 to 47, and black between them. The list and status rows are where the
// viewer later writes, so these positions must hold.
Layout MainScreenLayout() {
  Layout l;
  Bar(l, 1, {{1, 15}, {17, 24}}, {{16, 16}, {25, 26}, {37, 37}, {42, 42}});
  l.Background(2, 2, 78, 7);
  l.Text(2, 1, Ch(177), 15, 7);
  for (auto [col, text] : std::vector<std::pair<int, std::string>>{
           {5, "ANSi"}, {17, "LOGO"}, {29, "VGA"}, {51, "LIT"}, {62, "INFO"}, {73, "EXiT"}})
    l.Text(2, col, text, 15, 7);
  l.Text(2, 40, "RIP", 8, 7);
  l.Text(2, 77, "\xb0\xb1\xb2", 8, 7);
  l.Text(2, 80, "\xb2", 8, 0);
  // The columns between the menu labels must be spaces. Their foreground is left open, since the
  // `Background` entry above already fixes the grey.
  for (int c = 2; c <= 79; ++c) {
    const bool used = (c >= 5 && c <= 8) || (c >= 17 && c <= 20) || (c >= 29 && c <= 31) ||
                      (c >= 40 && c <= 42) || (c >= 51 && c <= 53) || (c >= 62 && c <= 65) ||
                      (c >= 73 && c <= 76) || c >= 77;
    if (!used) l.cells.push_back({2, c, ' ', kAny});
  }
  l.Text(3, 1, Ch(220), 8, 7);
  l.Repeat(3, 2, 79, 223, 8, 0);
  l.Text(4, 1, Ch(178) + std::string(43, '\xdf') + Ch(176), 15, 7);
  l.Text(4, 47, Ch(178) + std::string(30, '\xdf') + "\xdb \xb0", 8, 0);
  l.Text(5, 1, "\xb1 ", 15, 7);
  l.Text(5, 45, "\xb1", 15, 7);
  l.Text(5, 3, "static delirium art viewer version 1.20   ", 8, 7);
  l.Text(5, 47, "\xb1\xde\xdf ", 8, 0);
  l.Text(5, 51, "SH", 7, 0);
  l.Text(5, 53, "oW", 8, 0);
  l.Colour(5, 55, 23, 8, 0);  // the credit is free
  l.Text(5, 78, "\xde \xb1", 8, 0);
  l.Text(6, 1, Ch(177) + std::string(43, '\xdc'), 8, 7);
  l.Text(6, 45, Ch(176), 15, 7);
  l.Text(6, 47, "\xb0\xde" + std::string(29, '\xdc') + "\xdb \xb2", 8, 0);
  l.Text(7, 1, "\xdb" + std::string(78, '\xdc') + "\xdb", 8, 0);
  for (int r = 8; r <= 19; ++r) l.Empty(r, 1, 80);
  // Side edges at columns 8 and 73, just outside the 64-column list box that spans columns 9 to
  // 72.
  for (int r = 20; r <= 35; ++r) {
    l.Text(r, 8, "\xde", 8, 0);
    l.Text(r, 73, "\xdd", 8, 0);
  }
  l.Repeat(20, 9, 64, 223, 8, 7);
  l.Text(21, 9, "\xda" + std::string(62, '\xc4') + "\xbf", 0, 7);
  // The literals are split after each \xb3 because a hex escape takes in all hex digits that
  // follow, and the F, A and D of the titles are such digits. The widths 12, 18 and 30 put the
  // separators at columns 22 and 41 and the right edge at 72.
  l.Text(22, 9,
         "\xb3"
         "File Name   \xb3"
         "Artist/Composer   \xb3"
         "Description                   \xb3",
         0, 7);
  l.Text(23, 9, "\xc3" + std::string(62, '\xc4') + "\xb4", 0, 7);
  // Ten rows, numbered at both ends by the key that picks them: row 24 gives (24 - 23) % 10 = 1,
  // and row 33 gives 10 % 10 = 0.
  for (int r = 24; r <= 33; ++r) {
    const std::string digit = std::to_string((r - 23) % 10);
    l.Text(r, 9, digit, 0, 7);
    l.Text(r, 72, digit, 0, 7);
    // The separators' foreground differs from row to row: black, white or dark grey. -1 marks the
    // rows that have no separators, where columns 22 and 41 must be blank like the rest.
    const int sep_fg = r == 24                           ? 0
                       : (r == 29 || r == 30)            ? 15
                       : (r == 25 || r == 26 || r == 33) ? 8
                                                         : -1;
    for (int c = 10; c <= 71; ++c) {
      if (sep_fg >= 0 && (c == 22 || c == 41))
        l.Text(r, c, "\xb3", sep_fg, 7);
      else
        l.cells.push_back({r, c, ' ', OnBackground(7)});
    }
  }
  l.Text(34, 9, "\xc0" + std::string(62, '\xc4') + "\xd9", 0, 7);
  l.Repeat(35, 9, 64, 220, 8, 7);
  for (int r = 36; r <= 44; ++r) l.Empty(r, 1, 80);
  Bar(l, 45, {{1, 10}, {12, 15}, {17, 19}, {21, 22}, {24, 24}},
      {{11, 11}, {16, 16}, {20, 20}, {23, 23}, {25, 28}, {30, 30}, {33, 33}, {37, 37}, {42, 42}});
  l.Text(46, 1, "\xb1   ", 15, 7);
  // Holds columns 5 to 79, so column c is at index c - 5. `put` overwrites as many characters as
  // it inserts, which keeps the length at 75 and the later columns in place.
  std::string row46(75, ' ');
  auto put = [&](int col, std::string_view t) { row46.replace(col - 5, t.size(), t); };
  put(5, "F1\xfa");
  put(8, "Help!");
  put(16, "\xf9");
  put(20, "F2 Speed");
  put(34, "\xf9");
  put(37, "F3 Resolution");
  put(53, "x");
  put(58, "\xf9");
  put(78, "\xb1\xb2");
  // Indexes 0 to 54 are columns 5 to 59. The text picks up again at index 72, column 77, after the
  // 17 columns of the credit.
  l.Text(46, 5, row46.substr(0, 55), 8, 7);
  l.Colour(46, 60, 17, 8, 7);  // the credit is free
  l.Text(46, 77, row46.substr(72), 8, 7);
  l.Text(46, 80, "\xb2", 8, 0);
  l.Text(47, 1, "\xdf", 7, 0);
  l.Repeat(47, 2, 79, 223, 8, 0);
  return l;
}

// Brings up the stored main screen in a fixed order: the start-up first, then the switch to 50
// rows, and the drawing last. The layout reaches row 47, so it needs the taller screen before
// anything is drawn.
void DrawStoredMain(test::HeadlessMachine& hm) {
  artshow::StartUp();
  hm.console().ClrScr();
  artshow::SetScreenRows(50);
  artshow::DrawMainScreen();
}

// Checks the stored lines as data, without drawing them. Both tables are counted from 1.
TEST(StoredScreens, LinesHaveTheirShape) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  artshow::StartUp();
  for (int i = 1; i <= artshow::kMenuLineCount; ++i) {
    const std::size_t n = Tables.ViewerMenuLines[i].size();
    EXPECT_TRUE(n >= 1 && n <= 200) << "menu line " << i << ": " << n;
    if (i >= 19 && i <= 27) {
      EXPECT_EQ(Tables.ViewerMenuLines[i], " ") << i;
    }
  }
  for (int i = 1; i <= artshow::kHelpLineCount; ++i) {
    const std::size_t n = Tables.ViewerHelpLines[i].size();
    EXPECT_TRUE(n >= 10 && n <= 94) << "help line " << i << ": " << n;
  }
  // These 20 characters turn wrap on, choose black, clear the screen and then set bright, in that
  // order. The clear fills with the current attribute, so black must come before it.
  EXPECT_EQ(Tables.ViewerMenuLines[1].substr(0, 20), "\x1b[?7h\x1b[40m\x1b[2J\x1b[0;1m");
  // The help starts with wrap on as well, then returns to column 1 and steps 5 columns right. It
  // has no clear, because it is drawn over a screen that must partly survive.
  EXPECT_EQ(Tables.ViewerHelpLines[1].substr(0, 21), "\x1b[?7h\x1b[255D\x1b[5C\x1b[0;1m");
  EXPECT_TRUE(Tables.ViewerMenuLines[28].ends_with("\x1b[A"));
  // Rows longer than one line are continued by save and restore.
  int continued = 0;
  // Stops one short of the count because each step also reads line i + 1. A line that ends by
  // saving the cursor must be followed by one that begins by restoring it, or the row would not
  // carry on where it broke off.
  for (int i = 1; i < artshow::kMenuLineCount; ++i)
    if (Tables.ViewerMenuLines[i].ends_with("\x1b[s")) {
      EXPECT_TRUE(Tables.ViewerMenuLines[i + 1].starts_with("\x1b[u")) << i;
      ++continued;
    }
  // Without this the loop would also pass on a table with no continued row.
  EXPECT_GT(continued, 0);
}

TEST(StoredScreens, MainScreenGivesItsCells) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  DrawStoredMain(hm);
  EXPECT_EQ(hm.screen.rows(), 50);
  CheckCells(hm.screen, MainScreenLayout().cells);
  // The cursor has to end at row 49 without a single scroll; one scroll would shift all the rows
  // drawn before it.
  EXPECT_EQ(hm.screen.cursor().row, 49);
  EXPECT_EQ(hm.screen.cursor().col, 1);
  EXPECT_EQ(hm.machine.video().scroll_count(), 0u);
}

// There is no `ClrScr` here, so the stored screen has to clear the old art and undo its leftover
// colour, blink and wrap setting by its own sequences.
TEST(StoredScreens, MainScreenOverOldArtStillGivesItsCells) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  artshow::StartUp();
  artshow::SetScreenRows(50);
  // What a played piece may leave behind: odd colours, blink, a saved position, wrap off.
  hm.machine.ansi().Write("\x1b[1;5;33;44m\x1b[10;10H\x1b[s\x1b[?7lxyz");
  artshow::DrawMainScreen();
  CheckCells(hm.screen, MainScreenLayout().cells);
}

// The viewer has to give the same cells when told that no driver is present, so the same layout
// serves for both ways of drawing.
TEST(StoredScreens, WithoutADriverTheViewerDrawsTheSameCells) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  artshow::StartUp();
  artshow::State.AnsiDriverPresent = false;
  hm.console().ClrScr();
  artshow::SetScreenRows(50);
  artshow::DrawMainScreen();
  CheckCells(hm.screen, MainScreenLayout().cells);
}

// The expected help screen. Seven arrows point up at the menu entries and three point down at the
// F keys, with two key lists and a framed box between them.
Layout HelpLayout() {
  Layout l;
  const int marks[] = {6, 18, 30, 41, 52, 62, 74};
  const int label_rows[] = {22, 20, 18, 16, 14, 11, 10};
  // Each arrow has its head in row 8 and a shaft from row 9 to the row above its label. For the
  // first, labelled in row 22, that is rows 9 to 21; the label's own corner character closes the
  // line in the same column.
  for (int i = 0; i < 7; ++i) {
    l.Text(8, marks[i], "^", 15, 0);
    for (int r = 9; r < label_rows[i]; ++r) l.Text(r, marks[i], "\xb3", 15, 0);
  }
  l.Text(10, 74,
         "\xc0\xc4"
         "Exit",
         15, 0);
  l.Text(11, 62,
         "\xc0\xc4"
         "View INFO",
         15, 0);
  l.Text(12, 64, "selection ", 15, 0);
  l.Text(12, 74, "(*.NFO)", 8, 0);
  l.Text(14, 52,
         "\xc0\xc4"
         "View Literature selection",
         15, 0);
  l.Text(15, 73, "(*.SDL)", 8, 0);
  l.Text(16, 41,
         "\xc0\xc4"
         "View RIP selection ",
         15, 0);
  l.Text(16, 62, "(*.RIP)", 8, 0);
  l.Text(18, 30,
         "\xc0\xc4"
         "View VGA selection ",
         15, 0);
  l.Text(18, 51, "(*.GIF)", 8, 0);
  l.Text(20, 18,
         "\xc0\xc4"
         "View LOGO selection ",
         15, 0);
  l.Text(20, 40, "(*.SDL/*.LGO)", 8, 0);
  l.Text(22, 6,
         "\xc0\xc4"
         "View ANSi selection ",
         15, 0);
  l.Text(22, 28, "(*.SDA/*.ANS)", 8, 0);
  // The box is 23 columns wide, from 55 to 77: two corner squares with 21 half blocks between
  // them. Its side edges fill rows 23 to 33.
  l.Text(22, 55, "\xfe" + std::string(21, '\xdc') + "\xfe", 10, 0);
  l.Text(34, 55, "\xfe" + std::string(21, '\xdf') + "\xfe", 10, 0);
  for (int r = 23; r <= 33; ++r) {
    l.Text(r, 55, "\xde", 10, 0);
    l.Text(r, 77, "\xdd", 10, 0);
  }
  l.Colour(26, 65, 11, 11, 0);  // the handle, spaced
  l.Colour(31, 67, 9, 11, 0);   // "C O D E R"
  l.Text(26, 3, "When in menu bar:", 15, 0);
  l.Text(26, 31, "When choosing file:", 15, 0);
  l.Text(29, 3, "\x11,\x10   = Move bar", 12, 0);
  l.Text(29, 31, "0-9 = View file", 12, 0);
  l.Text(30, 3, "ENTER = Select option", 12, 0);
  l.Text(30, 31, "\x19,\x18 = Scroll list", 12, 0);
  l.Text(31, 31, "ESC = Exit to list", 12, 0);
  l.Text(33, 3, "When viewing ANSi:", 15, 0);
  l.Text(35, 3, "SPACE", 12, 0);
  l.Text(35, 17, "= Pause ANSi", 12, 0);
  l.Text(36, 3, "Any other key = Cancel ANSi", 12, 0);
  l.Text(37, 45, "(F1-F3 always work)", 8, 0);
  l.Text(38, 8,
         "\xda\xc4"
         "This help",
         15, 0);
  l.Text(39, 8, "\xb3   screen", 15, 0);
  l.Text(40, 21,
         "\xda\xc4"
         "Change Speed",
         15, 0);
  l.Text(41, 41,
         "\xda\xc4"
         "Change Resolution",
         15, 0);
  l.Text(42, 26, "(1-10)", 8, 0);
  l.Text(43, 45, "(80x25 / 80x50)", 8, 0);
  // The shafts of the lower arrows. They start below labels in rows 38, 40 and 41, so each range
  // begins one row later than its label, and all end in row 43 above the heads in row 44.
  for (int r = 39; r <= 43; ++r) l.Text(r, 8, "\xb3", 15, 0);
  for (int r = 41; r <= 43; ++r) l.Text(r, 21, "\xb3", 15, 0);
  for (int r = 42; r <= 43; ++r) l.Text(r, 41, "\xb3", 15, 0);
  for (int c : {8, 21, 41}) l.Text(44, c, "v", 15, 0);
  return l;
}

TEST(StoredScreens, HelpScreenGivesItsCellsOverTheGreyBand) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  DrawStoredMain(hm);
  artshow::SetColours(15, 7);
  // Fills rows 8 to 44 with white on grey, attribute 7Fh, so that a cell the help passes over can
  // be told from one it writes on black.
  for (int r = 8; r <= 44; ++r) artshow::PutTextAt(r, 1, std::string(80, ' '));
  // The help's first line moves relative to the cursor, so the caller has to put it on row 8. The
  // 37 rows of the band then leave the cursor in row 45.
  artshow::MoveTo(8, 1);
  artshow::DrawHelpScreen();
  CheckCells(hm.screen, HelpLayout().cells);
  // Cells the help only skips keep the band's grey.
  EXPECT_EQ(hm.screen.Attr(9, 1), 0x7F);
  EXPECT_EQ(hm.screen.Attr(44, 80), 0x7F);
  EXPECT_EQ(hm.screen.cursor().row, 45);
  EXPECT_EQ(hm.screen.cursor().col, 1);
  // The menu bar above and the status bar below are untouched.
  EXPECT_EQ(hm.screen.Text(2, 5, 4), "ANSi");
  EXPECT_EQ(hm.screen.Text(46, 20, 8), "F2 Speed");
}

}  // namespace
