// The displayed page as the VGA draws it, into 32-bit pixels: 9-dot cells (8 on request), the
// 8x16 font at 25 rows and the 8x8 font at 50, dots doubled across in 40 columns, colours
// through the palette registers and the DAC, blinking characters and cursor.
// Knows no window library; a window or a picture file takes the pixels as they are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/raster/vga_font.h"
#include "pc/video.h"

namespace pc::raster {

// The VGA's text timing: 70 frames a second; the cursor toggles every 8 frames, blinking
// characters every 16 (about 2.2 times a second).
inline constexpr std::uint64_t kFramesPerSecond = 70;
inline constexpr std::uint64_t kCursorBlinkFrames = 8;
inline constexpr std::uint64_t kCharBlinkFrames = 16;

struct Phase {
  bool chars_on = true;   // blinking characters show their foreground
  bool cursor_on = true;  // the cursor is drawn
  bool operator==(const Phase&) const = default;
};

// The phase at `us` microseconds of the machine's clock.
Phase PhaseAt(std::uint64_t us);

struct Options {
  int cell_dots = 9;                // 9 as the VGA draws text, or 8
  bool bright_backgrounds = false;  // bit 7 as bright background even while blinking is on
  bool cursor = true;
};

struct FrameSize {
  int width = 0;
  int height = 0;
  std::size_t pixels() const { return static_cast<std::size_t>(width) * height; }
};

// 720x400 in every text mode with 9-dot cells, 640x400 with 8. In graphics modes: 640x400 for
// 320x200 (each pixel two dots wide and two lines high, as the VGA scans it), else one dot a
// pixel (640x350, 640x480).
FrameSize SizeOf(const Video& video, const Options& options = {});

// Draws the displayed page into `pixels`: SizeOf(video, options).pixels() values of 0xFFRRGGBB
// (SDL_PIXELFORMAT_ARGB8888), rows top first, no padding.
void RenderFrame(const Video& video, Phase phase, const Options& options, std::uint32_t* pixels);

// Draws only text rows [first_row, first_row + row_count) into `pixels`, a whole frame's
// buffer as RenderFrame fills it; the other rows' pixels are left as they are. For a window
// that redraws what changed. A graphics mode's frame is drawn whole.
void RenderRows(const Video& video, Phase phase, const Options& options, int first_row,
                int row_count, std::uint32_t* pixels);

// The same into a vector sized to fit.
void RenderFrame(const Video& video, Phase phase, const Options& options,
                 std::vector<std::uint32_t>& pixels);

// Text rows drawn as palette indices, for pictures: one byte a dot, the attribute's colour
// number 0-15, no cursor. How the rows of a screen look, as RenderFrame draws them:
struct TextRows {
  FontView font{};
  int cols = 80;
  int dots = 9;   // a cell's dots across
  int scale = 1;  // pixels a dot across
  bool blink = true;
  std::array<std::uint32_t, 16> colours{};  // each index's colour, 0xRRGGBB
  int width() const { return cols * dots * scale; }
};
TextRows TextRowsOf(const Video& video, const Options& options);
// Draws one row of `cells` (t.cols character and attribute pairs) into `out`: t.font.height
// lines of t.width() indices.
void DrawRowIndices(const TextRows& t, const std::uint8_t* cells, Phase phase, std::uint8_t* out);

// The pixels of a new frame that differ from those shown: lines [y0, y1), columns [x0, x1).
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return y0 >= y1; }
};

// Of the picture lines that text rows [first_row, end_row) cover, where `now` differs from
// `shown` (both whole frames of `size`), which takes those lines from `now`. With `whole` every
// line counts, all of its width.
Rect TakeChanged(const std::uint32_t* now, std::uint32_t* shown, FrameSize size, int first_row,
                 int end_row, int rows, bool whole = false);

// The scan lines the cursor covers in a font `font_height` lines high, first and last; none
// (first > last) when the shape is hidden or empty. Shapes given for the 8-line cell, as
// programs set them, are scaled to taller fonts.
struct CursorLines {
  int first = 0;
  int last = -1;
};
CursorLines CursorLinesFor(CursorShape shape, int font_height);

}  // namespace pc::raster
