// The stored main and help screens, played through the console driver: cell dumps checked by
// eye (tests/golden/README.md), and the places the rest of the viewer writes into.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "artshow/artshow.h"
#include "support/harness.h"

namespace {

using artshow::Tables;

// The displayed page as a cell dump.
std::string Cells(const test::HeadlessMachine& hm) {
  const pc::Video& v = hm.machine.video();
  return std::string(reinterpret_cast<const char*>(v.Page(v.active_page())),
                     static_cast<std::size_t>(v.cols()) * v.rows() * 2);
}

// Blank cells with their attribute cut to the background.
std::string BlanksByBackground(std::string cells) {
  for (std::size_t i = 0; i + 1 < cells.size(); i += 2)
    if (cells[i] == ' ') cells[i + 1] = static_cast<char>(cells[i + 1] & 0x70);
  return cells;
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

// No cell blinks: the attribute's top bit would blink or, with the blink bit off, brighten.
void ExpectNoBlink(const pc::Screen& s) {
  for (int r = 1; r <= s.rows(); ++r)
    for (int c = 1; c <= s.cols(); ++c)
      ASSERT_EQ(s.Attr(r, c) & 0x80, 0) << "row " << r << " col " << c;
}

// Blank cells on the background `bg`: where the menu, the list and the status values go.
void ExpectBlank(const pc::Screen& s, int row, int col, int count, int bg) {
  for (int c = col; c < col + count; ++c) {
    EXPECT_EQ(s.Char(row, c), ' ') << "row " << row << " col " << c;
    EXPECT_EQ((s.Attr(row, c) >> 4) & 7, bg) << "row " << row << " col " << c;
  }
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

TEST(StoredScreens, MainScreenIsItsDumpWithItsPlacesFree) {
  enum Way { kFresh, kOverOldArt, kWithoutDriver };
  for (Way way : {kFresh, kOverOldArt, kWithoutDriver}) {
    SCOPED_TRACE(way);
    test::TempDir dir;
    test::HeadlessMachine hm;
    if (way == kFresh) {
      DrawStoredMain(hm);
    } else {
      artshow::StartUp();
      artshow::SetScreenRows(50);
      if (way == kOverOldArt) {
        // What a played piece may leave behind: odd colours, blink, a saved position, wrap off.
        hm.machine.ansi().Write("\x1b[1;5;33;44m\x1b[10;10H\x1b[s\x1b[?7lxyz");
      } else {
        artshow::State.AnsiDriverPresent = false;
        hm.console().ClrScr();
      }
      artshow::DrawMainScreen();
    }
    const pc::Screen& s = hm.screen;
    ASSERT_EQ(s.rows(), 50);
    if (way == kOverOldArt) {
      // The first line clears the screen in the colours the art left, blink and all, before it
      // sets its own: the empty cells keep only their background.
      const std::string want =
          test::ReadFile(std::string(SD_SOURCE_DIR) + "/tests/golden/artshow-main.80x50.cells");
      EXPECT_EQ(BlanksByBackground(Cells(hm)), BlanksByBackground(want));
    } else {
      test::ExpectGoldenCells("artshow-main.80x50.cells", Cells(hm), 80);
      ExpectNoBlink(s);
    }
    EXPECT_EQ(s.cursor(), (pc::CursorPos{49, 1}));
    EXPECT_EQ(hm.machine.video().scroll_count(), 0u);
    ExpectBlank(s, 8, 30, 23, 0);  // the VGA and RIP notice
    ExpectBlank(s, 18, 1, 80, 0);  // the list title
    for (int r = 24; r <= 33; ++r) {
      ExpectBlank(s, r, 10, 12, 7);
      ExpectBlank(s, r, 23, 18, 7);
      ExpectBlank(s, r, 42, 30, 7);
    }
    ExpectBlank(s, 41, 1, 80, 0);  // the list's key help
    ExpectBlank(s, 46, 30, 3, 7);  // the Speed and a blank
    ExpectBlank(s, 46, 51, 2, 7);  // "80"
    EXPECT_EQ(s.Char(46, 53), 'x');
    ExpectBlank(s, 46, 54, 2, 7);  // 25 or 50
    for (int col : {5, 17, 29, 40, 51, 62, 73}) EXPECT_NE(s.Char(2, col), ' ') << col;
  }
}

TEST(StoredScreens, HelpScreenIsItsDumpOverTheGreyBand) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  DrawStoredMain(hm);
  artshow::SetColours(15, 7);
  for (int r = 8; r <= 44; ++r) artshow::PutTextAt(r, 1, std::string(80, ' '));
  artshow::MoveTo(8, 1);
  artshow::DrawHelpScreen();
  const pc::Screen& s = hm.screen;
  test::ExpectGoldenCells("artshow-help.80x50.cells", Cells(hm), 80);
  ExpectNoBlink(s);
  // Cells the help only skips keep the band's grey.
  EXPECT_EQ(s.Attr(9, 1), 0x7F);
  EXPECT_EQ(s.Attr(44, 80), 0x7F);
  EXPECT_EQ(s.cursor(), (pc::CursorPos{45, 1}));
  // The menu bar above and the status bar below are untouched.
  EXPECT_EQ(s.Text(2, 5, 4), "ANSi");
  EXPECT_EQ(s.Text(46, 20, 8), "F2 Speed");
}

}  // namespace
