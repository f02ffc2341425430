/*
 * Draws lines, curves, fills and images into a page of one byte a pixel. Most calls take
 * coordinates relative to the viewport, add its origin and clip to it; ClearBox and CopyLines work
 * in page coordinates. Outlines pass through PutPixel to Plot and obey the line colour and write
 * mode, while fills overwrite the page with the fill pattern and ignore the mode. Filled shapes
 * with an outline draw it last, over the fill. The viewport and styles set earlier apply to every
 * later drawing call, and work_ adds up the pixels handled.
 */
#include "pc/rip/graphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::rip {
namespace {

constexpr std::array<std::uint16_t, 4> kLinePatterns = {0xFFFF, 0x3333, 0x1E3F, 0x1F1F};

constexpr std::array<std::array<std::uint8_t, 8>, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70},
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B},
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
}};

// The EGA's pixels are taller than wide: a circle's vertical radius in its horizontal one's
// pixels, as the graphics library's EGA driver reports it.
constexpr int kAspectX = 7750;
constexpr int kAspectY = 10000;

// Rounds to the nearest pixel: a radius of 100 gives (775000 + 5000) / 10000 = 78.
int AspectRadius(int radius) { return (radius * kAspectX + kAspectY / 2) / kAspectY; }

// Angles as the arcs take them: 0-360, an end below the start going once round.
void NormaliseAngles(int& start, int& end) {
  // The remainder of a negative number is negative, hence the second step: -90 becomes 270.
  start = ((start % 360) + 360) % 360;
  // An end of 360 is kept, or a full turn from 0 would shrink to nothing. From 270 to 45 becomes
  // 270 to 405, and normalising that again changes nothing.
  if (end != 360) end = ((end % 360) + 360) % 360;
  if (end < start) end += 360;
}

// Both ends count as inside. The angle is first moved into the turn that begins at `start`: for
// 270 to 405, 45 is tested as 405 and passes.
bool AngleIn(double degrees, int start, int end) {
  if (end - start >= 360) return true;
  double a = degrees;
  while (a < start) a += 360.0;
  while (a >= start + 360.0) a -= 360.0;
  return a <= end;
}

// y is subtracted because angles run anticlockwise while lines are numbered downwards: 90 degrees
// lies above the centre.
Point ArcEnd(int x, int y, int degrees, int rx, int ry) {
  const double a = degrees * std::numbers::pi / 180.0;
  return {x + static_cast<int>(std::lround(rx * std::cos(a))),
          y - static_cast<int>(std::lround(ry * std::sin(a)))};
}

}  // namespace

// Bits 0-2 add AAh to blue, green and red, bits 3-5 add 55h to the same three. Colour 20 has bits
// 2 and 4 set, which gives 0xAA5500.
std::uint32_t EgaRgb(int ega_colour) {
  const auto level = [ega_colour](int primary, int secondary) {
    return static_cast<std::uint32_t>(((ega_colour >> primary) & 1) * 0xAA +
                                      ((ega_colour >> secondary) & 1) * 0x55);
  };
  return level(2, 5) << 16 | level(1, 4) << 8 | level(0, 3);
}

// Clamping to the page is what lets the drawing code index pixels after a viewport test alone.
void Graphics::SetViewport(Box box) {
  box.x0 = std::clamp(box.x0, 0, kWidth - 1);
  box.x1 = std::clamp(box.x1, 0, kWidth - 1);
  box.y0 = std::clamp(box.y0, 0, kHeight - 1);
  box.y1 = std::clamp(box.y1, 0, kHeight - 1);
  viewport_ = box;
}

// Styles 0-3 come from the table and 4 takes the caller's pattern; any other number draws solid.
void Graphics::SetLineStyle(int style, std::uint16_t pattern, int thickness) {
  SetLinePattern(style >= 0 && style < 4 ? kLinePatterns[static_cast<std::size_t>(style)]
                                         : (style == 4 ? pattern : 0xFFFF),
                 thickness);
}

// A pattern number outside the table falls back to entry 1.
void Graphics::SetFillStyle(int pattern, int colour) {
  fill_rows_ = kFillPatterns[static_cast<std::size_t>(pattern >= 0 && pattern < 12 ? pattern : 1)];
  fill_colour_ = colour & 15;
}

