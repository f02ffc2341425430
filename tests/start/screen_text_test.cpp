// The screen as text: what ansiscreen --text prints and what a window leaves on the terminal.
#include "pc/start/screen_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "pc/video.h"

namespace pc::start {
namespace {

// Writes character and attribute pairs to the active page, one cell for each byte of `text`.
// Nothing here wraps at the end of a row, so the text has to fit between `col` and the last
// column.
void Put(Video& video, int row, int col, std::string_view text, std::uint8_t attr) {
  for (unsigned char c : text) {
    std::uint8_t* cell = video.Cell(video.active_page(), row, col++);
    cell[0] = c;
    cell[1] = attr;
  }
}

// A newline at the very end adds no empty line, so "a\nb\n" gives two lines and an empty text
// gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Attribute 0x07, colour 7 on black; the leading 0 resets everything set before, blinking
// included.
constexpr const char* kGrey = "\x1b[0;38;2;170;170;170;48;2;0;0;0m";
constexpr const char* kEnd = "\x1b[0m";

TEST(ScreenText, RowsAsColouredText) {
  const terminal::ColourDepth k16 = terminal::ColourDepth::k16;
  struct Case {
    const char* what;
    int mode;
    std::function<void(Video&)> draw;
    TextForm form;
    std::size_t lines;       // lines printed
    std::string first_line;  // the first of them, whole
  };
  // In the first case 0x1E is foreground 14 (255;255;85) on background 1 (0;0;170). The two
  // letters leave 78 of the 80 cells, which return to grey.
  const std::vector<Case> cases = {
      {"every cell of every row, the attribute set where it changes",
       kMode80x25,
       [](Video& v) { Put(v, 0, 0, "AB", 0x1E); },
       {},
       25,
       std::string("\x1b[0;38;2;255;255;85;48;2;0;0;170mAB") + kGrey + Blanks(78) + kEnd},
      {"a blinking character with SGR 5",
       kMode80x25,
       [](Video& v) { Put(v, 0, 0, "X", 0xF0); },
       {},
       25,
       std::string("\x1b[0;38;2;0;0;0;48;2;170;170;170;5mX") + kGrey + Blanks(79) + kEnd},
      {"blinking off: the bright background instead",
       kMode80x25,
       [](Video& v) {
         // While blinking is on, the top bit of 0xF0 makes the character blink and the background
         // is 7 (170;170;170). Switched off, that bit belongs to the background, which becomes 15
         // (255;255;255).
         v.SetBlinkEnabled(false);
         Put(v, 0, 0, "X", 0xF0);
       },
       {},
       25,
       std::string("\x1b[0;38;2;0;0;0;48;2;255;255;255mX") + kGrey + Blanks(79) + kEnd},
      {"trimmed: blanks on black at line ends and blank rows at the bottom left out",
       kMode80x25,
       [](Video& v) {
         // Row 1 stays blank but still counts, because the blue cell in row 2 keeps rows 0 to 2:
         // three lines.
         Put(v, 0, 0, "hi", 0x07);
         Put(v, 2, 0, " ", 0x10);  // a blank on blue is seen
       },
       {terminal::ColourDepth::kTrueColour, false, true},
       3,
       std::string(kGrey) + "hi" + kEnd},
      {"16 colours as SGR indexes",
       kMode80x25,
       [](Video& v) { Put(v, 0, 0, "A", 0x4F); },
       {k16, false, true},
       1,
       std::string("\x1b[0;97;41mA") + kEnd},
      {"a 40-column mode two terminal columns a cell, lines continued", kMode40x25,
       [](Video& v) {
         // The literal is in two parts because a hex escape swallows each hex digit that follows,
         // and the A would become part of it.
         Put(v, 0, 0,
             "\xCD"
             "A",
             0x07);
       },
       LastScreenForm(k16), 1, "\x1b[0;37;40m\u2550\u2550A" + std::string(kEnd)},
      {"a 40-column mode as it is, unless asked to widen",
       kMode40x25,
       [](Video& v) { Put(v, 0, 0, "A", 0x07); },
       {},
       25,
       std::string(kGrey) + "A" + Blanks(39) + kEnd},
      {"a blank screen trimmed to nothing", kMode80x50, [](Video&) {},
       LastScreenForm(terminal::ColourDepth::kTrueColour), 0, ""},
  };
  for (const Case& c : cases) {
    Video video;
    video.SetMode(c.mode);
    c.draw(video);
    const std::vector<std::string> lines = Lines(ScreenText(video, c.form));
    // A wrong count ends the test here, before a first line that may not exist is compared.
    ASSERT_EQ(lines.size(), c.lines) << c.what;
    if (!lines.empty()) {
      EXPECT_EQ(lines[0], c.first_line) << c.what;
    }
  }
}

TEST(ScreenText, CellDumpIsTheDisplayedPage) {
  Video video;
  video.SetMode(kMode80x50);
  Put(video, 49, 79, "Z", 0x4E);
  const std::string_view cells = CellDump(video);
  // 80 columns by 50 rows at two bytes a cell.
  ASSERT_EQ(cells.size(), 8000u);
  EXPECT_EQ(cells.substr(0, 2), std::string_view(" \x07", 2));
  // The last cell starts at (49 * 80 + 79) * 2 = 7998.
  EXPECT_EQ(cells.substr(7998), std::string_view("Z\x4E", 2));
}

}  // namespace
}  // namespace pc::start
