/*
 * Turns the VGA's text page into a Frame of coloured cells and writes the short escape sequences
 * that bring the terminal from what it shows to that frame. BuildFrame makes the frame; Render
 * repaints or scrolls where that pays, then DrawChanges writes the cells that differ and
 * PlaceCursor comes last. The Renderer's front_ cells, cursor position and pen model the
 * terminal's state, so whatever is sent must be matched there. Where the result of a sequence is
 * uncertain, the model is marked unknown and the next step states it in full.
 */
#include "pc/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "pc/cp437.h"

namespace pc::terminal {
namespace {

// Never equal to a cell of a frame: marks what the terminal shows as unknown.
constexpr Cell kUnknownCell{0xFFFFFFFF, 0, 0, false};
// Runs of blanks at least this long are erased (ECH) rather than written.
constexpr int kEraseRunMin = 8;
// Gaps this short between changed cells may be rewritten rather than skipped by a move.
constexpr int kGapRewriteMax = 4;

// The BIOS palette in SGR order, to find the nearest of the 16 colours a plain terminal has.
constexpr std::array<std::uint32_t, 16> kSgrColours = {
    0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
    0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
};

// Glyphs of the control codes: some terminals draw a few of them two columns wide, so the
// renderer does not trust its idea of the cursor after writing one.
bool WidthUncertain(char32_t glyph) {
  // Built once, at the first call: codes 1 to 31 go into places 0 to 30 and code 127 into the
  // last.
  static const std::array<char32_t, 32> kGlyphs = [] {
    std::array<char32_t, 32> g{};
    for (int i = 1; i < 32; ++i) g[i - 1] = Cp437ToUnicode(static_cast<std::uint8_t>(i));
    g[31] = Cp437ToUnicode(127);
    return g;
  }();
  // The comparison with 2000h spares ordinary text the search, and glyphs below it count as
  // certain even if they are in the table.
  return glyph >= 0x2000 && std::find(kGlyphs.begin(), kGlyphs.end(), glyph) != kGlyphs.end();
}

// Bytes the character takes in UTF-8, which MoveTo weighs against the length of a cursor movement.
int Utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

// CSI n <final>, with n left out when it is the default 1.
void AppendCsi(std::string& out, int n, char final_byte) {
  out += "\x1b[";
  if (n != 1) AppendNumber(out, n);
  out.push_back(final_byte);
}

// Both frames must have the same number of columns, since a.cols is used for both. Render sees to
// that before it calls TryScroll.
bool RowsEqual(const Frame& a, int row_a, const Frame& b, int row_b) {
  const auto* pa = &a.at(row_a, 0);
  const auto* pb = &b.at(row_b, 0);
  return std::equal(pa, pa + a.cols, pb);
}

}  // namespace

// Gives the index in SGR order, not a colour, by the smallest sum of squared differences. The
// largest sum, 3 * 255 * 255 = 195075, fits an int easily. On a tie the lower index stays.
std::uint32_t Nearest16(std::uint32_t rgb) {
  auto part = [](std::uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); };
  std::uint32_t best = 0;
  int best_distance = std::numeric_limits<int>::max();
  for (std::uint32_t i = 0; i < kSgrColours.size(); ++i) {
    int distance = 0;
    for (int shift : {16, 8, 0}) {
      const int d = part(rgb, shift) - part(kSgrColours[i], shift);
      distance += d * d;
    }
    if (distance < best_distance) {
      best_distance = distance;
      best = i;
    }
  }
  return best;
}

// Appends bare parameters, without the introducer or the final 'm', so that SetPen can join
// several in one sequence.
void AppendSgrColour(std::uint32_t colour, bool background, ColourDepth depth, std::string& out) {
  if (depth == ColourDepth::kTrueColour) {
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, static_cast<int>((colour >> 16) & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>((colour >> 8) & 0xFF));
    out += ';';
    AppendNumber(out, static_cast<int>(colour & 0xFF));
  } else {
    // Here `colour` is an index from 0 to 15, as Nearest16 gives it: 3 becomes 33 or 43, and 12
    // becomes 82 + 12 = 94 or, as background, 104.
    const int base = colour < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8);
    AppendNumber(out, base + static_cast<int>(colour));
  }
}