void Graphics::SetFillPattern(std::span<const std::uint8_t, 8> rows, int colour) {
  std::copy(rows.begin(), rows.end(), fill_rows_.begin());
  fill_colour_ = colour & 15;
}

// Takes page coordinates and checks no bounds, so callers clip first.
void Graphics::Plot(int sx, int sy, int colour, WriteMode mode) {
  std::uint8_t& p = page_.pixels[static_cast<std::size_t>(sy) * kWidth + sx];
  switch (mode) {
    case WriteMode::kCopy: p = static_cast<std::uint8_t>(colour); break;
    case WriteMode::kXor: p = static_cast<std::uint8_t>((p ^ colour) & 15); break;
    case WriteMode::kOr: p = static_cast<std::uint8_t>((p | colour) & 15); break;
    case WriteMode::kAnd: p = static_cast<std::uint8_t>(p & colour); break;
    // The complement is of the new colour, not of the pixel there: 3 writes 12.
    case WriteMode::kNot: p = static_cast<std::uint8_t>(~colour & 15); break;
  }
  ++work_;
}

void Graphics::PutPixel(int x, int y, int colour, bool use_mode) {
  const int sx = x + viewport_.x0;
  const int sy = y + viewport_.y0;
  if (!viewport_.Contains(sx, sy)) return;
  Plot(sx, sy, colour & 15, use_mode ? mode_ : WriteMode::kCopy);
}

// Gives -1 outside the viewport, which no pixel's colour can be mistaken for.
int Graphics::GetPixel(int x, int y) const {
  const int sx = x + viewport_.x0;
  const int sy = y + viewport_.y0;
  if (!viewport_.Contains(sx, sy)) return -1;
  return page_.At(sx, sy);
}

// The pattern is anchored to the page, not to the shape, so fills that touch join without a seam.
// Bit 7 is leftmost: column 10 tests 0x80 >> 2.
bool Graphics::FillBit(int sx, int sy) const {
  return (fill_rows_[static_cast<std::size_t>(sy & 7)] & (0x80 >> (sx & 7))) != 0;
}

// Takes page coordinates already clipped, both ends included. x0 must not exceed x1, because the
// count is added as unsigned. Where the pattern has no dot the pixel becomes 0 instead of keeping
// its colour.
void Graphics::FillSpan(int y, int x0, int x1) {
  std::uint8_t* row = &page_.pixels[static_cast<std::size_t>(y) * kWidth];
  for (int x = x0; x <= x1; ++x)
    row[x] = FillBit(x, y) ? static_cast<std::uint8_t>(fill_colour_) : 0;
  work_ += static_cast<std::uint64_t>(x1 - x0 + 1);
}

void Graphics::ThinLine(int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int step_x = x0 < x1 ? 1 : -1;
  const int step_y = y0 < y1 ? 1 : -1;
  // A line far outside the viewport costs its clipped part, not its length.
  const Box& v = viewport_;
  if (std::max(x0, x1) + v.x0 < v.x0 - 1 || std::min(x0, x1) + v.x0 > v.x1 + 1 ||
      std::max(y0, y1) + v.y0 < v.y0 - 1 || std::min(y0, y1) + v.y0 > v.y1 + 1) {
    return;
  }
  // Bresenham's method for all directions, with dy held negative so that one error term serves
  // both axes. From (0,0) to (4,2) it starts at 2 and visits (1,1), (2,1), (3,2) and (4,2).
  int error = dx + dy;
  int bit = 0;
  const bool solid = line_pattern_ == 0xFFFF;
  for (;;) {
    if (solid || (line_pattern_ & (0x8000 >> (bit & 15)))) PutPixel(x0, y0, colour_, true);
    // Counts clipped pixels too, so the dashes stay in place whatever part of the line is visible.
    ++bit;
    // Tested after plotting, so both ends are drawn and a line of no length is one pixel.
    if (x0 == x1 && y0 == y1) break;
    // Taken once for both tests: a diagonal step needs both to pass on the same value.
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x0 += step_x;
    }
    if (e2 <= dx) {
      error += dx;
      y0 += step_y;
    }
  }
}

