// The stored screens: sizes, and the texts, rules and colours the code and the user rely on.
#include "reqgen/screens.h"

#include <gtest/gtest.h>

#include "reqgen/reqgen.h"
#include "reqgen/settings.h"
#include "reqgen/util.h"

namespace {

// One image read at (column, row), 1-based, in its own row width.
struct Image {
  // A borrowed pointer: the image does not own or copy the bytes, so the array behind it has to
  // outlive it.
  const std::uint8_t* bytes;
  std::size_t size;
  int cols;
  // Each cell takes two bytes, the character and then its attribute. At 80 columns a row is 160
  // bytes, so 23 rows are 3680 bytes.
  int rows() const { return static_cast<int>(size) / (cols * 2); }
  // The column comes first here, while pc::Screen takes the row first. Char(40, 7) reads byte (6 *
  // 80 + 39) * 2 = 1038 and Attr(40, 7) the byte after it. Nothing checks the range.
  std::uint8_t Char(int col, int row) const { return bytes[((row - 1) * cols + col - 1) * 2]; }
  std::uint8_t Attr(int col, int row) const { return bytes[((row - 1) * cols + col - 1) * 2 + 1]; }
  std::string Text(int col, int row, int len) const {
    std::string s;
    for (int c = col; c < col + len; ++c) s.push_back(static_cast<char>(Char(c, row)));
    return s;
  }
  // Blank means a space on a black background. The foreground colour is ignored, since it does not
  // show on a space, and so is the blink bit, which RowsAndNoBlinkBit covers.
  bool Blank(int col, int row, int len) const {
    for (int c = col; c < col + len; ++c)
      if (Char(c, row) != ' ' || (Attr(c, row) & 0x70) != 0) return false;
    return true;
  }
};

// The size comes from the array's type. The width cannot be worked out from it, so a 40-column
// image has to name its own.
template <std::size_t N>
Image Of(const std::array<std::uint8_t, N>& a, int cols = 80) {
  return Image{a.data(), N, cols};
}

// The row counts in the next test are listed in this same order; a screen added or moved here has
// to be added or moved there too.
const Image kAll[] = {Of(IntroScreen),    Of(ExitScreen),     Of(InitialsScreen, 40),
                      Of(AnsiFormScreen), Of(VgaFormScreen),  Of(NotesScreen),
                      Of(UploadScreen),   Of(MainMenuScreen), Of(AboutScreen),
                      Of(NewsScreen)};

TEST(Screens, RowsAndNoBlinkBit) {
  const int rows[] = {23, 2, 18, 24, 24, 22, 10, 24, 20, 22};
  for (std::size_t i = 0; i < std::size(kAll); ++i) {
    EXPECT_EQ(kAll[i].rows(), rows[i]) << i;
    // Starting at 1 in steps of 2 visits only the attribute bytes. Bit 7 makes a cell blink in the
    // usual text modes, so it has to be clear throughout.
    for (std::size_t b = 1; b < kAll[i].size; b += 2) ASSERT_EQ(kAll[i].bytes[b] & 0x80, 0) << i;
  }
}

TEST(Screens, Intro) {
  const Image im = Of(IntroScreen);
  EXPECT_TRUE(im.Blank(1, 1, 80));
  EXPECT_TRUE(im.Blank(1, 22, 80));  // the title line pulses here
  // The rules above and below the pulsing title stop at column 79; column 80 is not part of them.
  for (int row : {21, 23})
    for (int c = 1; c <= 79; ++c) {
      EXPECT_EQ(im.Char(c, row), 0xC4);
      EXPECT_EQ(im.Attr(c, row), 0x08);
    }
  for (int c = 1; c <= 79; ++c) EXPECT_EQ(im.Char(c, 10), 0xDC);
  // The margins' bands, top to bottom.
  const std::uint8_t band[] = {0xDF, 0xDB, 0xDB, 0xDB, 0xB2, 0xB1, 0xB0};
  // Row r uses band[r - 3], so the seven entries cover rows 3 to 9, the same on both margins. Only
  // the top row has the bright colour.
  for (int r = 3; r <= 9; ++r) {
    EXPECT_EQ(im.Char(1, r), band[r - 3]) << r;
    EXPECT_EQ(im.Char(79, r), band[r - 3]) << r;
    EXPECT_EQ(im.Attr(1, r), r == 3 ? 0x0D : 0x05) << r;
  }
}

TEST(Screens, Exit) {
  const Image im = Of(ExitScreen);
  EXPECT_EQ(im.Text(1, 1, 33), "Static Delirium Request Generator");
  const std::uint8_t colours[] = {8, 3, 11, 11, 11, 11};  // "Static"
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(im.Attr(c, 1), colours[c - 1]);
  EXPECT_EQ(im.Attr(8, 1), 8);    // D
  EXPECT_EQ(im.Attr(9, 1), 3);    // e
  EXPECT_EQ(im.Attr(17, 1), 15);  // R of Request
  EXPECT_EQ(im.Attr(22, 1), 7);
  EXPECT_EQ(im.Attr(23, 1), 8);
  EXPECT_EQ(im.Attr(32, 1), 7);
  EXPECT_EQ(im.Attr(33, 1), 8);
  EXPECT_EQ(im.Text(1, 2, 19), std::string(kCreditLine));
  // The handle is looked up in the constant, so the check follows a change of wording. find()
  // counts from 0 and columns from 1, hence the + 1 below.
  const std::size_t handle = kCreditLine.find(kAuthorHandle);
  ASSERT_NE(handle, std::string_view::npos);
  EXPECT_EQ(im.Attr(static_cast<int>(handle) + 1, 2), 12);
  EXPECT_EQ(im.Attr(1, 2), 1);
  // The rest of both lines up to column 80: 20 + 61 - 1 and 34 + 47 - 1 are both 80.
  EXPECT_TRUE(im.Blank(20, 2, 61));
  EXPECT_TRUE(im.Blank(34, 1, 47));
}

TEST(Screens, InitialsInFortyColumns) {
  test::HeadlessMachine hm;
  // The image has 40 cells to a row, so the mode is switched first; on an 80-column screen two of
  // its rows would land side by side.
  hm.console().TextMode(pc::kMode40x25);
  ShowScreen(InitialsScreen.data(), InitialsScreen.size());
  // From here on the checks read the screen, not the image, so the row comes first.
  const pc::Screen& s = hm.screen;
  EXPECT_EQ(s.Text(10, 8, 25), "Please Enter a two-letter");
  EXPECT_EQ(s.Text(11, 9, 23), "acronym for your handle");
  EXPECT_EQ(s.Attr(10, 8), 0x09);
  EXPECT_EQ(s.Char(15, 18), '>');
  EXPECT_EQ(s.Char(15, 21), '<');
  EXPECT_EQ(s.Attr(15, 18), 0x0C);
  // Two blank cells between the arrow heads, one for each initial.
  EXPECT_EQ(s.Text(15, 19, 2), "  ");
  for (int c : {6, 17, 22, 34}) {
    EXPECT_EQ(s.Char(15, c), 0xC4);
    EXPECT_EQ(s.Attr(15, c), 0x04);
  }
  const std::uint8_t dots[] = {8, 3, 11};
  for (int row : {14, 16})
    for (int c = 6; c <= 34; ++c) {
      EXPECT_EQ(s.Char(row, c), 0xFA);
      // The three colours repeat from column 6: columns 6, 7 and 8 have 8, 3 and 11, and column 9
      // starts again with 8.
      EXPECT_EQ(s.Attr(row, c), dots[(c - 6) % 3]);
    }
  for (int r = 1; r <= 7; ++r) EXPECT_EQ(s.Row(r), std::string(40, ' '));
  EXPECT_EQ(s.Char(8, 2), 0xDF);
  EXPECT_EQ(s.Attr(8, 2), 0x7F);
  EXPECT_EQ(s.Char(18, 20), 0xDF);
  EXPECT_EQ(s.Attr(18, 20), 0x08);
}

TEST(Screens, FormsRulesLabelsMarkersAndFields) {
  for (const Image& im : {Of(AnsiFormScreen), Of(VgaFormScreen)}) {
    // Corners, junctions and edges of the frame, written as row, column and character. The order
    // is swapped in the loop below because Image wants the column first.
    struct Rule {
      int row, col;
      std::uint8_t ch;
    } rules[] = {{1, 1, 0xDA},   {1, 56, 0xC2}, {1, 79, 0xBF},  {2, 56, 0xB3},  {3, 1, 0xC3},
                 {3, 40, 0xC2},  {3, 56, 0xC1}, {3, 79, 0xB4},  {4, 40, 0xB3},  {7, 1, 0xC3},
                 {7, 40, 0xB4},  {7, 79, 0xB3}, {17, 40, 0xB4}, {18, 40, 0xC3}, {18, 79, 0xB4},
                 {19, 40, 0xB3}, {21, 1, 0xC0}, {21, 40, 0xC1}, {21, 79, 0xD9}, {12, 1, 0xB3}};
    for (const Rule& r : rules) EXPECT_EQ(im.Char(r.col, r.row), r.ch) << r.row << "," << r.col;
    EXPECT_EQ(im.Attr(40, 21), 0x08);
    EXPECT_EQ(im.Char(20, 7), 0xC4);
    EXPECT_EQ(im.Char(60, 18), 0xC4);
    EXPECT_EQ(im.Text(60, 2, 15), "Static Delirium");
    for (int c = 60; c <= 74; ++c) EXPECT_EQ(im.Attr(c, 2), 0x08);
    EXPECT_EQ(im.Text(3, 12, 36), "Phone Number (All pertinent nodes) :");
    EXPECT_EQ(im.Text(42, 4, 23), "SysOp(s) / CoSysOp(s) :");
    EXPECT_EQ(im.Text(42, 20, 16), "Preferred Artist");
    EXPECT_EQ(im.Attr(3, 4), 0x0F);  // H of Handle
    EXPECT_EQ(im.Attr(7, 4), 0x07);  // l
    EXPECT_EQ(im.Attr(8, 4), 0x08);  // e
    // Every question's field is blank, with an arrow head just before it.
    for (const Question& q : Questions()) {
      EXPECT_TRUE(im.Blank(q.column, q.row, q.width)) << q.row << "," << q.column;
      // The arrow head is either right against the field or one cell further left; the next check
      // picks whichever column holds it and tests its colour.
      const bool arrow = im.Char(q.column - 1, q.row) == '>' || im.Char(q.column - 2, q.row) == '>';
      EXPECT_TRUE(arrow) << q.row << "," << q.column;
      EXPECT_EQ(im.Attr(q.column - (im.Char(q.column - 1, q.row) == '>' ? 1 : 2), q.row), 0x09);
      // The last cell of a field may not pass column 78, because the frame runs down column 79. A
      // field starting in column 60 can be at most 19 wide.
      EXPECT_LE(q.column + q.width - 1, 78);
    }
    EXPECT_EQ(im.Text(38, 9, 2), "<-");
    EXPECT_EQ(im.Attr(39, 9), 0x01);
    EXPECT_EQ(im.Text(77, 17, 2), "<-");
    // The prompt box.
    EXPECT_EQ(im.Char(1, 22), 0xDC);
    EXPECT_EQ(im.Attr(79, 22), 0x07);
    EXPECT_EQ(im.Char(1, 23), 0xDB);
    EXPECT_EQ(im.Attr(79, 23), 0x08);
    for (int c = 2; c <= 78; ++c) EXPECT_EQ(im.Attr(c, 23), 0x0F);
    EXPECT_EQ(im.Char(40, 24), 0xDF);
    EXPECT_EQ(im.Attr(1, 24), 0x07);
  }
  EXPECT_EQ(Of(AnsiFormScreen).Text(12, 2, 33), "Static Delirium ANSI Request Form");
  EXPECT_EQ(Of(VgaFormScreen).Text(12, 2, 32), "Static Delirium VGA Request Form");
  EXPECT_EQ(Of(AnsiFormScreen).Attr(12, 2), 0x03);
  // Apart from the title, the two forms have to agree in both characters and colours, so a change
  // to one has to be made in the other.
  for (std::size_t b = 0; b < AnsiFormScreen.size(); ++b) {
    // Turns a byte offset back into row and column. Byte 1039 gives row 1039 / 160 + 1 = 7 and
    // column 79 / 2 + 1 = 40.
    const int row = static_cast<int>(b / 160) + 1, col = static_cast<int>(b % 160) / 2 + 1;
    // "Static Delirium " fills columns 12 to 27, so the titles part at column 28. The ANSI title,
    // the longer one, ends in column 44.
    if (row == 2 && col >= 28 && col <= 45) continue;
    ASSERT_EQ(AnsiFormScreen[b], VgaFormScreen[b]) << row << "," << col;
  }
}

TEST(Screens, Notes) {
  const Image im = Of(NotesScreen);
  EXPECT_EQ(im.Text(8, 2, 17), "Additional Notes:");
  EXPECT_EQ(im.Attr(8, 2), 0x0E);
  EXPECT_EQ(im.Text(5, 6, 61), "staff and/or artists, or anything else you feel is necessary.");
  EXPECT_EQ(im.Char(1, 10), 0xDA);
  EXPECT_EQ(im.Char(78, 10), 0xBF);
  EXPECT_EQ(im.Char(1, 21), 0xC0);
  EXPECT_EQ(im.Char(78, 21), 0xD9);
  // Ten rows, one for each note line. The 76 blank cells span columns 2 to 77, between the borders
  // in columns 1 and 78.
  for (int r = 11; r <= 20; ++r) {
    EXPECT_EQ(im.Char(1, r), 0xB3);
    EXPECT_EQ(im.Char(78, r), 0xB3);
    EXPECT_TRUE(im.Blank(2, r, 76)) << r;
  }
}

TEST(Screens, UploadAndAboutNameTheHeadquarters) {
  const Image up = Of(UploadScreen);
  EXPECT_EQ(up.Text(26, 4, 41), "Please upload your request form(s) to the");
  EXPECT_EQ(up.Text(26, 7, 20), "as soon as possible.");
  EXPECT_EQ(up.Attr(26, 4), 0x0F);
  // The rows are joined so that the board and phone number may stand on any of them. The line
  // break between rows means that a name split over two rows is not found.
  std::string notice;
  for (int r = 4; r <= 7; ++r) notice += up.Text(26, r, 54) + "\n";
  EXPECT_NE(notice.find(kHeadquartersBoard), std::string::npos) << notice;
  EXPECT_NE(notice.find(kHeadquartersPhone), std::string::npos) << notice;
  for (int row : {2, 9}) EXPECT_EQ(up.Text(23, row, 57), std::string(57, '\xC4'));
  for (int c = 1; c <= 21; ++c) EXPECT_EQ(up.Char(c, 10), 0xDF);
  EXPECT_EQ(up.Attr(1, 1), 0x4C);

  const Image ab = Of(AboutScreen);
  EXPECT_EQ(ab.Text(23, 7, 33), "Static Delirium Request Generator");
  EXPECT_EQ(ab.Attr(23, 7), 0x0B);
  EXPECT_EQ(ab.Attr(24, 7), 0x03);
  EXPECT_EQ(ab.Attr(28, 7), 0x08);
  EXPECT_EQ(ab.Text(33, 8, 12), "Version 1.08");
  EXPECT_EQ(ab.Attr(33, 8), 0x01);
  EXPECT_EQ(ab.Attr(42, 8), 0x09);
  EXPECT_EQ(ab.Char(12, 5), 0xDA);
  EXPECT_EQ(ab.Char(68, 20), 0xD9);
  std::string credit, contact;
  for (int r = 11; r <= 13; ++r) credit += ab.Text(17, r, 47) + "\n";
  for (int r = 15; r <= 18; ++r) contact += ab.Text(17, r, 47) + "\n";
  const std::size_t at = credit.find(kAuthorHandle);
  ASSERT_NE(at, std::string::npos);
  // Each row adds 47 characters and a line break, 48 in all, so the quotient gives the row and the
  // remainder the column. A match at 50 lies in row 11 + 1 = 12, column 17 + 2 = 19.
  EXPECT_EQ(ab.Attr(17 + static_cast<int>(at % 48), 11 + static_cast<int>(at / 48)), 0x0F);
  EXPECT_NE(contact.find(kHeadquartersBoard), std::string::npos) << contact;
  EXPECT_NE(contact.find(kHeadquartersPhone), std::string::npos) << contact;
  for (int r = 11; r <= 18; ++r) {
    // Four clear cells on each side of the text, which takes columns 17 to 63, inside the box from
    // column 12 to 68.
    EXPECT_TRUE(ab.Blank(13, r, 4)) << r;
    EXPECT_TRUE(ab.Blank(64, r, 4)) << r;
  }
}

TEST(Screens, MainMenuAndItems) {
  const Image im = Of(MainMenuScreen);
  EXPECT_EQ(im.Text(7, 13, 67),
            "S t a t i c    D e l i r i u m    R e q u e s t   G e n e r a t o r");
  EXPECT_EQ(im.Attr(7, 13), 0x0B);
  for (int row : {1, 12, 14}) {
    EXPECT_EQ(im.Attr(1, row), 0x0F);
    EXPECT_EQ(im.Attr(3, row), 0x07);
    EXPECT_EQ(im.Attr(40, row), 0x08);
    EXPECT_EQ(im.Attr(77, row), 0x07);
    EXPECT_EQ(im.Attr(79, row), 0x0F);
    EXPECT_EQ(im.Char(40, row), row == 12 ? 0xDF : 0xDC);
  }
  // These pairs are column and row, in the order Image expects.
  for (auto [c, r] : {std::pair{24, 16}, {56, 16}, {24, 23}, {56, 23}}) {
    EXPECT_EQ(im.Char(c, r), 0xF9);
    EXPECT_EQ(im.Attr(c, r), 0x71);
  }
  EXPECT_EQ(im.Char(26, 17), 0xDA);
  EXPECT_EQ(im.Char(54, 17), 0xBF);
  EXPECT_EQ(im.Char(26, 22), 0xC0);
  EXPECT_EQ(im.Char(54, 22), 0xD9);
  for (int r = 18; r <= 21; ++r) {
    EXPECT_EQ(im.Char(26, r), 0xB3);
    EXPECT_EQ(im.Char(54, r), 0xB3);
    // The inside of the menu box is exactly as wide as an item, 27 cells from column 27 to 53, so
    // an item written there fills it without touching the borders.
    EXPECT_TRUE(im.Blank(27, r, 27));
  }
  // Leading blanks and text length of each item. All four are centred: 6 + 15 + 6, 7 + 13 + 7, 4 +
  // 19 + 4 and 8 + 11 + 8 each make 27.
  const std::pair<int, int> layout[] = {{6, 15}, {7, 13}, {4, 19}, {8, 11}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view item = MenuItems[i];
    ASSERT_EQ(item.size(), 27u);
    EXPECT_EQ(item.find_first_not_of(' '), static_cast<std::size_t>(layout[i].first));
    EXPECT_EQ(item.find_last_not_of(' ') + 1 - item.find_first_not_of(' '),
              static_cast<std::size_t>(layout[i].second));
  }
  // The emblems are the same.
  for (int r = 16; r <= 24; ++r) EXPECT_EQ(im.Text(2, r, 16), im.Text(63, r, 16)) << r;
}

TEST(Screens, News) {
  const Image im = Of(NewsScreen);
  EXPECT_EQ(im.Text(18, 5, 26), "What's new in Version 1.08");
  EXPECT_EQ(im.Attr(18, 5), 0x09);
  EXPECT_EQ(im.Text(45, 5, 3), "\xF9\xF9\xF9");
  EXPECT_EQ(im.Attr(45, 15), 0x0F);
  EXPECT_EQ(im.Attr(46, 15), 0x07);
  EXPECT_EQ(im.Attr(47, 15), 0x08);
  // These are the characters with codes 58 to 64. Function key scan codes fall among them, F1
  // being 59, the code of the semicolon.
  EXPECT_EQ(im.Text(18, 10, 45), "-  The characters :,;,<,=,>,?,@ can't be used");
  EXPECT_EQ(im.Text(21, 20, 20), "by around 9000 bytes");
  EXPECT_EQ(im.Attr(21, 20), 0x07);
  EXPECT_EQ(im.Char(13, 3), 0xDA);
  EXPECT_EQ(im.Char(69, 22), 0xD9);
}

TEST(Questions, PromptsCoverTheOnesBefore) {
  // Questions without a prompt of their own are left out, so the list holds only the prompts that
  // get written.
  std::vector<std::size_t> lengths;
  for (const Question& q : Questions())
    if (!q.prompt.empty()) lengths.push_back(q.prompt.size());
  ASSERT_EQ(lengths.size(), 15u);
  EXPECT_EQ(lengths.front(), 11u);
  EXPECT_EQ(lengths[1], 44u);
  EXPECT_EQ(lengths.back(), 55u);
  // The twelve prompts between the second and the last. With 11, 44, 51 and 55 the lengths never
  // shrink, so a prompt written over the one before leaves no tail of it; a new, shorter prompt
  // would have to be padded.
  for (std::size_t i = 2; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 51u) << i;
}

}  // namespace
