#include "pc/raster/raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "pc/raster/vga_font.h"

namespace pc::raster {
namespace {

constexpr int kScreenLines = 400;

struct Scene {
  FontView font;
  const Video* video;
  int page;
  int cols, rows;
  int first_row, end_row;  // the rows drawn
  std::array<std::uint32_t, 16> colours;
  bool blink;                  // bit 7 blinks; else it is the fourth background bit
  bool chars_on;               // the blink phase
  int cursor_row, cursor_col;  // -1 when no cursor is drawn
  CursorLines cursor_lines;
};

// A glyph line's eight dots as eight bytes, each all ones where its dot is lit: a picture's
// palette indices take a whole line of a cell at once.
constexpr std::array<std::uint64_t, 256> kDotBytes = [] {
  std::array<std::uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < 8; ++x) {
      const int byte = std::endian::native == std::endian::little ? x : 7 - x;
      if ((bits >> (7 - x)) & 1) masks[bits] |= std::uint64_t{0xFF} << (8 * byte);
    }
  }
  return masks;
}();

// One scan line of one cell: eight glyph dots and, with kNinth, the ninth; each kScale wide.
template <int kScale, bool kNinth, typename Pixel>
Pixel* DrawLine(Pixel* out, std::uint8_t bits, bool ninth_lit, Pixel fg, Pixel bg) {
  const Pixel diff = fg ^ bg;
  if constexpr (kScale == 1 && sizeof(Pixel) == 1) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101;
    const std::uint64_t eight = bg * kEveryByte ^ (diff * kEveryByte & kDotBytes[bits]);
    std::memcpy(out, &eight, 8);
    out += 8;
    if constexpr (kNinth) *out++ = ninth_lit ? fg : bg;
    return out;
  }
  for (int x = 0; x < 8; ++x) {
    const auto px = static_cast<Pixel>(bg ^ (diff & (0u - ((bits >> (7 - x)) & 1u))));
    for (int k = 0; k < kScale; ++k) *out++ = px;
  }
  if constexpr (kNinth) {
    const Pixel px = ninth_lit ? fg : bg;
    for (int k = 0; k < kScale; ++k) *out++ = px;
  }
  return out;
}

// One text row's `cells`, line by line, so that the pixels are written in order; `colours`
// gives each of the 16 attribute colours its pixel value. The cursor is drawn on the lines
// [cursor_first, cursor_last] of column `cursor_col` (none when -1).
template <int kScale, bool kNinth, typename Pixel>
Pixel* DrawRow(const std::uint8_t* cells, int cols, FontView font, bool blink, bool chars_on,
               const std::array<Pixel, 16>& colours, int cursor_col, CursorLines cursor_lines,
               Pixel* out) {
  for (int line = 0; line < font.height; ++line) {
    const int cursor_at = line >= cursor_lines.first && line <= cursor_lines.last ? cursor_col : -1;
    for (int col = 0; col < cols; ++col) {
      const std::uint8_t code = cells[col * 2];
      const std::uint8_t attr = cells[col * 2 + 1];
      const Pixel fg = colours[attr & 15];
      const Pixel bg = colours[blink ? (attr >> 4) & 7 : attr >> 4];
      std::uint8_t bits = font.Glyph(code)[line];
      if (blink && (attr & 0x80) && !chars_on) bits = 0;
      bool ninth_lit = RepeatsEighthDot(code) && (bits & 1);
      // The cursor fills its lines in the cell's foreground, the ninth dot too.
      if (col == cursor_at) {
        bits = 0xFF;
        ninth_lit = true;
      }
      out = DrawLine<kScale, kNinth>(out, bits, ninth_lit, fg, bg);
    }
  }
  return out;
}

template <int kScale, bool kNinth>
std::uint32_t* DrawText(const Scene& s, std::uint32_t* out) {
  for (int row = s.first_row; row < s.end_row; ++row) {
    const std::uint8_t* cells = s.video->Cell(s.page, row, 0);  // a row's cells lie together
    out = DrawRow<kScale, kNinth>(cells, s.cols, s.font, s.blink, s.chars_on, s.colours,
                                  row == s.cursor_row ? s.cursor_col : -1, s.cursor_lines, out);
  }
  return out;
}

