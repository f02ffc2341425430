/*
 * Turns the displayed page into coloured lines in two passes: the cells are first flattened into
 * one array of glyph and attribute, widened when asked, and the array is then trimmed and written
 * out with SGR sequences. Trimming therefore counts terminal columns, not machine cells.
 */
#include "pc/start/screen_text.h"

#include <array>
#include <cstdint>
#include <vector>

#include "pc/cp437.h"

namespace pc::start {

std::string ScreenText(const Video& video, const TextForm& form) {
  std::array<std::uint32_t, 16> colours{};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t rgb = video.palette().Rgb24(i);
    colours[i] = form.depth == terminal::ColourDepth::kTrueColour ? rgb : terminal::Nearest16(rgb);
  }
  const bool blink = video.blink_enabled();
  // With blinking on, attribute bit 7 means blink and leaves eight backgrounds: 0x9E is colour 14
  // blinking on 1. With it off the same byte is colour 14 on 9.
  const int bg_mask = blink ? 0x07 : 0x0F;

  struct Shown {
    char32_t glyph;
    std::uint8_t attr;
  };
  const bool wide = form.wide && video.cols() < 80;
  const int cols = video.cols() * (wide ? 2 : 1);
  std::vector<Shown> cells;
  cells.reserve(static_cast<std::size_t>(cols) * video.rows());
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      const std::uint8_t* cell = video.Cell(video.active_page(), row, col);
      const char32_t glyph = Cp437ToUnicode(cell[0]);
      if (wide) {
        const terminal::WideGlyph w = terminal::WidenGlyph(glyph);
        cells.push_back({w.left, cell[1]});
        cells.push_back({w.right, cell[1]});
      } else {
        cells.push_back({glyph, cell[1]});
      }
    }
  }
  auto at = [&](int row, int col) { return cells[static_cast<std::size_t>(row) * cols + col]; };
  // Judged by the colour looked up, not the attribute's number, so a background the palette turns
  // black is blank too.
  auto blank = [&](const Shown& c) {
    return form.trimmed && (c.glyph == U' ' || c.glyph == 0xA0) &&
           colours[(c.attr >> 4) & bg_mask] == 0;
  };
  auto row_blank = [&](int row) {
    for (int col = 0; col < cols; ++col)
      if (!blank(at(row, col))) return false;
    return true;
  };
  int rows = video.rows();
  while (rows > 0 && form.trimmed && row_blank(rows - 1)) --rows;

  std::string out;
  for (int row = 0; row < rows; ++row) {
    int end = cols;
    while (end > 0 && blank(at(row, end - 1))) --end;
    // No attribute equals -1, so each line sets its colours afresh after the reset that ended the
    // line before.
    int pen = -1;
    for (int col = 0; col < end; ++col) {
      const Shown c = at(row, col);
      if (c.attr != pen) {
        // The leading 0 clears a blink left by the previous attribute.
        out += "\x1b[0;";
        terminal::AppendSgrColour(colours[c.attr & 0x0F], false, form.depth, out);
        out += ';';
        terminal::AppendSgrColour(colours[(c.attr >> 4) & bg_mask], true, form.depth, out);
        if (blink && (c.attr & 0x80)) out += ";5";
        out += 'm';
        pen = c.attr;
      }
      AppendUtf8(out, c.glyph);
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace pc::start