void Graphics::Line(int x0, int y0, int x1, int y1) {
  if (thickness_ == 1) {
    ThinLine(x0, y0, x1, y1);
    return;
  }
  // Any thickness but 1 is three lines side by side, shifted across the direction of travel. Each
  // starts the pattern afresh, so the dashes line up over the width.
  const bool flat = std::abs(x1 - x0) >= std::abs(y1 - y0);
  for (int d = -1; d <= 1; ++d) {
    if (flat) {
      ThinLine(x0, y0 + d, x1, y1 + d);
    } else {
      ThinLine(x0 + d, y0, x1 + d, y1);
    }
  }
}

// Four separate lines: the dash pattern starts again on every side, and each corner belongs to two
// of them.
void Graphics::Rectangle(int x0, int y0, int x1, int y1) {
  Line(x0, y0, x1, y0);
  Line(x1, y0, x1, y1);
  Line(x1, y1, x0, y1);
  Line(x0, y1, x0, y0);
}

void Graphics::Bar(int x0, int y0, int x1, int y1) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  const int sx0 = std::max(x0 + viewport_.x0, viewport_.x0);
  const int sx1 = std::min(x1 + viewport_.x0, viewport_.x1);
  const int sy0 = std::max(y0 + viewport_.y0, viewport_.y0);
  const int sy1 = std::min(y1 + viewport_.y0, viewport_.y1);
  // FillSpan needs a span that is not empty; an empty range of rows simply ends the loop.
  if (sx0 > sx1) return;
  for (int y = sy0; y <= sy1; ++y) FillSpan(y, sx0, sx1);
}

void Graphics::Polyline(std::span<const Point> points, bool closed) {
  for (std::size_t i = 1; i < points.size(); ++i) {
    Line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
  }
  if (closed && points.size() > 1) {
    Line(points.back().x, points.back().y, points.front().x, points.front().y);
  }
}