FontView FontFor(const Video& video, const Options& options) {
  // The 8x8 font has no alternate shapes for 9-dot cells.
  if (video.mode() & kModeFont8x8) return VgaFont8x8();
  return options.cell_dots != 8 ? VgaFont9x16() : VgaFont8x16();
}

// A graphics mode's frame: 320x200 double-scanned and each pixel two dots wide, as the VGA
// shows mode 13h in its 640x400; the others one dot a pixel.
void DrawGraphics(const Video& video, std::uint32_t* out) {
  std::array<std::uint32_t, 256> colours;
  const Palette& palette = video.palette();
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | (video.graphics_256() ? palette.DacRgb24(i) : palette.Rgb24(i));
  const int w = video.graphics_width();
  const int h = video.graphics_height();
  const std::uint8_t* src = video.GraphicsPixels();
  const bool doubled = video.mode() == kMode320x200x256;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* line = src + static_cast<std::size_t>(y) * w;
    std::uint32_t* first = out;
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = colours[line[x]];
      *out++ = px;
      if (doubled) *out++ = px;
    }
    if (doubled) out = std::copy(first, out, out);
  }
}

}  // namespace

Phase PhaseAt(std::uint64_t us) {
  const std::uint64_t frame = us * kFramesPerSecond / 1'000'000;
  return Phase{(frame / kCharBlinkFrames) % 2 == 0, (frame / kCursorBlinkFrames) % 2 == 0};
}

FrameSize SizeOf(const Video& video, const Options& options) {
  if (video.graphics()) {
    const int scale = video.mode() == kMode320x200x256 ? 2 : 1;
    return FrameSize{video.graphics_width() * scale, video.graphics_height() * scale};
  }
  const int dots = options.cell_dots == 8 ? 8 : 9;
  const int scale = video.cols() < 80 ? 2 : 1;
  return FrameSize{video.cols() * dots * scale, kScreenLines};
}

CursorLines CursorLinesFor(CursorShape shape, int font_height) {
  if (!shape.visible()) return {};
  int first = shape.start & 0x1F;
  int last = shape.end & 0x1F;
  if (first > last) return {};  // the VGA draws no cursor then, at any font height
  if (font_height > 8 && first <= 7 && last <= 7) {
    // Chosen so that the 8-line underline 6-7 becomes lines 13-14, the VGA's own.
    const int scaled_last = last * font_height / 8;
    first = first == 0 ? 0 : std::min(first * font_height / 8 + 1, scaled_last);
    last = scaled_last;
  }
  last = std::min(last, font_height - 1);
  if (first > last) return {};  // starts below the cell
  return {first, last};
}

void RenderRows(const Video& video, Phase phase, const Options& options, int first_row,
                int row_count, std::uint32_t* pixels) {
  if (video.graphics()) {
    DrawGraphics(video, pixels);  // a picture is drawn whole, whichever rows were asked for
    return;
  }
  Scene s;
  const bool ninth = options.cell_dots != 8;
  s.font = FontFor(video, options);
  s.video = &video;
  s.page = video.active_page();
  s.cols = video.cols();
  // Rows that would not fit the screen's 400 lines are not shown (none in these modes).
  s.rows = std::min(video.rows(), kScreenLines / s.font.height);
  s.first_row = std::clamp(first_row, 0, s.rows);
  s.end_row = std::clamp(first_row + row_count, s.first_row, s.rows);
  for (int i = 0; i < 16; ++i) s.colours[i] = 0xFF000000u | video.palette().Rgb24(i);
  s.blink = video.blink_enabled() && !options.bright_backgrounds;
  s.chars_on = phase.chars_on;
  s.cursor_lines = CursorLinesFor(video.cursor_shape(), s.font.height);
  const CursorPos cursor = video.cursor(video.active_page());
  const bool cursor_drawn = options.cursor && phase.cursor_on &&
                            s.cursor_lines.first <= s.cursor_lines.last && cursor.col >= 0 &&
                            cursor.col < s.cols;
  s.cursor_row = cursor_drawn ? cursor.row : -1;
  s.cursor_col = cursor_drawn ? cursor.col : -1;

  const FrameSize size = SizeOf(video, options);
  std::uint32_t* const start =
      pixels + static_cast<std::size_t>(s.first_row) * s.font.height * size.width;
  std::uint32_t* end;
  if (video.cols() < 80) {
    end = ninth ? DrawText<2, true>(s, start) : DrawText<2, false>(s, start);
  } else {
    end = ninth ? DrawText<1, true>(s, start) : DrawText<1, false>(s, start);
  }
  // The lines below the last text row, when the last row was drawn.
  if (s.end_row == s.rows) std::fill(end, pixels + size.pixels(), 0xFF000000u);
}

