/*
 * Measures and draws lines of text in two ways: font 0 by enlarging the dots of an 8x8 bitmap, the
 * other fonts by joining the points of stroke glyphs with lines. MetricsOf, TextWidth and DrawText
 * first clamp the style, and the helpers index their tables relying on that. Measuring and drawing
 * round each glyph's advance alike, so TextWidth equals what DrawText returns. Strokes take the
 * graphics' current colour and line pattern, which DrawText sets and then puts back.
 */
#include "pc/rip/text.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "pc/raster/vga_font.h"
#include "pc/rip/stroke_fonts.h"

namespace pc::rip {
namespace {

struct BaseDrop {
  int base, drop;
};

// Each font's scan lines from the top of its cell to the baseline and to the lowest dot, at
// sizes 1-10, as RIPscrip's protocol document tabulates them.
constexpr std::array<std::array<BaseDrop, 10>, 11> kMetrics = {{
    {{{6, 7},
      {13, 15},
      {20, 23},
      {27, 31},
      {34, 39},
      {41, 47},
      {48, 55},
      {55, 63},
      {62, 71},
      {69, 79}}},
    {{{18, 22},
      {20, 24},
      {23, 28},
      {31, 38},
      {41, 50},
      {51, 62},
      {62, 76},
      {77, 94},
      {93, 114},
      {124, 152}}},
    {{{5, 6}, {6, 7}, {6, 7}, {9, 11}, {12, 14}, {15, 18}, {13, 22}, {22, 27}, {27, 33}, {36, 44}}},
    {{{19, 23},
      {21, 25},
      {24, 29},
      {32, 39},
      {42, 51},
      {53, 64},
      {64, 78},
      {80, 97},
      {96, 117},
      {158, 186}}},
    {{{19, 23},
      {21, 25},
      {24, 29},
      {32, 39},
      {42, 51},
      {53, 64},
      {64, 78},
      {80, 97},
      {96, 117},
      {128, 156}}},
    {{{22, 29},
      {24, 32},
      {27, 36},
      {37, 49},
      {49, 65},
      {61, 80},
      {74, 98},
      {92, 122},
      {111, 147},
      {147, 195}}},
    {{{21, 25},
      {23, 27},
      {26, 31},
      {35, 42},
      {46, 56},
      {58, 69},
      {70, 84},
      {87, 104},
      {105, 126},
      {140, 168}}},
    {{{17, 21},
      {19, 23},
      {22, 27},
      {30, 37},
      {40, 49},
      {50, 61},
      {61, 75},
      {77, 93},
      {92, 113},
      {123, 151}}},
    {{{20, 24},
      {22, 26},
      {25, 30},
      {34, 41},
      {45, 54},
      {57, 68},
      {69, 83},
      {86, 103},
      {104, 125},
      {139, 167}}},
    {{{32, 38},
      {35, 41},
      {40, 47},
      {54, 64},
      {72, 85},
      {96, 106},
      {109, 129},
      {136, 161},
      {164, 194},
      {219, 259}}},
    {{{35, 39},
      {39, 43},
      {44, 49},
      {59, 66},
      {79, 88},
      {99, 110},
      {119, 133},
      {149, 166},
      {179, 200},
      {239, 267}}},
}};

// The stroke fonts' sizes as multiples of size 4, their natural one.
constexpr std::array<double, 10> kSizeFactor = {3.0 / 5, 2.0 / 3, 3.0 / 4, 1, 4.0 / 3,
                                                5.0 / 3, 2,       5.0 / 2, 3, 4};
// A face's capital height at size 4 against the Hershey faces' 21 units.
constexpr std::array<double, 11> kFaceFactor = {0, 1, 6.0 / 21, 1, 1, 1, 1, 1, 1, 2, 40.0 / 21};
// The Hershey faces put the baseline at 9 units below their origin.
constexpr int kHersheyBaseline = 9;

// Font 11 becomes 10 and size 0 becomes 1, so the table lookups by font and by size less one stay
// in range.
FontStyle Clamped(FontStyle style) {
  style.font = std::clamp(style.font, 0, 10);
  style.size = std::clamp(style.size, 1, 10);
  return style;
}

// Takes fonts 1-10 only: font 0 has no stroke glyphs, and font - 1 would wrap round.
std::string_view GlyphOf(int font, unsigned char c) {
  if (c < 32 || c > 126) c = '?';
  return kStrokeGlyphs[static_cast<std::size_t>(font - 1)][c - 32];
}

// At size 10, font 2 scales by 4 * 6 / 21, so a capital 21 units tall comes to 24 pixels.
double ScaleOf(const FontStyle& s) {
  return kSizeFactor[static_cast<std::size_t>(s.size - 1)] *
         kFaceFactor[static_cast<std::size_t>(s.font)];
}

// Rounds per glyph, not per line: bounds 'G' and 'Y' lie 18 units apart, which font 1 at size 5
// makes 24 pixels.
int StrokeAdvance(const FontStyle& s, unsigned char c) {
  const std::string_view g = GlyphOf(s.font, c);
  if (g.size() < 2) return 0;
  return static_cast<int>(std::lround((g[1] - g[0]) * ScaleOf(s)));
}

// Places a point of the glyph drawn at pen position `pen` along the text.
Point Place(const FontStyle& s, int x, int y, int pen, double gx, double gy) {
  // gy counts from the baseline, negative upwards, and base makes it count from the cell's top: in
  // font 1 at size 4, -21 with base 31 lands 10 lines down.
  const int base =
      kMetrics[static_cast<std::size_t>(s.font)][static_cast<std::size_t>(s.size - 1)].base;
  const int along = pen + static_cast<int>(std::lround(gx));
  const int down = base + static_cast<int>(std::lround(gy));
  if (!s.vertical) return {x + along, y + down};
  // Vertical text swaps the axes: progress along the line goes up the screen, and depth below the
  // cell's top goes right.
  return {x + down, y - along};
}

int DrawStroked(Graphics& g, const FontStyle& s, int x, int y, std::string_view text) {
  const double scale = ScaleOf(s);
  int pen = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const std::string_view glyph = GlyphOf(s.font, c);
    // StrokeAdvance gives 0 for such a glyph too, so skipping it keeps the total equal to
    // TextWidth.
    if (glyph.size() < 2) continue;
    const double left = glyph[0] - 'R';
    bool down = false;
    Point last{};
    for (std::size_t i = 2; i + 1 < glyph.size(); i += 2) {
      // The lift has to be caught before decoding, or its space would read as a coordinate of -50.
      // The next point then only starts a stroke.
      if (glyph[i] == ' ' && glyph[i + 1] == 'R') {
        down = false;
        continue;
      }
      const double gx = (glyph[i] - 'R' - left) * scale;
      const double gy = (glyph[i + 1] - 'R' - kHersheyBaseline) * scale;
      const Point p = Place(s, x, y, pen, gx, gy);
      if (down) g.Line(last.x, last.y, p.x, p.y);
      last = p;
      down = true;
    }
    pen += StrokeAdvance(s, c);
  }
  return pen;
}

int DrawBitmap(Graphics& g, const FontStyle& s, int x, int y, int colour, std::string_view text) {
  const raster::FontView font = raster::VgaFont8x8();
  const int cell = 8 * s.size;
  const Box& v = g.viewport();
  // Box corners are inclusive, hence the 1; x and y already count from the viewport's corner, so
  // only its size matters.
  const int width = v.x1 - v.x0 + 1;
  const int height = v.y1 - v.y0 + 1;
  int pen = 0;
  for (const char ch : text) {
    // A character that does not fit the viewport whole is left out, as the BIOS font's
    // driver clips.
    const int cx = s.vertical ? x : x + pen;
    // y is the bottom row of the first cell: at size 2 and y 100 it covers rows 85 to 100, and the
    // next begins at 69.
    const int cy = s.vertical ? y - pen - cell + 1 : y;
    const bool fits = cx >= 0 && cy >= 0 && cx + cell <= width && cy + cell <= height;
    if (fits) {
      const std::uint8_t* rows = font.Glyph(static_cast<std::uint8_t>(ch));
      for (int gy = 0; gy < 8; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
          if (!(rows[gy] & (0x80 >> gx))) continue;
          for (int dy = 0; dy < s.size; ++dy) {
            for (int dx = 0; dx < s.size; ++dx) {
              // Vertical text turns each glyph a quarter left.
              const int px = s.vertical ? cx + gy * s.size + dy : cx + gx * s.size + dx;
              // A glyph's top left dot goes to the bottom left of its cell and its top right dot
              // to the top left.
              const int py = s.vertical ? cy + (7 - gx) * s.size + dx : cy + gy * s.size + dy;
              g.PutPixel(px, py, colour, true);
            }
          }
        }
      }
    }
    // A character left out still takes its room, so the ones after it keep their places.
    pen += cell;
  }
  return pen;
}

}  // namespace