// Even-odd fill, line by line, then the outline. Areas that a self-crossing polygon covers twice
// stay unfilled.
void Graphics::FillPolygon(std::span<const Point> points) {
  if (points.size() < 2) return;
  int top = points[0].y;
  int bottom = points[0].y;
  for (const Point& p : points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  // Rows outside the viewport are never drawn: only the visible ones are scanned.
  const int row_first = std::max(top, 0);
  // Still relative to the viewport, so the limit is its height less one; the origin is added when
  // filling.
  const int row_last = std::min(bottom, viewport_.y1 - viewport_.y0);
  std::vector<double> crossings;
  for (int y = row_first; y <= row_last; ++y) {
    crossings.clear();
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Point& a = points[i];
      const Point& b = points[(i + 1) % points.size()];
      // A level edge has no single crossing, and would divide by zero below.
      if (a.y == b.y) continue;
      const int lo = std::min(a.y, b.y);
      const int hi = std::max(a.y, b.y);
      if (y < lo || y >= hi) continue;
      crossings.push_back(a.x + static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      // Rounding inwards keeps the fill between the edges: crossings at 2.5 and 6.5 fill 3 to 6.
      const int xa = static_cast<int>(std::ceil(crossings[i])) + viewport_.x0;
      const int xb = static_cast<int>(std::floor(crossings[i + 1])) + viewport_.x0;
      const int sx0 = std::max(xa, viewport_.x0);
      const int sx1 = std::min(xb, viewport_.x1);
      if (sx0 <= sx1) FillSpan(y + viewport_.y0, sx0, sx1);
    }
  }
  Polyline(points, true);
}

// Collects the outline pixels whose angle lies within normalised `start` and `end`. They come out
// mirrored point by point, not in order along the curve, so they suit plotting but not joining
// with lines.
void Graphics::ArcPoints(int x, int y, int start, int end, int rx, int ry,
                         std::vector<Point>& out) const {
  out.clear();
  if (rx < 0 || ry < 0) return;
  // The midpoint algorithm walks one quadrant; each point stands for four.
  std::vector<Point> quadrant;
  // With a radius of zero the ellipse is a straight line, listed directly.
  if (rx == 0 || ry == 0) {
    for (int i = 0; i <= rx; ++i) quadrant.push_back({i, 0});
    for (int j = 0; j <= ry; ++j) quadrant.push_back({0, j});
  } else {
    const double a2 = static_cast<double>(rx) * rx;
    const double b2 = static_cast<double>(ry) * ry;
    int px = 0;
    int py = ry;
    // The ellipse equation at the midpoint (1, ry - 0.5); below zero means inside, so the row is
    // kept. In this part the curve is flatter than 45 degrees and x advances each time.
    double d = b2 - a2 * ry + 0.25 * a2;
    while (b2 * px < a2 * py) {
      quadrant.push_back({px, py});
      if (d < 0) {
        d += b2 * (2 * px + 3);
      } else {
        d += b2 * (2 * px + 3) + a2 * (-2 * py + 2);
        --py;
      }
      ++px;
    }
    // In the steep part y steps each time instead, so the test is set up again for the midpoint
    // (px + 0.5, py - 1).
    d = b2 * (px + 0.5) * (px + 0.5) + a2 * (py - 1.0) * (py - 1.0) - a2 * b2;
    while (py >= 0) {
      quadrant.push_back({px, py});
      if (d > 0) {
        d += a2 * (-2 * py + 3);
      } else {
        d += b2 * (2 * px + 2) + a2 * (-2 * py + 3);
        ++px;
      }
      --py;
    }
  }
  for (const Point& q : quadrant) {
    const Point mirrored[4] = {{q.x, q.y}, {-q.x, q.y}, {-q.x, -q.y}, {q.x, -q.y}};
    for (int k = 0; k < 4; ++k) {
      const Point m = mirrored[k];
      // A mirror image on an axis falls on its own twin, and a second plot under kXor would undo
      // the first.
      if ((k == 1 || k == 2) && q.x == 0) continue;  // already there
      if ((k == 2 || k == 3) && q.y == 0) continue;
      // The angle the point lies at on the circle the ellipse was stretched from.
      const double deg = std::atan2(static_cast<double>(m.y) * (rx == 0 ? 1 : rx),
                                    static_cast<double>(m.x) * (ry == 0 ? 1 : ry)) *
                         180.0 / std::numbers::pi;
      // Scaling y by rx and x by ry undoes the stretch: (14,7) on a 20 by 10 ellipse counts as 45
      // degrees. atan2 gives the lower half as negative, hence the added turn.
      if (AngleIn(deg < 0 ? deg + 360.0 : deg, start, end)) out.push_back({x + m.x, y - m.y});
    }
  }
}

// Curves take the line colour, mode and thickness but not the dash pattern. A thick point is a
// plus of five pixels.
void Graphics::DrawPoints(std::span<const Point> points) {
  for (const Point& p : points) {
    if (thickness_ == 1) {
      PutPixel(p.x, p.y, colour_, true);
    } else {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx == 0 || dy == 0) PutPixel(p.x + dx, p.y + dy, colour_, true);
        }
      }
    }
  }
}

void Graphics::EllipseArc(int x, int y, int start, int end, int rx, int ry) {
  // Checked before normalising: equal angles draw nothing, while 0 to 360 is a full turn.
  if (start == end) return;
  NormaliseAngles(start, end);
  std::vector<Point> points;
  ArcPoints(x, y, start, end, rx, ry, points);
  DrawPoints(points);
}

void Graphics::Arc(int x, int y, int start, int end, int radius) {
  EllipseArc(x, y, start, end, radius, AspectRadius(radius));
}

// Fills without an outline. The angles must be normalised already; `whole` skips the angle test
// and fills entire spans.
void Graphics::FillSector(int x, int y, int start, int end, int rx, int ry, bool whole) {
  if (rx <= 0 || ry <= 0) return;
  for (int dy = -ry; dy <= ry; ++dy) {
    const int sy = y + dy + viewport_.y0;
    if (sy < viewport_.y0 || sy > viewport_.y1) continue;
    const double t = 1.0 - static_cast<double>(dy) * dy / (static_cast<double>(ry) * ry);
    // Half the ellipse's width on this line: with radii 20 and 10, five lines off centre gives 20
    // * sqrt(0.75), cut to 17.
    const int half = static_cast<int>(std::floor(rx * std::sqrt(std::max(0.0, t))));
    if (whole) {
      const int sx0 = std::max(x - half + viewport_.x0, viewport_.x0);
      const int sx1 = std::min(x + half + viewport_.x0, viewport_.x1);
      if (sx0 <= sx1) FillSpan(sy, sx0, sx1);
      continue;
    }
    for (int dx = -half; dx <= half; ++dx) {
      const int sx = x + dx + viewport_.x0;
      if (sx < viewport_.x0 || sx > viewport_.x1) continue;
      double deg = std::atan2(static_cast<double>(-dy) * rx, static_cast<double>(dx) * ry) * 180.0 /
                   std::numbers::pi;
      if (deg < 0) deg += 360.0;
      // The centre has no angle of its own; atan2 calls it 0, which would leave it out of most
      // slices.
      if ((dx == 0 && dy == 0) || AngleIn(deg, start, end)) {
        page_.pixels[static_cast<std::size_t>(sy) * kWidth + sx] =
            FillBit(sx, sy) ? static_cast<std::uint8_t>(fill_colour_) : 0;
        ++work_;
      }
    }
  }
}

