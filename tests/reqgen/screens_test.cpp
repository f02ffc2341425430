// The stored screens: cell dumps checked by eye (tests/golden/README.md), and what the code
// relies on: the cells it writes into are blank, the credits agree with the settings, no blink.
#include "reqgen/screens.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "reqgen/reqgen.h"
#include "reqgen/settings.h"
#include "reqgen/util.h"

namespace {

// One image read at (column, row), 1-based, in its own row width.
struct Image {
  // Character and attribute bytes alternate, two per cell. The pointer is borrowed, so the array
  // behind it must outlive the Image.
  const std::uint8_t* bytes;
  std::size_t size;
  int cols;
  // Integer division drops an incomplete last row: 3680 bytes at 80 columns give 23 rows, and so
  // would 3700.
  int rows() const { return static_cast<int>(size) / (cols * 2); }
  const std::uint8_t* Cell(int col, int row) const {
    // Both coordinates start at 1, so column 20 of row 2 in an 80-column image is cell 99, byte
    // 198. Nothing checks the range.
    return bytes + (static_cast<std::size_t>(row - 1) * cols + col - 1) * 2;
  }
  std::uint8_t Char(int col, int row) const { return Cell(col, row)[0]; }
  std::uint8_t Attr(int col, int row) const { return Cell(col, row)[1]; }
  std::string Text(int col, int row, int len) const {
    std::string s;
    for (int c = col; c < col + len; ++c) s.push_back(static_cast<char>(Char(c, row)));
    return s;
  }
  // A space shows no foreground, so only the background bits (0x70) must be zero. The blink bit is
  // outside this mask and has its own test.
  bool Blank(int col, int row, int len) const {
    for (int c = col; c < col + len; ++c)
      if (Char(c, row) != ' ' || (Attr(c, row) & 0x70) != 0) return false;
    return true;
  }
};

// The size comes from the array's type but the width can't, so a 40-column screen has to pass it;
// otherwise rows and cells are computed with the wrong stride.
template <std::size_t N>
Image Of(const std::array<std::uint8_t, N>& a, int cols = 80) {
  return Image{a.data(), N, cols};
}

struct Stored {
  const char* name;
  Image image;
  int rows;
};

const Stored kAll[] = {
    {"intro", Of(IntroScreen), 23},           {"exit", Of(ExitScreen), 2},
    {"initials", Of(InitialsScreen, 40), 18}, {"ansiform", Of(AnsiFormScreen), 24},
    {"vgaform", Of(VgaFormScreen), 24},       {"notes", Of(NotesScreen), 22},
    {"upload", Of(UploadScreen), 10},         {"mainmenu", Of(MainMenuScreen), 24},
    {"about", Of(AboutScreen), 20},           {"news", Of(NewsScreen), 22},
};

TEST(Screens, EachIsItsDumpWithItsRowsAndNoBlinkBit) {
  for (const Stored& st : kAll) {
    SCOPED_TRACE(st.name);
    const Image& im = st.image;
    EXPECT_EQ(im.rows(), st.rows);
    test::ExpectGoldenCells(std::string("reqgen-") + st.name + ".cells",
                            std::string_view(reinterpret_cast<const char*>(im.bytes), im.size),
                            im.cols);
    // Starting at 1 and stepping by 2 visits the attribute bytes alone; b / 2 reports the cell,
    // counted from 0.
    for (std::size_t b = 1; b < im.size; b += 2) ASSERT_EQ(im.bytes[b] & 0x80, 0) << b / 2;
  }
}

TEST(Screens, InitialsShownInFortyColumnsAreTheImage) {
  test::HeadlessMachine hm;
  // The mode is set before the screen is shown because the image's rows are 80 bytes long and have
  // to line up with the page's.
  hm.console().TextMode(pc::kMode40x25);
  ShowScreen(InitialsScreen.data(), InitialsScreen.size());
  const std::uint8_t* page = hm.machine.video().Page(hm.machine.video().active_page());
  EXPECT_TRUE(std::equal(InitialsScreen.begin(), InitialsScreen.end(), page));
  // The image has 18 rows, so text here would mean something was written past its end.
  EXPECT_EQ(hm.screen.Row(19), std::string(40, ' '));
}

TEST(Screens, CellsTheCodeWritesIntoAreBlank) {
  EXPECT_TRUE(Of(IntroScreen).Blank(1, 22, 80));  // the pulsing title line
  // This span and the next both run to column 80: 34 + 47 - 1 and 20 + 61 - 1. The second begins
  // right after the 19-character credit.
  EXPECT_TRUE(Of(ExitScreen).Blank(34, 1, 47));
  EXPECT_TRUE(Of(ExitScreen).Blank(20, 2, 61));
  EXPECT_TRUE(Of(InitialsScreen, 40).Blank(19, 15, 2));  // the initials
  // Both forms are held to the same question table, so moving a field means changing both images.
  for (const Image& im : {Of(AnsiFormScreen), Of(VgaFormScreen)}) {
    for (const Question& q : Questions()) {
      EXPECT_TRUE(im.Blank(q.column, q.row, q.width)) << q.row << "," << q.column;
      EXPECT_LE(q.column + q.width - 1, 78);
    }
    EXPECT_TRUE(im.Blank(2, 23, 77));  // the prompt line
    // The group name that shimmers is there, in the colour the shimmer starts from.
    EXPECT_EQ(im.Text(60, 2, 15), "Static Delirium");
    for (int c = 60; c <= 74; ++c) EXPECT_EQ(im.Attr(c, 2), 0x08);
  }
  for (int r = 11; r <= 20; ++r) EXPECT_TRUE(Of(NotesScreen).Blank(2, r, 76)) << r;
  for (int r = 18; r <= 21; ++r) EXPECT_TRUE(Of(MainMenuScreen).Blank(27, r, 27)) << r;
  for (int r = 11; r <= 18; ++r) {
    EXPECT_TRUE(Of(AboutScreen).Blank(13, r, 4)) << r;
    EXPECT_TRUE(Of(AboutScreen).Blank(64, r, 4)) << r;
  }
}

TEST(Screens, CreditsAndTheHeadquartersAgreeWithTheSettings) {
  const Image ex = Of(ExitScreen);
  EXPECT_EQ(ex.Text(1, 2, 19), std::string(kCreditLine));
  const std::size_t handle = kCreditLine.find(kAuthorHandle);
  ASSERT_NE(handle, std::string_view::npos);
  // find counts from 0 and columns from 1, hence the + 1. Only the handle's first letter has its
  // colour checked.
  EXPECT_EQ(ex.Attr(static_cast<int>(handle) + 1, 2), 12);

  const Image up = Of(UploadScreen);
  std::string notice;
  // The newline keeps a match from running across two rows.
  for (int r = 4; r <= 7; ++r) notice += up.Text(26, r, 54) + "\n";
  EXPECT_NE(notice.find(kHeadquartersBoard), std::string::npos) << notice;
  EXPECT_NE(notice.find(kHeadquartersPhone), std::string::npos) << notice;

  const Image ab = Of(AboutScreen);
  std::string credit, contact;
  for (int r = 11; r <= 13; ++r) credit += ab.Text(17, r, 47) + "\n";
  for (int r = 15; r <= 18; ++r) contact += ab.Text(17, r, 47) + "\n";
  const std::size_t at = credit.find(kAuthorHandle);
  ASSERT_NE(at, std::string::npos);
  // Each row adds 47 characters and a newline, so 48 positions make one row. A match at 50 would
  // be column 17 + 2 = 19 of row 11 + 1 = 12.
  EXPECT_EQ(ab.Attr(17 + static_cast<int>(at % 48), 11 + static_cast<int>(at / 48)), 0x0F);
  EXPECT_NE(contact.find(kHeadquartersBoard), std::string::npos) << contact;
  EXPECT_NE(contact.find(kHeadquartersPhone), std::string::npos) << contact;
}

TEST(Screens, MenuItemsFitTheirBox) {
  // Each pair is the leading spaces and the length of the text between the outer padding, inner
  // spaces included: 6 and 15 leave 6 spaces at the end of 27.
  const std::pair<int, int> layout[] = {{6, 15}, {7, 13}, {4, 19}, {8, 11}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view item = MenuItems[i];
    ASSERT_EQ(item.size(), 27u);
    EXPECT_EQ(item.find_first_not_of(' '), static_cast<std::size_t>(layout[i].first));
    EXPECT_EQ(item.find_last_not_of(' ') + 1 - item.find_first_not_of(' '),
              static_cast<std::size_t>(layout[i].second));
  }
}

TEST(Questions, PromptsCoverTheOnesBefore) {
  std::vector<std::size_t> lengths;
  for (const Question& q : Questions())
    if (!q.prompt.empty()) lengths.push_back(q.prompt.size());
  ASSERT_EQ(lengths.size(), 15u);
  EXPECT_EQ(lengths.front(), 11u);
  EXPECT_EQ(lengths[1], 44u);
  EXPECT_EQ(lengths.back(), 55u);
  // From 11 to 44, 51 and finally 55, no prompt is shorter than the one before, so drawing one
  // over another from the same column leaves no old tail. The last is excluded here because it is
  // longer.
  for (std::size_t i = 2; i + 1 < lengths.size(); ++i) EXPECT_EQ(lengths[i], 51u) << i;
}

}  // namespace