FontMetrics MetricsOf(const FontStyle& style) {
  const FontStyle s = Clamped(style);
  const BaseDrop m =
      kMetrics[static_cast<std::size_t>(s.font)][static_cast<std::size_t>(s.size - 1)];
  return {m.base, m.drop, s.font == 0 ? 8 * s.size : m.drop + 1};
}

int TextWidth(const FontStyle& style, std::string_view text) {
  const FontStyle s = Clamped(style);
  if (s.font == 0) return static_cast<int>(text.size()) * 8 * s.size;
  int width = 0;
  for (const char c : text) width += StrokeAdvance(s, static_cast<unsigned char>(c));
  return width;
}

int DrawText(Graphics& graphics, const FontStyle& style, int x, int y, int colour,
             std::string_view text) {
  const FontStyle s = Clamped(style);
  if (s.font == 0) return DrawBitmap(graphics, s, x, y, colour, text);
  // Strokes are thin and solid whatever the line style.
  const int saved = graphics.colour();
  const std::uint16_t pattern = graphics.line_pattern();
  const int thickness = graphics.thickness();
  graphics.SetColour(colour);
  graphics.SetLinePattern(0xFFFF, 1);
  const int advance = DrawStroked(graphics, s, x, y, text);
  graphics.SetLinePattern(pattern, thickness);
  graphics.SetColour(saved);
  return advance;
}

}  // namespace pc::rip