void Graphics::FillEllipse(int x, int y, int rx, int ry) {
  FillSector(x, y, 0, 360, rx, ry, true);
  std::vector<Point> points;
  ArcPoints(x, y, 0, 360, rx, ry, points);
  DrawPoints(points);
}

void Graphics::EllipseSlice(int x, int y, int start, int end, int rx, int ry) {
  if (start == end) return;
  // Needed here because FillSector and the test for a full turn use the angles as they are.
  NormaliseAngles(start, end);
  FillSector(x, y, start, end, rx, ry, end - start >= 360);
  EllipseArc(x, y, start, end, rx, ry);
  // A full turn has no straight sides to draw.
  if (end - start < 360) {
    const Point a = ArcEnd(x, y, start, rx, ry);
    const Point b = ArcEnd(x, y, end, rx, ry);
    Line(x, y, a.x, a.y);
    Line(x, y, b.x, b.y);
  }
}

void Graphics::PieSlice(int x, int y, int start, int end, int radius) {
  EllipseSlice(x, y, start, end, radius, AspectRadius(radius));
}

// Joins points on the cubic curve with straight lines. At t = 0.5 the weights are 1/8, 3/8, 3/8
// and 1/8; at the last step t is exactly 1, so the curve ends on c[3].
void Graphics::Bezier(const std::array<Point, 4>& c, int segments) {
  if (segments <= 0) return;
  Point previous = c[0];
  for (int i = 1; i <= segments; ++i) {
    const double t = static_cast<double>(i) / segments;
    const double u = 1.0 - t;
    const double a = u * u * u, b = 3 * t * u * u, d = 3 * t * t * u, e = t * t * t;
    const Point next{
        static_cast<int>(std::lround(a * c[0].x + b * c[1].x + d * c[2].x + e * c[3].x)),
        static_cast<int>(std::lround(a * c[0].y + b * c[1].y + d * c[2].y + e * c[3].y))};
    Line(previous.x, previous.y, next.x, next.y);
    previous = next;
  }
}

// Spreads from the start over every colour but `border`, through pixels that touch by a side, not
// a corner.
void Graphics::FloodFill(int x, int y, int border) {
  const int sx = x + viewport_.x0;
  const int sy = y + viewport_.y0;
  if (!viewport_.Contains(sx, sy)) return;
  border &= 15;
  if (page_.At(sx, sy) == border) return;
  // Each pixel is taken once, so the work and the stack stay within the viewport's size.
  const Box v = viewport_;
  const int width = v.x1 - v.x0 + 1;
  // The page cannot tell what has been filled, since the pattern may write 0 or even the border
  // colour; this record does.
  std::vector<bool> visited(static_cast<std::size_t>(width) * (v.y1 - v.y0 + 1), false);
  const auto seen = [&](int px, int py) {
    return visited[static_cast<std::size_t>(py - v.y0) * width + (px - v.x0)];
  };
  const auto open = [&](int px, int py) { return !seen(px, py) && page_.At(px, py) != border; };
  std::vector<Point> stack{{sx, sy}};
  while (!stack.empty()) {
    const Point p = stack.back();
    stack.pop_back();
    // An earlier span may have covered this seed since it was pushed.
    if (!open(p.x, p.y)) continue;
    int left = p.x;
    int right = p.x;
    while (left > v.x0 && open(left - 1, p.y)) --left;
    while (right < v.x1 && open(right + 1, p.y)) ++right;
    for (int i = left; i <= right; ++i) {
      visited[static_cast<std::size_t>(p.y - v.y0) * width + (i - v.x0)] = true;
    }
    FillSpan(p.y, left, right);
    for (const int ny : {p.y - 1, p.y + 1}) {
      if (ny < v.y0 || ny > v.y1) continue;
      bool in_run = false;
      for (int i = left; i <= right; ++i) {
        const bool o = open(i, ny);
        // One seed for each open run is enough, because a popped seed widens both ways, even past
        // this span's ends.
        if (o && !in_run) stack.push_back({i, ny});
        in_run = o;
      }
      work_ += static_cast<std::uint64_t>(right - left + 1);
    }
  }
}

