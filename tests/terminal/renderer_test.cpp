/*
 * Checks the terminal renderer by playing its output into a model terminal and comparing what that
 * shows with the intended picture. Host.Show carries a Video through BuildFrame, Render and
 * TerminalModel.Apply, and keeps the frame for later comparison. The renderer remembers what it
 * drew last, so the order of Show calls matters: the first paints everything, and later ones send
 * only differences. Fill and Mutate supply random pictures from a seeded generator; the other
 * tests set cells by hand and check exact colours, glyphs, positions or output sizes.
 */
#include "pc/terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "terminal_model.h"

namespace pc::terminal {
namespace {

using test::TerminalModel;

// A renderer and a model terminal of one size, with autowrap off as the session sets it.
struct Host {
  Host(ColourDepth depth, int cols, int rows) : renderer(depth), model(cols, rows) {
    renderer.SetTerminalSize(cols, rows);
    model.Apply("\x1b[?7l");
  }
  // Draws the video as it stands now and returns the bytes sent, so a test can check both the
  // output and the screen. The `scrolled` hint goes straight to Render; 0 means no scroll is
  // reported.
  std::string Show(const Video& video, int scrolled = 0) {
    BuildFrame(video, renderer.depth(), frame);
    std::string out;
    renderer.Render(frame, scrolled, out);
    EXPECT_TRUE(model.Apply(out));
    return out;
  }
  Renderer renderer;
  TerminalModel model;
  // Holds the frame of the latest Show, which is the one to compare the model with.
  Frame frame;
};

// Fills the active page and moves its cursor. The same seed gives the same picture on every
// platform, as mt19937's sequence is standardised and plain remainders are used instead of library
// distributions.
void Fill(Video& v, std::mt19937& rng) {
  // Few colours and many blanks, as art has: runs of one colour, long blank stretches.
  static constexpr std::uint8_t kChars[] = {' ',  ' ',  ' ',  0xDB, 0xB0, 0xB1, 0xB2,
                                            0xDC, 0xDF, 0xC4, 0xDA, 'a',  'Z',  0x01,
                                            0x0D, 0x1B, 0x7F, 0x00, 0xFF, 0xCD};
  static constexpr std::uint8_t kAttrs[] = {0x07, 0x07, 0x0F, 0x1E, 0x4C, 0x8E, 0x70, 0x02};
  std::uint8_t* p = v.Page(v.active_page());
  std::uint8_t attr = 0x07;
  for (int i = 0; i < v.rows() * v.cols(); ++i) {
    // Redraws the attribute for about one cell in six, so colours come in runs for the renderer to
    // join.
    if (rng() % 6 == 0) attr = kAttrs[rng() % std::size(kAttrs)];
    p[i * 2] = kChars[rng() % std::size(kChars)];
    p[i * 2 + 1] = attr;
  }
  v.SetCursor(v.active_page(),
              CursorPos{static_cast<int>(rng() % v.rows()), static_cast<int>(rng() % v.cols())});
}

// What B is made of, from A.
void Mutate(Video& v, std::mt19937& rng) {
  std::uint8_t* p = v.Page(v.active_page());
  switch (rng() % 6) {
    case 0:
      // Counts down to 0 inclusive, so one to five cells are overwritten; a cell may be hit twice.
      for (int n = static_cast<int>(rng() % 5); n >= 0; --n) {
        const int i = static_cast<int>(rng() % (v.rows() * v.cols()));
        p[i * 2] = static_cast<std::uint8_t>(rng());
        p[i * 2 + 1] = static_cast<std::uint8_t>(rng());
      }
      break;
    case 1: {
      const int lines = 1 + static_cast<int>(rng() % 3);
      v.ScrollUp(v.active_page(), lines, 0x07);
      // Gives the exposed bottom row new characters, so the change is a scroll plus fresh text and
      // not a pure shift.
      for (int c = 0; c < v.cols(); ++c)
        v.Cell(v.active_page(), v.rows() - 1, c)[0] = static_cast<std::uint8_t>(0xB0 + rng() % 4);
      break;
    }
    case 2:
      v.palette().SetDac(static_cast<int>(rng() % 64),
                         Rgb6{static_cast<std::uint8_t>(rng() % 64), 10, 20});
      break;
    case 3:
      // A start of 0x20 hides the cursor, while 6 to 7 shows it; no cell changes either way.
      v.SetCursorShape(CursorShape{static_cast<std::uint8_t>(rng() % 2 ? 0x20 : 6), 7});
      break;
    case 4: Fill(v, rng); break;
    default:
      v.SetCursor(v.active_page(), CursorPos{static_cast<int>(rng() % v.rows()),
                                             static_cast<int>(rng() % v.cols())});
      break;
  }
}

TEST(Renderer, DiffGivesTheSameScreenAsAFullRepaint) {
  std::mt19937 rng(1234);
  const int modes[] = {kMode80x25, kMode80x50, kMode40x25};
  for (int round = 0; round < 300; ++round) {
    const ColourDepth depth = round % 2 ? ColourDepth::kTrueColour : ColourDepth::k16;
    const int mode = modes[round % 3];
    Video a;
    a.SetMode(mode);
    Fill(a, rng);
    // The copy takes the scroll count along, so the difference between the two counts covers only
    // what Mutate does to b.
    Video b = a;
    for (int n = 1 + static_cast<int>(rng() % 2); n > 0; --n) Mutate(b, rng);
    // Now and then the terminal is larger than the picture, for instance 87 columns for 80, so the
    // margins are tested too. Forty-column mode also needs 80, as each cell takes two.
    const int term_cols = 80 + (round % 4 == 0 ? 7 : 0);
    const int term_rows = a.rows() + (round % 5 == 0 ? 3 : 0);

    Host diffed(depth, term_cols, term_rows);
    diffed.Show(a);
    // The hint can be misleading: a Mutate that scrolls may be followed by one that refills the
    // page. The result must be right even then.
    diffed.Show(b, static_cast<int>(b.scroll_count() - a.scroll_count()));
    Host full(depth, term_cols, term_rows);
    full.Show(b);

    std::string why;
    EXPECT_TRUE(diffed.model.Shows(diffed.frame, &why)) << "round " << round << ": " << why;
    EXPECT_TRUE(full.model.Shows(full.frame, &why)) << "round " << round << ": " << why;
    // Shows covers only the picture's corner, so this compares the whole terminal, margins
    // included. Visible is used because two blanks of different foreground look the same.
    for (int r = 0; r < term_rows; ++r)
      for (int c = 0; c < term_cols; ++c)
        ASSERT_EQ(diffed.model.Visible(r, c), full.model.Visible(r, c)) << "round " << round;
  }
}

TEST(Renderer, WritesOnlyWhatChanged) {
  std::mt19937 rng(7);
  for (ColourDepth depth : {ColourDepth::kTrueColour, ColourDepth::k16}) {
    Video v;
    v.SetMode(kMode80x50);
    Fill(v, rng);
    Host host(depth, 80, 50);
    // The screen has 80 * 50 = 4000 cells, and a first paint needs at least a byte for each.
    EXPECT_GT(host.Show(v).size(), 4000u);
    EXPECT_EQ(host.Show(v), "");  // nothing changed, nothing written

    std::uint8_t* cell = v.Cell(0, 20, 30);
    // Fill never writes a Q, so this cell is certain to differ from what is on the screen.
    cell[0] = 'Q';
    cell[1] = 0x1A;
    const std::string one = host.Show(v);
    EXPECT_LE(one.size(), 50u);
    EXPECT_EQ(host.model.touched(), (std::set<std::pair<int, int>>{{20, 30}}));
    EXPECT_TRUE(host.model.Shows(host.frame));
    // Still the one repaint of the first Show: the single cell went out as a difference.
    EXPECT_EQ(host.renderer.full_repaints(), 1u);
  }
}

TEST(Renderer, ScrollUsesTheTerminalsOwnScroll) {
  std::mt19937 rng(99);
  for (int hint : {1, 0}) {  // with the machine's hint, and found by comparing alone
    Video v;
    v.SetMode(kMode80x50);
    Fill(v, rng);
    Host host(ColourDepth::kTrueColour, 80, 60);  // taller: the scroll needs a region
    host.Show(v);
    v.ScrollUp(0, 1, 0x07);
    for (int c = 0; c < 80; c += 2) v.Cell(0, 49, c)[0] = 0xDB;
    const std::string out = host.Show(v, hint);
    // Row 50 counts from 1 and is the picture's last line. A line feed at the bottom of the scroll
    // region moves the region up by one.
    EXPECT_NE(out.find("\x1b[50H\n"), std::string::npos);
    EXPECT_LE(out.size(), 500u);
    EXPECT_TRUE(host.model.Shows(host.frame));
    // Rows below the picture are not the picture's: the scroll must not have moved them.
    for (int c = 0; c < 80; ++c) EXPECT_EQ(host.model.at(55, c).bg, TerminalModel::kDefault);
  }
}

TEST(Renderer, PaletteChangeRepaintsExactlyTheCellsOfThatColour) {
  Video v;
  for (int i = 0; i < 80 * 25; ++i) {
    v.Page(0)[i * 2] = 'x';
    v.Page(0)[i * 2 + 1] = i % 7 == 0 ? 0x01 : 0x07;
  }
  Host host(ColourDepth::kTrueColour, 80, 25);
  host.Show(v);
  // A fade step of colour 1 through its DAC entry.
  v.palette().SetDac(v.palette().Register(1), Rgb6{0, 0, 30});
  // No cell byte changed. Render sees only the frame, so the new colour must reach it through the
  // cells BuildFrame makes.
  host.Show(v);
  std::set<std::pair<int, int>> expected;
  for (int i = 0; i < 80 * 25; i += 7) expected.insert({i / 80, i % 80});
  EXPECT_EQ(host.model.touched(), expected);
  // The DAC has 6 bits a channel: 30 widens to 30 * 4 + 30 / 16 = 121, which is 0x79.
  EXPECT_EQ(host.model.at(0, 0).fg, 0x000079u);
}

TEST(Renderer, ColoursGlyphsBlinkAndCursor) {
  Video v;
  std::uint8_t* p = v.Page(0);
  p[0] = 0x01;  // a control code shows its glyph
  p[1] = 0x9E;  // blinking yellow on blue
  p[2] = 0xDB;
  p[3] = 0x06;  // brown, through palette register 6
  v.SetCursor(0, CursorPos{3, 4});
  Host tc(ColourDepth::kTrueColour, 80, 25);
  tc.Show(v);
  EXPECT_EQ(tc.model.at(0, 0), (Cell{U'☺', 0xFFFF55, 0x0000AA, true}));
  EXPECT_EQ(tc.model.at(0, 1), (Cell{U'█', 0xAA5500, 0x000000, false}));
  EXPECT_EQ(tc.model.row(), 3);
  EXPECT_EQ(tc.model.col(), 4);
  EXPECT_TRUE(tc.model.cursor_visible());

  Host plain(ColourDepth::k16, 80, 25);
  plain.Show(v);
  EXPECT_EQ(plain.model.at(0, 0), (Cell{U'☺', 11, 4, true}));  // SGR order: bright yellow, blue
  // SGR numbers swap the red and blue bits of the PC's: brown is 6, binary 110, which becomes 011,
  // or 3.
  EXPECT_EQ(plain.model.at(0, 1).fg, 3u);

  v.SetCursorShape(CursorShape{0x20, 0});
  tc.Show(v);
  EXPECT_FALSE(tc.model.cursor_visible());
}

TEST(Renderer, BlinkOffShowsBitSevenAsBrightBackgrounds) {
  Video v;
  std::uint8_t* p = v.Page(0);
  p[0] = 'A';
  p[1] = 0x9E;  // yellow on blue, blinking while blink is on
  p[2] = ' ';
  p[3] = 0xC0;  // a blank on red, bright red with blink off
  Host tc(ColourDepth::kTrueColour, 80, 25);
  v.SetBlinkEnabled(false);
  tc.Show(v);
  // With blink off, the high four bits of 0x9E are a background of 9, bright blue, instead of
  // blink plus 1.
  EXPECT_EQ(tc.model.at(0, 0), (Cell{U'A', 0xFFFF55, 0x5555FF, false}));
  EXPECT_EQ(tc.model.at(0, 1).bg, 0xFF5555u);
  Host plain(ColourDepth::k16, 80, 25);
  plain.Show(v);
  EXPECT_EQ(plain.model.at(0, 0), (Cell{U'A', 11, 12, false}));  // SGR order: bright blue

  v.SetBlinkEnabled(true);  // the diff brings back the blink and the dark backgrounds
  tc.Show(v);
  EXPECT_EQ(tc.model.at(0, 0), (Cell{U'A', 0xFFFF55, 0x0000AA, true}));
  EXPECT_EQ(tc.model.at(0, 1).bg, 0xAA0000u);
}

TEST(Renderer, FortyColumnsTakeTwoTerminalColumnsACell) {
  Video v;
  v.SetMode(kMode40x25);
  const std::uint8_t cells[] = {'A', 0xDB, 0xC4, 0xC9, 0xBB, 0xDD, 0xDE};
  for (std::size_t i = 0; i < std::size(cells); ++i) v.Page(0)[i * 2] = cells[i];
  v.SetCursor(0, CursorPos{1, 39});
  Host host(ColourDepth::kTrueColour, 80, 25);
  host.Show(v);
  std::u32string row;
  for (int c = 0; c < 14; ++c) row.push_back(host.model.at(0, c).glyph);
  // Line-drawing characters continue into the second column only if they reach right: 0xC9 becomes
  // ╔═ but 0xBB becomes ╗ and a blank. The half blocks 0xDD and 0xDE become one full column, left
  // or right.
  EXPECT_EQ(row, U"A ██──╔═╗ █  █");
  // Cell column 39 starts at terminal column 39 * 2 = 78.
  EXPECT_EQ(host.model.col(), 78);
}

TEST(Renderer, TooSmallShowsANoticeAndResizingBackRepaints) {
  Video v;
  v.SetMode(kMode80x50);
  v.Page(0)[0] = 'Q';
  Renderer r(ColourDepth::kTrueColour);
  Frame f;
  BuildFrame(v, r.depth(), f);
  r.SetTerminalSize(80, 25);
  std::string out;
  r.Render(f, 0, out);
  EXPECT_NE(out.find("80 columns by 50 rows"), std::string::npos);
  EXPECT_NE(out.find("Ctrl-C ends the program"), std::string::npos);
  EXPECT_TRUE(r.notice_shown());
  EXPECT_EQ(out.find("--window"), std::string::npos);  // no display: no window to offer
  out.clear();
  r.Render(f, 0, out);
  EXPECT_EQ(out, "");  // the notice stays until something changes
  Renderer with_display(ColourDepth::kTrueColour);
  with_display.SetOfferWindow(true);
  with_display.SetTerminalSize(80, 25);
  out.clear();
  with_display.Render(f, 0, out);
  EXPECT_NE(out.find("Or start it with --window"), std::string::npos);

  // 40x25 needs 80 columns too.
  Video narrow;
  narrow.SetMode(kMode40x25);
  Frame fn;
  BuildFrame(narrow, r.depth(), fn);
  // 30 rows are enough for this picture, so the width alone brings up the notice.
  r.SetTerminalSize(60, 30);
  out.clear();
  r.Render(fn, 0, out);
  EXPECT_NE(out.find("80 columns by 25 rows"), std::string::npos);

  // The model starts blank, so it can match only if the renderer sends the whole picture after the
  // notice, although it was given this same frame before.
  TerminalModel model(80, 50);
  model.Apply("\x1b[?7l");
  r.SetTerminalSize(80, 50);
  out.clear();
  r.Render(f, 0, out);
  ASSERT_TRUE(model.Apply(out));
  EXPECT_TRUE(model.Shows(f));
}

TEST(Renderer, FinishPutsThePromptBelowWhatTheProgramLeft) {
  struct Case {
    CursorPos cursor;
    int prompt_row;
  };
  // At column 0 the cursor's own line serves for the prompt; further right, the next line does.
  // From row 24 there is no next line, so the screen must scroll and the prompt stays on row 24.
  for (const Case& c : {Case{{5, 0}, 5}, Case{{5, 9}, 6}, Case{{24, 3}, 24}}) {
    Video v;
    for (int i = 0; i < 80 * 25; ++i) v.Page(0)[i * 2] = '#';
    v.SetCursor(0, c.cursor);
    Host host(ColourDepth::kTrueColour, 80, 25);
    host.Show(v);
    std::string out;
    host.renderer.RenderFinish(host.frame, out);
    ASSERT_TRUE(host.model.Apply(out));
    EXPECT_EQ(host.model.row(), c.prompt_row);
    EXPECT_EQ(host.model.col(), 0);
    EXPECT_EQ(host.model.at(c.prompt_row, 0).glyph, U' ');      // a clean line for the prompt
    EXPECT_EQ(host.model.at(c.prompt_row - 1, 0).glyph, U'#');  // the picture above stays
  }
}

}  // namespace
}  // namespace pc::terminal
