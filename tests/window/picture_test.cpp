/*
 * Checks where a picture lands in a window, how far it is scaled and which pixels are copied
 * there. The layout tests compare rectangles, whole-number scales and row blends with worked
 * values. The compositor test lays out a tiny picture once, then draws a part and afterwards the
 * whole into the same buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "pc/window/compose.h"
#include "pc/window/layout.h"

namespace pc::window {
namespace {

TEST(Layout, WholeNumbersCentredBlackAround) {
  struct Case {
    int out_w, out_h, pic_w, pic_h;
    Aspect aspect;
    Rect want;
  };
  // With 4:3 the height follows from the width: 720 by 400 doubled becomes 1440 by 1080, not 1440
  // by 800. An odd pixel left over goes to the right: 1439 - 720 = 719 puts x at 359.
  const Case cases[] = {
      {720, 400, 720, 400, Aspect::kSquare, {0, 0, 720, 400}},
      {1920, 1080, 720, 400, Aspect::kSquare, {240, 140, 1440, 800}},
      {1439, 1200, 720, 400, Aspect::kSquare, {359, 400, 720, 400}},  // 2 would not fit
      {3840, 2160, 640, 400, Aspect::kSquare, {320, 80, 3200, 2000}},
      {1920, 1080, 720, 400, Aspect::kFourThree, {240, 0, 1440, 1080}},
      {1024, 768, 640, 400, Aspect::kFourThree, {192, 144, 640, 480}},
      {360, 400, 720, 400, Aspect::kSquare, {0, 100, 360, 200}},  // smaller: shrunk to fit
      {720, 200, 720, 400, Aspect::kSquare, {180, 0, 360, 200}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureRect(c.out_w, c.out_h, c.pic_w, c.pic_h, c.aspect), c.want)
        << c.out_w << "x" << c.out_h;
  // The smaller of the two whole ratios wins: 2560 / 720 gives 3, and 1296 / 400 gives 3 as well.
  EXPECT_EQ(ScaleToFit(2560, 1440 * 9 / 10, 720, 400, Aspect::kSquare), 3);
  // The scale never drops below 1 here, although 720 columns exceed 640.
  EXPECT_EQ(ScaleToFit(640, 480, 720, 400, Aspect::kSquare), 1);
}

// Whole multiples repeat rows; the 4:3 stretch blends only where two source rows meet, and
// every source row is shown.
TEST(Layout, RowBlends) {
  const std::vector<RowBlend> doubled = RowBlends(400, 800);
  for (int y = 0; y < 800; ++y) ASSERT_EQ(doubled[y], (RowBlend{y / 2, y / 2, 0})) << y;
  for (const auto& [src, dst] : {std::pair{400, 540}, std::pair{400, 1080}, std::pair{400, 300}}) {
    const std::vector<RowBlend> rows = RowBlends(src, dst);
    int blended = 0;
    std::vector<bool> seen(src);
    for (int y = 0; y < dst; ++y) {
      const RowBlend& r = rows[y];
      ASSERT_TRUE(r.b == r.a || r.b == r.a + 1) << y;
      ASSERT_LT(r.weight, 256);
      if (y > 0) {
        ASSERT_GE(r.a, rows[y - 1].a);
      }
      seen[r.a] = true;
      if (r.weight > 0) seen[r.b] = true;
      blended += r.weight > 0;
    }
    // The 400 to 300 case skips these checks; for it only the order of the rows and the range of
    // the weights are tested.
    if (dst > src) {
      EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0) << dst;
      EXPECT_LE(blended, src) << dst;  // at most one blended row per source row
    }
  }
}

// Drawing a part touches that part only and shows the picture's pixels, scaled.
TEST(Compositor, DrawsThePartAsked) {
  const int pw = 4, ph = 2;
  const std::vector<std::uint32_t> pic = {1, 2, 3, 4, 5, 6, 7, 8};
  Compositor c;
  c.Layout(pw, ph, Rect{1, 1, 8, 4});
  std::vector<std::uint32_t> out(10 * 6, 0xAA);
  // The bounds are first row, end row, first column, end column, ends excluded: the one pixel at
  // row 1, column 2 holds 7. Doubled and moved by the layout's corner it starts at x = 1 + 2 * 2 =
  // 5, y = 1 + 1 * 2 = 3.
  EXPECT_EQ(c.Draw(pic.data(), 1, 2, 2, 3, out.data(), 10), (Rect{5, 3, 2, 2}));
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool in = x >= 5 && x < 7 && y >= 3 && y < 5;
      EXPECT_EQ(out[y * 10 + x], in ? 7u : 0xAAu) << x << "," << y;
    }
  EXPECT_EQ(c.Draw(pic.data(), 0, 2, 0, 4, out.data(), 10), (Rect{1, 1, 8, 4}));
  EXPECT_EQ(out[1 * 10 + 1], 1u);
  EXPECT_EQ(out[4 * 10 + 8], 8u);
}

}  // namespace
}  // namespace pc::window