void RenderFrame(const Video& video, Phase phase, const Options& options, std::uint32_t* pixels) {
  RenderRows(video, phase, options, 0, video.rows(), pixels);
}

void RenderFrame(const Video& video, Phase phase, const Options& options,
                 std::vector<std::uint32_t>& pixels) {
  pixels.resize(SizeOf(video, options).pixels());
  RenderFrame(video, phase, options, pixels.data());
}

TextRows TextRowsOf(const Video& video, const Options& options) {
  TextRows t;
  t.font = FontFor(video, options);
  t.cols = video.cols();
  t.dots = options.cell_dots == 8 ? 8 : 9;
  t.scale = video.cols() < 80 ? 2 : 1;
  t.blink = video.blink_enabled() && !options.bright_backgrounds;
  for (int i = 0; i < 16; ++i) t.colours[i] = video.palette().Rgb24(i);
  return t;
}

void DrawRowIndices(const TextRows& t, const std::uint8_t* cells, Phase phase, std::uint8_t* out) {
  static constexpr std::array<std::uint8_t, 16> kIndices = {0, 1, 2,  3,  4,  5,  6,  7,
                                                            8, 9, 10, 11, 12, 13, 14, 15};
  const bool ninth = t.dots == 9;
  if (t.scale == 2) {
    if (ninth)
      DrawRow<2, true>(cells, t.cols, t.font, t.blink, phase.chars_on, kIndices, -1, {}, out);
    else
      DrawRow<2, false>(cells, t.cols, t.font, t.blink, phase.chars_on, kIndices, -1, {}, out);
  } else if (ninth) {
    DrawRow<1, true>(cells, t.cols, t.font, t.blink, phase.chars_on, kIndices, -1, {}, out);
  } else {
    DrawRow<1, false>(cells, t.cols, t.font, t.blink, phase.chars_on, kIndices, -1, {}, out);
  }
}

Rect TakeChanged(const std::uint32_t* now, std::uint32_t* shown, FrameSize size, int first_row,
                 int end_row, int rows, bool whole) {
  const int line_first = first_row * size.height / rows;
  const int line_end = end_row == rows ? size.height : end_row * size.height / rows;
  const auto width = static_cast<std::size_t>(size.width);
  Rect r{size.width, size.height, 0, 0};
  for (int y = line_first; y < line_end; ++y) {
    const std::uint32_t* now_row = now + static_cast<std::size_t>(y) * width;
    std::uint32_t* was_row = shown + static_cast<std::size_t>(y) * width;
    if (whole) {
      r.x0 = 0;
      r.x1 = size.width;
    } else {
      if (std::memcmp(now_row, was_row, width * 4) == 0) continue;
      int x = 0;
      while (now_row[x] == was_row[x]) ++x;
      int x_end = size.width;
      while (now_row[x_end - 1] == was_row[x_end - 1]) --x_end;
      r.x0 = std::min(r.x0, x);
      r.x1 = std::max(r.x1, x_end);
    }
    r.y0 = std::min(r.y0, y);
    r.y1 = y + 1;
    std::memcpy(was_row, now_row, width * 4);
  }
  return r;
}

}  // namespace pc::raster
