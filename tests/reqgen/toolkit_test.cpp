// The direct screen writer and the console controls.
#include <gtest/gtest.h>

#include "reqgen/reqgen.h"
#include "reqgen/util.h"

namespace {

// One WriteAt call and whether it may reach the screen. The positions are signed so that the table
// can hold -1, which the cast to 16 bits turns into 65535.
struct WriteCase {
  int column, row;
  std::string text;
  bool written;
};

TEST(WriteAt, WritesWholeTextsOrNothing) {
  // A text fits when column + length - 1 is at most 80: ten letters from column 71 end at 80, from
  // 72 they would end at 81. A text that does not fit is dropped whole, neither clipped nor
  // wrapped.
  const WriteCase cases[] = {
      {80, 1, "x", true},
      {80, 1, "xy", false},
      {1, 1, std::string(80, 'w'), true},
      {2, 1, std::string(80, 'w'), false},
      {0, 5, "x", false},
      {81, 5, "x", false},
      {5, 0, "x", false},
      {5, 26, "x", false},
      {5, 25, "x", true},
      {-1, 5, "x", false},  // a negative position is a large unsigned one
      {5, -3, "x", false},
      {1, 1, std::string(255, 'z'), false},
      {1, 1, "", false},
      {71, 3, "endsAtCol8", true},
      {72, 3, "endsAtCol8", false},
  };
  for (const WriteCase& c : cases) {
    test::HeadlessMachine hm;
    // 4000 bytes are 80 * 25 cells of a character and an attribute. Comparing all of them catches
    // a stray write anywhere on the page.
    std::vector<std::uint8_t> before(hm.machine.video().memory(),
                                     hm.machine.video().memory() + 4000);
    WriteAt(static_cast<std::uint16_t>(c.column), static_cast<std::uint16_t>(c.row), c.text, 0, 7,
            0);
    std::vector<std::uint8_t> after(hm.machine.video().memory(),
                                    hm.machine.video().memory() + 4000);
    const std::string where = std::to_string(c.column) + "," + std::to_string(c.row);
    if (!c.written) {
      EXPECT_EQ(before, after) << where;
      continue;
    }
    EXPECT_EQ(hm.screen.Text(c.row, c.column, static_cast<int>(c.text.size())), c.text) << where;
    std::size_t changed = 0;
    // Even offsets hold the characters. The count equals the text's length because the screen
    // starts blank and no text here contains a blank.
    for (std::size_t i = 0; i < before.size(); i += 2) changed += before[i] != after[i];
    EXPECT_EQ(changed, c.text.size()) << where;
  }
}

TEST(WriteAt, Attributes) {
  // The attribute is bg * 16 + fg + extra, kept to one byte: 4 and 15 give 0x4F, while 15, 15 and
  // 2 add up to 257, which wraps to 0x01.
  struct {
    int bg, fg, extra;
    std::uint8_t attr;
  } cases[] = {{4, 15, 0, 0x4F}, {0, 13, 0, 0x0D}, {0, 5, 0, 0x05}, {15, 15, 2, 0x01}};
  for (const auto& c : cases) {
    test::HeadlessMachine hm;
    WriteAt(10, 10, "ab", static_cast<std::uint8_t>(c.bg), static_cast<std::uint8_t>(c.fg),
            static_cast<std::uint8_t>(c.extra));
    EXPECT_EQ(hm.screen.Attr(10, 10), c.attr);
    EXPECT_EQ(hm.screen.Attr(10, 11), c.attr);
    EXPECT_EQ(hm.screen.Attr(10, 12), 0x07);
  }
}

TEST(WriteAt, LeavesCursorAndTextColourAlone) {
  test::HeadlessMachine hm;
  pc::Console& con = hm.console();
  con.GotoXY(5, 7);
  con.TextColor(11);
  con.Write("ab");
  WriteAt(40, 20, "elsewhere", 4, 15, 0);
  // This continues where "ab" stopped, in columns 7 and 8 and still in colour 11, which fails if
  // WriteAt moved the cursor or changed the console's colour.
  con.Write("cd");
  EXPECT_EQ(hm.screen.Text(7, 5, 4), "abcd");
  EXPECT_EQ(hm.screen.Attr(7, 8), 0x0B);
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{7, 9}));
}

TEST(WriteAt, KeepsTheEightyColumnLayoutInFortyColumns) {
  test::HeadlessMachine hm;
  hm.console().TextMode(pc::kMode40x25);
  WriteAt(1, 2, "x", 0, 7, 0);  // byte 160: row 3 of a 40-column screen
  EXPECT_EQ(hm.screen.Char(3, 1), 'x');
}

TEST(Cursor, HideTwiceShowOnceRestoresTheShape) {
  test::HeadlessMachine hm;
  pc::Video& v = hm.machine.video();
  v.SetCursorShape(pc::CursorShape{4, 7});
  HideCursor();
  EXPECT_FALSE(hm.screen.cursor_visible());
  // The second call finds the cursor already hidden and must not save that hidden shape over 4-7,
  // or ShowCursor would restore an invisible cursor.
  HideCursor();
  ShowCursor();
  EXPECT_TRUE(hm.screen.cursor_visible());
  EXPECT_EQ(v.cursor_shape(), (pc::CursorShape{4, 7}));
}

TEST(FlushKeyboard, DropsWaitingKeysButNotTheHeldScanCode) {
  test::HeadlessMachine hm;
  FlushKeyboard();  // nothing waiting: returns at once
  EXPECT_EQ(hm.machine.NowUs(), 0u);
  hm.backend.TypeAhead("abc");
  FlushKeyboard();
  EXPECT_FALSE(hm.console().KeyPressed());
  hm.machine.keyboard().Push(pc::ExtendedKey(pc::kScanDown));
  // An extended key is read in two halves, 0 and then its scan code. After the first read the
  // second half is held by the console, outside the keyboard's queue, so the flush must leave it
  // or the program would see half a key.
  EXPECT_EQ(hm.console().ReadKey(), 0);
  FlushKeyboard();
  EXPECT_TRUE(hm.console().KeyPressed());
  EXPECT_EQ(hm.console().ReadKey(), pc::kScanDown);
}

TEST(TextMode, SaveOnFiftyLinesThenRestore) {
  test::HeadlessMachine hm;
  ResetGlobals();
  hm.console().TextMode(pc::kMode80x50);
  hm.console().Write("fifty");
  SaveTextMode();
  EXPECT_EQ(Toolkit.SavedTextMode, 259);
  EXPECT_EQ(hm.screen.mode(), pc::kMode80x25);
  RestoreTextMode();
  EXPECT_EQ(hm.screen.mode(), pc::kMode80x50);
  EXPECT_EQ(hm.screen.rows(), 50);
  // Only the mode comes back; the text written before the save does not.
  EXPECT_EQ(hm.screen.Row(1), std::string(80, ' '));
}

TEST(ShowScreen, CopiesWithoutClearingOrMovingTheCursor) {
  test::HeadlessMachine hm;
  // The text sits far below the two cells of the image, so a clear before the copy would show.
  hm.console().GotoXY(3, 24);
  hm.console().Write("below");
  const std::uint8_t image[4] = {'H', 0x1E, 'i', 0x0C};
  ShowScreen(image, sizeof image);
  EXPECT_EQ(hm.screen.Text(1, 1, 2), "Hi");
  EXPECT_EQ(hm.screen.Attr(1, 1), 0x1E);
  EXPECT_EQ(hm.screen.Text(24, 3, 5), "below");
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{24, 8}));
}

}  // namespace
