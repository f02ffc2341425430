// The picture scaled into the window's pixels, by whole numbers where it can be: a scale that
// is not whole (the 4:3 stretch, a window smaller than the picture) blends only the two rows
// that meet at the fraction, as if the picture were first enlarged by whole numbers and then
// smoothed down. Pure, so that the scaling is tested without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/window/layout.h"

namespace pc::window {

// Output row `y` of a picture `src_h` rows high shown `dst_h` rows high: source rows `a` and
// `b`, with `b` weighing `weight`/256.
struct RowBlend {
  int a = 0, b = 0;
  int weight = 0;
  bool operator==(const RowBlend&) const = default;
};
std::vector<RowBlend> RowBlends(int src_h, int dst_h);

class Compositor {
 public:
  // The picture (`pic_w` x `pic_h`) goes to `dst` of an output; recomputes the row map.
  void Layout(int pic_w, int pic_h, const Rect& dst);
  // Draws the part of `dst` that shows source rows [row0, row1) and columns [col0, col1) into
  // `out` (0x00RRGGBB or 0xFFRRGGBB, `pitch` pixels a row); returns that part.
  Rect Draw(const std::uint32_t* pic, int row0, int row1, int col0, int col1, std::uint32_t* out,
            int pitch) const;
  const Rect& dst() const { return dst_; }

 private:
  int pic_w_ = 0, pic_h_ = 0;
  Rect dst_{};
  std::vector<RowBlend> rows_;
  std::vector<int> cols_;  // the source column of each output column
};

}  // namespace pc::window
