// The displayed page as terminal output. A frame is what the terminal should show, cell by cell
// in terminal columns; the renderer keeps what it has sent and writes only the difference.
// Pure: output goes into a string, so tests and benchmarks render into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/video.h"

namespace pc::terminal {

enum class ColourDepth { kTrueColour, k16 };

// Colours are 0xRRGGBB with true colour, else the index of an SGR colour (0-15, ANSI order).
struct Cell {
  char32_t glyph = U' ';
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

// A blank shows only its background; all blanks of one background are the same cell.
inline bool IsBlank(char32_t glyph) { return glyph == U' '; }

struct Frame {
  int cols = 0;  // terminal columns: twice the mode's in 40-column modes
  int rows = 0;
  std::vector<Cell> cells;
  CursorPos cursor{};  // in terminal cells
  bool cursor_visible = true;
  Cell& at(int row, int col) { return cells[static_cast<std::size_t>(row) * cols + col]; }
  const Cell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row) * cols + col];
  }
};

// The glyph pair that shows one cell of a 40-column mode in two terminal columns: blocks and
// lines that reach the right edge continue into the second column, other glyphs get a blank.
struct WideGlyph {
  char32_t left, right;
};
WideGlyph WidenGlyph(char32_t glyph);

// The nearest of the 16 colours a plain terminal has to 0xRRGGBB, as an SGR colour index.
std::uint32_t Nearest16(std::uint32_t rgb);
// A colour as SGR parameters (38;2;R;G;B, 48;2;... or 30-37, 90-97, 40-47, 100-107).
void AppendSgrColour(std::uint32_t colour, bool background, ColourDepth depth, std::string& out);

// The active page, through the palette registers and the DAC.
void BuildFrame(const Video& video, ColourDepth depth, Frame& frame);

class Renderer {
 public:
  explicit Renderer(ColourDepth depth) : depth_(depth) {}
  ColourDepth depth() const { return depth_; }

  // The terminal's size; a change repaints everything on the next frame.
  void SetTerminalSize(int cols, int rows);
  // Forget what the terminal shows (a resize, or someone else wrote to it).
  void Invalidate();

  // Appends what brings the terminal from what was sent to `frame`. `scrolled_lines` is how
  // many lines the page scrolled since the previous frame, as far as the machine knows.
  void Render(const Frame& frame, int scrolled_lines, std::string& out);
  // A notice in the middle of a terminal that is too small for `frame`, which says that keys
  // are ignored meanwhile and Ctrl-C ends the program; with `offer_window`, also that --window
  // shows the machine in a window instead.
  void RenderTooSmall(const Frame& frame, std::string& out);
  void SetOfferWindow(bool offer) { offer_window_ = offer; }
  // The notice is what the terminal shows now.
  bool notice_shown() const { return notice_shown_; }
  bool FitsTerminal(const Frame& frame) const {
    return frame.cols <= term_cols_ && frame.rows <= term_rows_;
  }

  // The host cursor's place after the last output, once the session ends: column 1 of the
  // machine cursor's row, or of the row below when the cursor is inside a line.
  void RenderFinish(const Frame& frame, std::string& out);

  // Full repaints so far; benchmarks and tests compare costs with it.
  std::uint64_t full_repaints() const { return full_repaints_; }

 private:
  struct Pen {
    std::uint32_t fg = 0, bg = 0;
    bool blink = false;
  };

  void FullRepaint(const Frame& frame, std::string& out);
  bool TryScroll(const Frame& frame, int scrolled_lines, std::string& out);
  void DrawChanges(const Frame& frame, std::string& out);
  void PlaceCursor(const Frame& frame, std::string& out);
  void MoveTo(int row, int col, std::string& out);
  void SetPen(const Cell& cell, std::string& out);
  bool PenFits(const Cell& cell) const;
  void PutGlyph(char32_t glyph, std::string& out);
  void AppendColour(std::uint32_t colour, bool background, std::string& out) const;

  ColourDepth depth_;
  int term_cols_ = 80, term_rows_ = 25;
  // What the terminal shows, as sent; empty when unknown.
  Frame front_;
  bool front_valid_ = false;
  bool notice_shown_ = false;
  bool offer_window_ = false;
  // Where the host cursor is and which colours are set; unknown after anything uncertain.
  int cur_row_ = -1, cur_col_ = -1;
  Pen pen_{};
  bool pen_known_ = false;
  int cursor_shown_ = -1;  // -1 unknown, 0 hidden, 1 shown
  std::uint64_t full_repaints_ = 0;
};

}  // namespace pc::terminal
