/*
 * Puts the video in its 640x350 mode, loads the page's sixteen palette entries, then copies the
 * pixels in one run, keeping the low four bits of each.
 */
#include "pc/rip/show.h"

#include <algorithm>

namespace pc::rip {

void ShowPage(const Page& page, Video& video) {
  video.SetGraphicsMode(kMode640x350x16);
  for (int i = 0; i < 16; ++i) video.palette().SetRegister(i, page.palette[i]);
  const std::size_t count = static_cast<std::size_t>(kWidth) * kHeight;
  std::uint8_t* out = video.GraphicsPixels();
  const std::size_t n = std::min(count, page.pixels.size());
  std::transform(page.pixels.begin(), page.pixels.begin() + static_cast<std::ptrdiff_t>(n), out,
                 [](std::uint8_t c) { return static_cast<std::uint8_t>(c & 15); });
}

}  // namespace pc::rip
