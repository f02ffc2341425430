/*
 * Picks the largest whole scale that fits, falls back to a fractional shrink when even scale 1 is
 * too large, and centres the result.
 */
#include "pc/window/layout.h"

#include <algorithm>

namespace pc::window {

Rect ScaledSize(int pic_w, int pic_h, Aspect aspect, int k) {
  // 720x400 becomes 720x540 at 4:3; the picture's own height plays no part there.
  const int h = aspect == Aspect::kFourThree ? pic_w * 3 / 4 : pic_h;
  return Rect{0, 0, pic_w * k, h * k};
}

int ScaleToFit(int avail_w, int avail_h, int pic_w, int pic_h, Aspect aspect) {
  const Rect one = ScaledSize(pic_w, pic_h, aspect, 1);
  if (one.w <= 0 || one.h <= 0) return 1;
  return std::max(1, std::min(avail_w / one.w, avail_h / one.h));
}

Rect PictureRect(int out_w, int out_h, int pic_w, int pic_h, Aspect aspect) {
  Rect r = ScaledSize(pic_w, pic_h, aspect, ScaleToFit(out_w, out_h, pic_w, pic_h, aspect));
  if (r.w > out_w || r.h > out_h) {
    // Too small even for scale 1: shrink, keeping the shape (wide pictures by the width).
    if (static_cast<long long>(r.w) * out_h > static_cast<long long>(r.h) * out_w) {
      // 720x400 in an output of 360x300 is bound by the width: it becomes 360x200, and y = 50
      // centres it.
      r.h = static_cast<int>(static_cast<long long>(r.h) * out_w / r.w);
      r.w = out_w;
    } else {
      r.w = static_cast<int>(static_cast<long long>(r.w) * out_h / r.h);
      r.h = out_h;
    }
  }
  r.x = (out_w - r.w) / 2;
  r.y = (out_h - r.h) / 2;
  return r;
}

}  // namespace pc::window