WideGlyph WidenGlyph(char32_t glyph) {
  switch (glyph) {
    case U'█':
    case U'▀':
    case U'▄':
    case U'░':
    case U'▒':
    case U'▓': return {glyph, glyph};
    // A half block splits exactly at the middle of the doubled cell, so one half is solid and the
    // other blank.
    case U'▌': return {U'█', U' '};
    case U'▐': return {U' ', U'█'};
    // Lines that leave the cell to the right, single and double.
    case U'─':
    case U'┌':
    case U'└':
    case U'├':
    case U'┬':
    case U'┴':
    case U'┼':
    case U'╓':
    case U'╙':
    case U'╟':
    case U'╥':
    case U'╨':
    case U'╫': return {glyph, U'─'};
    case U'═':
    case U'╒':
    case U'╔':
    case U'╘':
    case U'╚':
    case U'╞':
    case U'╠':
    case U'╤':
    case U'╦':
    case U'╧':
    case U'╩':
    case U'╪':
    case U'╬': return {glyph, U'═'};
    // Corners and lines with no arm to the right end here as well: their right half must stay
    // blank.
    default: return {glyph, U' '};
  }
}

void BuildFrame(const Video& video, ColourDepth depth, Frame& frame) {
  // Modes of fewer than 80 columns are drawn two terminal cells to a character, so 40 columns fill
  // 80.
  const bool wide = video.cols() < 80;
  const int scale = wide ? 2 : 1;
  frame.rows = video.rows();
  frame.cols = video.cols() * scale;
  // Old contents need no clearing, as the loop below writes all the cells.
  frame.cells.resize(static_cast<std::size_t>(frame.rows) * frame.cols);

  std::array<std::uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t rgb = video.palette().Rgb24(i);
    colours[i] = depth == ColourDepth::kTrueColour ? rgb : Nearest16(rgb);
  }
  // With blinking off, bit 7 is the fourth background bit (iCE colours).
  const bool blink = video.blink_enabled();
  // Attribute F1h is blue on background 7 and blinks when blinking is on; with it off, the
  // background is 15 and the cell is steady.
  const int bg_mask = blink ? 7 : 15;
  auto make = [&colours, blink, bg_mask](char32_t glyph, std::uint8_t attr) {
    Cell c{glyph, colours[attr & 15], colours[(attr >> 4) & bg_mask], blink && (attr & 0x80) != 0};
    if (c.glyph == 0xA0) c.glyph = U' ';
    if (IsBlank(c.glyph)) {
      // A blank shows nothing but its background. Giving blanks one foreground and no blink makes
      // those that look alike compare equal, so they cause no output and form longer runs to
      // erase.
      c.fg = c.bg;
      c.blink = false;
    }
    return c;
  };

  // Two bytes a character, the code and then its attribute, row after row.
  const std::uint8_t* page = video.Page(video.active_page());
  Cell* out = frame.cells.data();
  for (int i = 0; i < video.rows() * video.cols(); ++i) {
    const std::uint8_t ch = page[i * 2];
    const std::uint8_t attr = page[i * 2 + 1];
    const char32_t glyph = Cp437ToUnicode(ch);
    if (wide) {
      const WideGlyph w = WidenGlyph(glyph);
      *out++ = make(w.left, attr);
      *out++ = make(w.right, attr);
    } else {
      *out++ = make(glyph, attr);
    }
  }

  const CursorPos c = video.cursor(video.active_page());
  // In a doubled mode the cursor stands on the left half of its character: column 10 becomes 20.
  frame.cursor = CursorPos{c.row, c.col * scale};
  // A program may park the cursor off the screen to hide it; PlaceCursor must not move there.
  frame.cursor_visible = video.cursor_shape().visible() && c.row >= 0 && c.row < frame.rows &&
                         c.col >= 0 && frame.cursor.col < frame.cols;
}

void Renderer::SetTerminalSize(int cols, int rows) {
  if (cols == term_cols_ && rows == term_rows_) return;
  term_cols_ = cols;
  term_rows_ = rows;
  Invalidate();
}

void Renderer::Invalidate() {
  // The cells of front_ stay as they are but no longer count: Render goes through FullRepaint
  // before it compares anything with them.
  front_valid_ = false;
  notice_shown_ = false;
  cur_row_ = cur_col_ = -1;
  pen_known_ = false;
  // Three states: -1 unknown, 0 hidden, 1 shown. Unknown makes PlaceCursor send its sequence
  // whichever way the cursor should be.
  cursor_shown_ = -1;
}

