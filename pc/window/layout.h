// Where the picture goes in the window: scaled by whole numbers, centred, black around it.
// Pure, so that the geometry is tested without a display.
#pragma once

namespace pc::window {

// How the picture's pixels are shown: square, as a modern screen has them, or stretched to
// the 4:3 screen a VGA monitor showed its 720x400 (or 640x400) on.
enum class Aspect { kSquare, kFourThree };

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// The picture's size in `aspect` at whole-number scale `k`: k times as wide; as high as k
// times its height, or, at 4:3, three quarters of its width.
Rect ScaledSize(int pic_w, int pic_h, Aspect aspect, int k);

// The largest whole-number scale whose picture fits `out_w` x `out_h`, centred. In an output
// smaller than the picture at scale 1, the picture shrinks to fit, keeping its shape.
Rect PictureRect(int out_w, int out_h, int pic_w, int pic_h, Aspect aspect);

// The largest whole-number scale (at least 1) whose picture fits `avail_w` x `avail_h`.
int ScaleToFit(int avail_w, int avail_h, int pic_w, int pic_h, Aspect aspect);

}  // namespace pc::window
