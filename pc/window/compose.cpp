/*
 * Fits a picture into a rectangle of the output and repaints only the part a change touches.
 * Layout works out, for one pair of sizes, which source rows and which source column each output
 * pixel takes; Draw reads those maps, so it must come after a Layout for the same picture size.
 * Rows may blend in pairs, while columns are picked without blending.
 */
#include "pc/window/compose.h"

#include <algorithm>

namespace pc::window {
namespace {

// Red and blue share one multiplication, 16 bits apart; as the weights sum to 256, neither spills
// into the other. `w` runs from 0 (all `a`) to 256 (all `b`).
std::uint32_t Blend(std::uint32_t a, std::uint32_t b, int w) {
  const std::uint32_t rb = ((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8;
  const std::uint32_t g = ((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8;
  return 0xFF000000u | (rb & 0xFF00FF) | (g & 0x00FF00);
}

}  // namespace

std::vector<RowBlend> RowBlends(int src_h, int dst_h) {
  std::vector<RowBlend> rows(static_cast<std::size_t>(std::max(dst_h, 0)));
  if (src_h <= 0 || dst_h <= 0) return rows;
  // The whole-number enlargement that reaches at least the output's height.
  const long long m = std::max<long long>(1, (dst_h + src_h - 1) / src_h);
  const long long big = src_h * m;  // rows of the enlarged picture
  for (int y = 0; y < dst_h; ++y) {
    // The centre of output row y in enlarged rows, in 256ths: (y + 0.5) * big / dst_h - 0.5.
    const long long p = ((2LL * y + 1) * big * 256 / dst_h - 256) / 2;
    const long long q = std::max(0LL, p) / 256;
    const int frac = p < 0 ? 0 : static_cast<int>(p % 256);
    // For 400 rows shown as 540, m is 2 and big is 800: output row 1 has p = 440, so q = 1 and
    // frac = 184, and enlarged rows 1 and 2 come from source rows 0 and 1.
    const int a = static_cast<int>(std::min(q, big - 1) / m);
    const int b = static_cast<int>(std::min(q + 1, big - 1) / m);
    // At an exact multiple frac is 0 throughout, so rows are copied unblended.
    rows[y] = a == b || frac == 0 ? RowBlend{a, a, 0} : RowBlend{a, b, frac};
  }
  return rows;
}

void Compositor::Layout(int pic_w, int pic_h, const Rect& dst) {
  pic_w_ = pic_w;
  pic_h_ = pic_h;
  dst_ = dst;
  rows_ = RowBlends(pic_h, dst.h);
  cols_.resize(static_cast<std::size_t>(std::max(dst.w, 0)));
  for (int x = 0; x < dst.w; ++x)
    cols_[x] = static_cast<int>(static_cast<long long>(x) * pic_w / dst.w);
}

Rect Compositor::Draw(const std::uint32_t* pic, int row0, int row1, int col0, int col1,
                      std::uint32_t* out, int pitch) const {
  if (dst_.w <= 0 || dst_.h <= 0) return {};
  // Output columns whose source column lies in [col0, col1): a run, as the map only grows.
  const auto x0 = std::lower_bound(cols_.begin(), cols_.end(), col0) - cols_.begin();
  const auto x1 = std::lower_bound(cols_.begin(), cols_.end(), col1) - cols_.begin();
  if (x0 >= x1) return {};
  int y_first = -1, y_last = -1;
  for (int y = 0; y < dst_.h; ++y) {
    const RowBlend& r = rows_[y];
    // A change to row b alone must repaint the rows it is mixed into as well.
    const bool touched = (r.a >= row0 && r.a < row1) || (r.weight > 0 && r.b >= row0 && r.b < row1);
    if (!touched) continue;
    if (y_first < 0) y_first = y;
    y_last = y;
    std::uint32_t* line = out + static_cast<std::ptrdiff_t>(dst_.y + y) * pitch + dst_.x;
    const std::uint32_t* a = pic + static_cast<std::ptrdiff_t>(r.a) * pic_w_;
    const std::uint32_t* b = pic + static_cast<std::ptrdiff_t>(r.b) * pic_w_;
    if (r.weight == 0) {
      for (auto x = x0; x < x1; ++x) line[x] = a[cols_[x]];
    } else {
      for (auto x = x0; x < x1; ++x) line[x] = Blend(a[cols_[x]], b[cols_[x]], r.weight);
    }
  }
  if (y_first < 0) return {};
  return Rect{dst_.x + static_cast<int>(x0), dst_.y + y_first, static_cast<int>(x1 - x0),
              y_last - y_first + 1};
}

}  // namespace pc::window