void Renderer::Render(const Frame& frame, int scrolled_lines, std::string& out) {
  if (!FitsTerminal(frame)) {
    RenderTooSmall(frame, out);
    return;
  }
  if (!front_valid_ || front_.cols != frame.cols || front_.rows != frame.rows) {
    FullRepaint(frame, out);
  } else {
    // The result is not needed: whether or not the screen was scrolled, front_ describes it, and
    // DrawChanges mends what still differs.
    TryScroll(frame, scrolled_lines, out);
  }
  DrawChanges(frame, out);
  PlaceCursor(frame, out);
}

void Renderer::FullRepaint(const Frame& frame, std::string& out) {
  // The default colours for the clear: whatever lies beside the picture is the terminal's own.
  out += "\x1b[0m\x1b[H\x1b[2J";
  cur_row_ = cur_col_ = 0;
  // The pen counts as unknown although it was just reset, because the default colours are the
  // terminal's and match no value known here.
  pen_known_ = false;
  front_.cols = frame.cols;
  front_.rows = frame.rows;
  // Unknown cells differ from all wanted ones, so blanks are drawn too and the picture gets its
  // own background.
  front_.cells.assign(frame.cells.size(), kUnknownCell);
  front_valid_ = true;
  notice_shown_ = false;
  ++full_repaints_;
}

// Tries to explain the new frame as the old one moved up by k rows. On success it scrolls the
// terminal and front_ alike, leaving the new bottom rows to DrawChanges.
bool Renderer::TryScroll(const Frame& frame, int scrolled_lines, std::string& out) {
  const int rows = frame.rows;
  int unshifted = 0;
  for (int r = 0; r < rows; ++r) unshifted += RowsEqual(frame, r, front_, r);
  if (unshifted == rows) return false;

  int best_k = 0, best_matches = 0;
  // The caller's count goes first and a later candidate must match strictly more rows, so it wins
  // ties; 1 and 2 catch scrolls it did not report.
  for (int k : {scrolled_lines, 1, 2}) {
    if (k < 1 || k >= rows) continue;
    int matches = 0;
    for (int r = 0; r + k < rows; ++r) matches += RowsEqual(frame, r, front_, r + k);
    if (matches > best_matches) {
      best_matches = matches;
      best_k = k;
    }
  }
  // Scrolling must save real work: at least half the rows match after the shift, and at least two
  // more than without it. Of 25 rows that means 12 or more; a plain scroll by one normally gives
  // 24.
  if (best_k == 0 || best_matches < rows / 2 || best_matches <= unshifted + 1) return false;

  // The new lines take the current background (BCE); outside the picture that must be the
  // terminal's default.
  if (term_cols_ > frame.cols) {
    out += "\x1b[0m";
    pen_known_ = false;
  }
  // A terminal taller than the picture needs scroll margins, or the lines below the picture would
  // move as well.
  const bool region = term_rows_ != rows;
  if (region) {
    out += "\x1b[1;";
    AppendNumber(out, rows);
    out += "r";
  }
  // Line feeds at the bottom margin: every terminal scrolls so, where some lack CSI S.
  out += "\x1b[";
  AppendNumber(out, rows);
  out += 'H';
  out.append(static_cast<std::size_t>(best_k), '\n');
  // Setting or resetting the margins also moves the cursor home, one reason why its position is
  // forgotten next.
  if (region) out += "\x1b[r";
  cur_row_ = cur_col_ = -1;

  const auto row_begin = [this](int r) {
    return front_.cells.begin() + static_cast<std::ptrdiff_t>(r) * front_.cols;
  };
  // The ranges overlap, which a forward copy allows because the destination begins before the
  // source.
  std::copy(row_begin(best_k), row_begin(rows), row_begin(0));
  // Which background the terminal gave the new rows is not relied on: marked unknown, they are
  // written out in full.
  std::fill(row_begin(rows - best_k), row_begin(rows), kUnknownCell);
  return true;
}

void Renderer::DrawChanges(const Frame& frame, std::string& out) {
  for (int row = 0; row < frame.rows; ++row) {
    int col = 0;
    while (col < frame.cols) {
      const Cell& want = frame.at(row, col);
      Cell& have = front_.at(row, col);
      if (have == want) {
        ++col;
        continue;
      }
      if (IsBlank(want.glyph)) {
        // Looks ahead over equal blanks, remembering the last one the terminal lacks, so that a
        // tail already right is not erased again. In a run of 20 where the eleventh is the last to
        // differ, n is 11.
        int end = col, last_changed = col;
        while (end < frame.cols && frame.at(row, end) == want) {
          if (front_.at(row, end) != want) last_changed = end;
          ++end;
        }
        const int n = last_changed - col + 1;
        if (n >= kEraseRunMin) {
          MoveTo(row, col, out);
          SetPen(want, out);
          // ECH erases in the current background and leaves the cursor in place, so the tracked
          // position still holds.
          AppendCsi(out, n, 'X');
          std::fill_n(&have, n, want);
          col += n;
          continue;
        }
      }
      // The move goes before the pen: it may rewrite skipped cells, and decides that by the
      // colours in force until now.
      MoveTo(row, col, out);
      SetPen(want, out);
      PutGlyph(want.glyph, out);
      have = want;
      ++col;
    }
  }
}

