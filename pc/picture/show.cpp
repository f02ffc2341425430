#include "pc/picture/show.h"

#include <algorithm>
#include <cstddef>

namespace pc::picture {
namespace {

// The index the border is drawn in: a black of the picture's own, else an unused entry made
// black, else the darkest it has.
int BlackIndex(const std::vector<std::uint32_t>& palette) {
  const int darkest = DarkestIndex(palette);
  const bool has_black =
      !palette.empty() && (palette[static_cast<std::size_t>(darkest)] & 0xFFFFFF) == 0;
  if (!has_black && palette.size() < 256) return static_cast<int>(palette.size());
  return darkest;
}

}  // namespace

Shown ShowPicture(const IndexedPicture& picture, Video& video) {
  Shown shown;
  const bool small = picture.width <= 320 && picture.height <= 200;
  shown.mode = small ? kMode320x200x256 : kMode640x480x256;
  video.SetGraphicsMode(shown.mode);
  Palette& dac = video.palette();
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = i < static_cast<int>(picture.palette.size()) ? picture.palette[i] : 0u;
    // The DAC keeps the top six bits of each 8-bit component.
    dac.SetDac(i, Rgb6{static_cast<std::uint8_t>(((c >> 16) & 255) >> 2),
                       static_cast<std::uint8_t>(((c >> 8) & 255) >> 2),
                       static_cast<std::uint8_t>((c & 255) >> 2)});
  }
  const int screen_w = video.graphics_width();
  const int screen_h = video.graphics_height();
  const int black = BlackIndex(picture.palette);
  std::uint8_t* out = video.GraphicsPixels();
  std::fill(out, out + static_cast<std::size_t>(screen_w) * screen_h,
            static_cast<std::uint8_t>(black));
  const std::size_t count = static_cast<std::size_t>(std::max(picture.width, 0)) *
                            static_cast<std::size_t>(std::max(picture.height, 0));
  if (count == 0 || picture.pixels.size() < count) return shown;
  // Scaled by one factor both ways, so the shape is kept; each screen pixel takes the picture's
  // pixel under its centre.
  int w = picture.width, h = picture.height;
  if (w > screen_w || h > screen_h) {
    shown.scaled_down = true;
    if (static_cast<std::int64_t>(w) * screen_h > static_cast<std::int64_t>(h) * screen_w) {
      h = std::max(1, static_cast<int>(static_cast<std::int64_t>(h) * screen_w / w));
      w = screen_w;
    } else {
      w = std::max(1, static_cast<int>(static_cast<std::int64_t>(w) * screen_h / h));
      h = screen_h;
    }
  }
  const int x0 = (screen_w - w) / 2;
  const int y0 = (screen_h - h) / 2;
  for (int y = 0; y < h; ++y) {
    const int sy =
        static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * picture.height / (2 * h));
    const std::uint8_t* src = picture.pixels.data() + static_cast<std::size_t>(sy) * picture.width;
    std::uint8_t* dst = out + static_cast<std::size_t>(y0 + y) * screen_w + x0;
    if (w == picture.width) {
      std::copy(src, src + w, dst);
      continue;
    }
    for (int x = 0; x < w; ++x)
      dst[x] = src[(static_cast<std::int64_t>(x) * 2 + 1) * picture.width / (2 * w)];
  }
  return shown;
}

}  // namespace pc::picture
