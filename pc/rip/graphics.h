// An EGA 640x350 page of 16 colours with the drawing rules of Borland's graphics library, the
// one RIPscrip scenes were painted and shown with: a viewport that offsets and clips, copy and
// XOR writing, line patterns and thickness, 8x8 fill patterns aligned to the screen, arcs that
// keep circles round on the EGA's tall pixels, even-odd polygon fills and a border flood fill.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::rip {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 350;

// EGA colour numbers 0-63 (rgbRGB) the 16 colours show after a reset.
inline constexpr std::array<std::uint8_t, 16> kDefaultPalette = {0,  1,  2,  3,  4,  5,  20, 7,
                                                                 56, 57, 58, 59, 60, 61, 62, 63};

// An EGA colour number as 0xRRGGBB.
std::uint32_t EgaRgb(int ega_colour);

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Colour indexes 0-15, one byte a pixel, rows top first; the palette maps them to EGA colours.
struct Page {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kWidth * kHeight, 0);
  std::array<std::uint8_t, 16> palette = kDefaultPalette;
  std::uint8_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * kWidth + x]; }
};

enum class WriteMode : std::uint8_t { kCopy, kXor, kOr, kAnd, kNot };

// A rectangle in screen coordinates, both corners inclusive.
struct Box {
  int x0 = 0, y0 = 0, x1 = kWidth - 1, y1 = kHeight - 1;
  bool empty() const { return x1 < x0 || y1 < y0; }
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// A saved rectangle of pixels, as a clipboard or an icon holds it.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

class Graphics {
 public:
  explicit Graphics(Page& page) : page_(page) {}

  // Drawing state. Coordinates of the drawing calls are relative to the viewport's corner.
  void SetViewport(Box box);
  const Box& viewport() const { return viewport_; }
  void SetColour(int colour) { colour_ = colour & 15; }
  int colour() const { return colour_; }
  void SetWriteMode(WriteMode mode) { mode_ = mode; }
  // Styles 0-3 are solid, dotted, centre and dashed; 4 takes `pattern`, its top bit first.
  // Thickness is 1 or 3 pixels.
  void SetLineStyle(int style, std::uint16_t pattern, int thickness);
  std::uint16_t line_pattern() const { return line_pattern_; }
  int thickness() const { return thickness_; }
  void SetLinePattern(std::uint16_t pattern, int thickness) {
    line_pattern_ = pattern;
    thickness_ = thickness >= 3 ? 3 : 1;
  }
  // The twelve predefined patterns; 0 fills with the background colour.
  void SetFillStyle(int pattern, int colour);
  void SetFillPattern(std::span<const std::uint8_t, 8> rows, int colour);
  struct FillState {
    std::array<std::uint8_t, 8> rows;
    int colour;
  };
  FillState fill_state() const { return {fill_rows_, fill_colour_}; }
  void SetFillState(const FillState& state) {
    fill_rows_ = state.rows;
    fill_colour_ = state.colour;
  }

  // A pixel in `colour`, plain or in the write mode; outside the viewport nothing happens.
  void PutPixel(int x, int y, int colour, bool use_mode = false);
  int GetPixel(int x, int y) const;  // -1 outside the viewport

  void Line(int x0, int y0, int x1, int y1);
  void Rectangle(int x0, int y0, int x1, int y1);
  void Bar(int x0, int y0, int x1, int y1);  // fill pattern, no border
  void Polyline(std::span<const Point> points, bool closed);
  void FillPolygon(std::span<const Point> points);  // even-odd interior, then the outline

  // Angles in degrees counter-clockwise from 3 o'clock; `end` below `start` goes round.
  // Circles and circular arcs take the EGA's aspect; the others draw what they are given.
  void Arc(int x, int y, int start, int end, int radius);
  void EllipseArc(int x, int y, int start, int end, int rx, int ry);
  void FillEllipse(int x, int y, int rx, int ry);
  void PieSlice(int x, int y, int start, int end, int radius);
  void EllipseSlice(int x, int y, int start, int end, int rx, int ry);
  void Bezier(const std::array<Point, 4>& control, int segments);

  // Fills outward from (x, y) through every pixel that is not `border`, up to the viewport.
  void FloodFill(int x, int y, int border);

  void ClearViewport();                  // to colour 0
  void ClearBox(const Box& screen_box);  // screen coordinates, to colour 0

  // Screen-coordinate image transfers (the clipboard's and the icons').
  Image GetImage(const Box& screen_box) const;
  void PutImage(int x, int y, const Image& image, WriteMode mode);
  // Copies screen lines [box.y0, box.y1] so that they start at `dest_y`.
  void CopyLines(const Box& box, int dest_y);

  // How many pixels have been written or looked at: a bound a caller can stop a scene at.
  std::uint64_t work() const { return work_; }

  Page& page() { return page_; }

 private:
  bool FillBit(int sx, int sy) const;
  void FillSpan(int y, int x0, int x1);  // screen coordinates, already clipped
  void Plot(int sx, int sy, int colour, WriteMode mode);
  void ThinLine(int x0, int y0, int x1, int y1);
  void ArcPoints(int x, int y, int start, int end, int rx, int ry, std::vector<Point>& out) const;
  void DrawPoints(std::span<const Point> points);
  void FillSector(int x, int y, int start, int end, int rx, int ry, bool whole);

  Page& page_;
  Box viewport_{};
  int colour_ = 15;
  WriteMode mode_ = WriteMode::kCopy;
  std::uint16_t line_pattern_ = 0xFFFF;
  int thickness_ = 1;
  std::array<std::uint8_t, 8> fill_rows_{};
  int fill_colour_ = 15;
  std::uint64_t work_ = 0;
};

}  // namespace pc::rip