void Graphics::ClearBox(const Box& b) {
  const int x0 = std::max(b.x0, 0), x1 = std::min(b.x1, kWidth - 1);
  const int y0 = std::max(b.y0, 0), y1 = std::min(b.y1, kHeight - 1);
  for (int y = y0; y <= y1 && x0 <= x1; ++y) {
    std::fill_n(&page_.pixels[static_cast<std::size_t>(y) * kWidth + x0], x1 - x0 + 1, 0);
    work_ += static_cast<std::uint64_t>(x1 - x0 + 1);
  }
}

void Graphics::ClearViewport() { ClearBox(viewport_); }

// Clipped to the page, not to the viewport. A box over the right or bottom edge is cut short; one
// starting left of or above the page gives an empty image.
Image Graphics::GetImage(const Box& b) const {
  Image image;
  const int x0 = b.x0 + viewport_.x0, y0 = b.y0 + viewport_.y0;
  const int x1 = std::min(b.x1 + viewport_.x0, kWidth - 1);
  const int y1 = std::min(b.y1 + viewport_.y0, kHeight - 1);
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0) return image;
  image.width = x1 - x0 + 1;
  image.height = y1 - y0 + 1;
  image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) image.pixels.push_back(page_.At(x, y));
  }
  return image;
}

void Graphics::PutImage(int x, int y, const Image& image, WriteMode mode) {
  const int sx0 = x + viewport_.x0;
  const int sy0 = y + viewport_.y0;
  // An image that would cross the page's left or right side is not drawn at all; elsewhere the
  // viewport clips it pixel by pixel.
  if (image.width <= 0 || sx0 < 0 || sx0 + image.width > kWidth) return;
  for (int j = 0; j < image.height; ++j) {
    const int sy = sy0 + j;
    if (sy < viewport_.y0 || sy > viewport_.y1) continue;
    for (int i = 0; i < image.width; ++i) {
      const int sx = sx0 + i;
      if (sx > viewport_.x1 || sx < viewport_.x0) continue;
      Plot(sx, sy, image.pixels[static_cast<std::size_t>(j) * image.width + i], mode);
    }
  }
}

void Graphics::CopyLines(const Box& b, int dest_y) {
  // Columns widen to whole groups of eight: 10 to 20 copies 8 to 23.
  const int x0 = std::max(b.x0 & ~7, 0);
  const int x1 = std::min(b.x1 % 8 == 7 ? b.x1 : (b.x1 | 7), kWidth - 1);
  const int rows = b.y1 - b.y0 + 1;
  // Rows are not clipped: if the source or the destination leaves the page, nothing is copied.
  if (rows <= 0 || x1 < x0 || b.y0 < 0 || b.y1 >= kHeight || dest_y == b.y0 || dest_y < 0 ||
      dest_y + rows > kHeight) {
    return;
  }
  // Copied aside first, since source and destination may overlap: moving down one line would
  // otherwise repeat the first row.
  std::vector<std::uint8_t> copy;
  copy.reserve(static_cast<std::size_t>(rows) * (x1 - x0 + 1));
  for (int y = b.y0; y <= b.y1; ++y) {
    const auto* row = &page_.pixels[static_cast<std::size_t>(y) * kWidth];
    copy.insert(copy.end(), row + x0, row + x1 + 1);
  }
  for (int j = 0; j < rows; ++j) {
    std::copy_n(&copy[static_cast<std::size_t>(j) * (x1 - x0 + 1)], x1 - x0 + 1,
                &page_.pixels[static_cast<std::size_t>(dest_y + j) * kWidth + x0]);
  }
  work_ += copy.size();
}

}  // namespace pc::rip