void Renderer::PlaceCursor(const Frame& frame, std::string& out) {
  if (frame.cursor_visible) {
    // Done after all drawing, since DrawChanges leaves the cursor wherever it wrote last.
    MoveTo(frame.cursor.row, frame.cursor.col, out);
    if (cursor_shown_ != 1) out += "\x1b[?25h";
    cursor_shown_ = 1;
  } else {
    if (cursor_shown_ != 0) out += "\x1b[?25l";
    cursor_shown_ = 0;
  }
}

void Renderer::MoveTo(int row, int col, std::string& out) {
  if (row == cur_row_ && col == cur_col_) return;

  // A short gap of cells already right, in the current colours, costs less written again.
  if (row == cur_row_ && cur_col_ >= 0 && col > cur_col_ && col - cur_col_ <= kGapRewriteMax) {
    // The bytes of the skipped cells are counted, and one in other colours or of doubtful width
    // rules the shortcut out.
    int cost = 0;
    bool fits = true;
    for (int c = cur_col_; c < col && fits; ++c) {
      const Cell& cell = front_.at(row, c);
      fits = PenFits(cell) && !WidthUncertain(cell.glyph);
      cost += Utf8Length(cell.glyph);
    }
    // A move right by one is ESC [ C, three bytes; by two to four it takes a digit more. Three
    // ASCII letters are therefore rewritten, while two line characters of three bytes each are
    // jumped over.
    const int move_cost = col - cur_col_ == 1 ? 3 : 4;
    if (fits && cost <= move_cost) {
      for (int c = cur_col_; c < col; ++c) AppendUtf8(out, front_.at(row, c).glyph);
      cur_col_ = col;
      return;
    }
  }

  std::string best;
  {
    // Absolute: always right.
    best = "\x1b[";
    // Parameters that are 1 may be left out: the top left corner is just ESC [ H, and the start of
    // row 5 is ESC [6H.
    if (row != 0 || col != 0) AppendNumber(best, row + 1);
    if (col != 0) {
      best += ";";
      AppendNumber(best, col + 1);
    }
    best += "H";
  }
  // Relative moves need a known starting point; without one the absolute form stands.
  if (cur_row_ >= 0 && cur_col_ >= 0) {
    auto consider = [&best](const std::string& s) {
      if (s.size() < best.size()) best = s;
    };
    std::string vertical;
    if (row > cur_row_) AppendCsi(vertical, row - cur_row_, 'B');
    if (row < cur_row_) AppendCsi(vertical, cur_row_ - row, 'A');
    std::string from_here = vertical;
    if (col > cur_col_) AppendCsi(from_here, col - cur_col_, 'C');
    if (col < cur_col_) AppendCsi(from_here, cur_col_ - col, 'D');
    consider(from_here);
    // A carriage return is often the cheapest way back: from column 40 to column 0 of the same row
    // it is one byte. On equal length the absolute form is kept.
    std::string from_left = vertical + "\r";
    if (col > 0) AppendCsi(from_left, col, 'C');
    consider(from_left);
  }
  out += best;
  cur_row_ = row;
  cur_col_ = col;
}

bool Renderer::PenFits(const Cell& cell) const {
  // A blank needs just the right background, so it can be written with whatever foreground and
  // blink are set.
  if (!pen_known_ || pen_.bg != cell.bg) return false;
  return IsBlank(cell.glyph) || (pen_.fg == cell.fg && pen_.blink == cell.blink);
}

void Renderer::AppendColour(std::uint32_t colour, bool background, std::string& out) const {
  AppendSgrColour(colour, background, depth_, out);
}

void Renderer::SetPen(const Cell& cell, std::string& out) {
  if (PenFits(cell)) return;
  std::string params;
  auto add = [&params](std::string_view p) {
    if (!params.empty()) params += ';';
    params += p;
  };
  const bool blank = IsBlank(cell.glyph);
  if (!pen_known_) {
    // The reset clears attributes left from before, so blink needs stating only when it is on.
    add("0");
    pen_ = Pen{};
    if (cell.blink) add("5");
    std::string c;
    AppendColour(cell.fg, false, c);
    add(c);
    c.clear();
    AppendColour(cell.bg, true, c);
    add(c);
    pen_ = Pen{cell.fg, cell.bg, cell.blink};
  } else {
    if (!blank && pen_.blink != cell.blink) add(cell.blink ? "5" : "25");
    if (!blank && pen_.fg != cell.fg) {
      std::string c;
      AppendColour(cell.fg, false, c);
      add(c);
    }
    if (pen_.bg != cell.bg) {
      std::string c;
      AppendColour(cell.bg, true, c);
      add(c);
    }
    // For a blank neither foreground nor blink was sent, so the pen must go on recording the old
    // ones; otherwise the next letter could appear in the wrong colour.
    if (!blank) {
      pen_.fg = cell.fg;
      pen_.blink = cell.blink;
    }
    pen_.bg = cell.bg;
  }
  pen_known_ = true;
  out += "\x1b[";
  out += params;
  out += 'm';
}

void Renderer::PutGlyph(char32_t glyph, std::string& out) {
  AppendUtf8(out, glyph);
  // One glyph is taken as one column. The caller has already placed the cursor and set the pen.
  ++cur_col_;
  // Without autowrap the cursor sticks at the right margin; do not guess where exactly.
  if (cur_col_ >= term_cols_ || WidthUncertain(glyph)) cur_row_ = cur_col_ = -1;
}

void Renderer::RenderTooSmall(const Frame& frame, std::string& out) {
  // The notice stays up while the frame size is the same. A new terminal size clears notice_shown_
  // through Invalidate, so the text is then drawn with the new numbers.
  if (notice_shown_ && front_.cols == frame.cols && front_.rows == frame.rows) return;
  // Runs before the fields below are set, as it would undo them. It also leaves front_ invalid, so
  // the first frame that fits is repainted in full.
  Invalidate();
  const std::string lines[] = {
      "Please make this terminal at least",
      std::to_string(std::max(frame.cols, 80)) + " columns by " + std::to_string(frame.rows) +
          " rows",
      "(it is " + std::to_string(term_cols_) + " by " + std::to_string(term_rows_) + " now).",
      "Keys typed meanwhile are ignored; Ctrl-C ends the program.",
      "Or start it with --window to see it in a window.",
  };
  const int count = offer_window_ ? 5 : 4;
  out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
  const int top = std::max(0, (term_rows_ - count) / 2);
  for (int i = 0; i < count && top + i < term_rows_; ++i) {
    // Cut to the terminal's width so that no line wraps; the text is ASCII, so bytes and columns
    // agree.
    const std::string text = lines[i].substr(0, static_cast<std::size_t>(term_cols_));
    const int left = std::max(0, (term_cols_ - static_cast<int>(text.size())) / 2);
    out += "\x1b[";
    AppendNumber(out, top + i + 1);
    out += ';';
    AppendNumber(out, left + 1);
    out += 'H';
    out += text;
  }
  cursor_shown_ = 0;
  // Remember which frame size the notice is about, so that a mode switch renews it.
  front_.cols = frame.cols;
  front_.rows = frame.rows;
  front_.cells.clear();
  notice_shown_ = true;
}

// Leaves the terminal in its default colours with the cursor on a cleared line, ready for what is
// printed after the program.
void Renderer::RenderFinish(const Frame& frame, std::string& out) {
  out += "\x1b[0m";
  pen_known_ = false;
  int row;
  if (notice_shown_ || !front_valid_) {
    row = term_rows_ - 1;
  } else {
    // A cursor in the middle of a line moves to the next one, so that the line stays readable; at
    // column 0 its own row is used. Row 24, column 5 gives row 25, which a terminal of 25 rows
    // lacks, and the picture is scrolled.
    row = frame.cursor.row + (frame.cursor.col > 0 ? 1 : 0);
  }
  if (row < term_rows_) {
    // Forgetting the position makes MoveTo use the absolute form, with no dependence on where
    // drawing ended.
    cur_row_ = cur_col_ = -1;
    MoveTo(row, 0, out);
  } else {
    // Below the last line: scroll the picture up one, as DOS does for its prompt.
    cur_row_ = cur_col_ = -1;
    MoveTo(term_rows_ - 1, 0, out);
    out += "\n";
  }
  // Comes after the reset above, so the line is cleared in the terminal's own background.
  out += "\x1b[K";
  cur_row_ = cur_col_ = -1;
}

}  // namespace pc::terminal
