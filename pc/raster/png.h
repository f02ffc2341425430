// Pictures of the raster's pixels as PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pc::raster {

// The shape of a pixel as PNG's pHYs chunk gives it: pixels per unit across and down. Equal
// numbers are square pixels, and no chunk is written.
struct PixelShape {
  std::uint32_t across = 1;
  std::uint32_t down = 1;
};

// The pixel shape that shows a picture `width` x `height` at 4:3, as a VGA monitor did.
PixelShape FourThreeShape(int width, int height);

// A palette PNG written line by line straight to its file, so that a picture as tall as a long
// piece takes bounded memory: a picture of at most 1 Mi pixels in the fewest bits a pixel (1, 2,
// 4 or 8) that the colours it uses need, with only those; a taller one in the fewest the
// palette given needs. The height is the number of lines given, put into the
// header at the end; a file that cannot be gone back in (a pipe) is kept in memory until then
// instead. A picture not finished is removed.
class PngWriter {
 public:
  PngWriter();
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Cores the compression may use at once (1 by default); set before Open.
  void SetThreads(int threads) { threads_ = threads; }
  // `palette` holds 1 to 256 colours as 0xRRGGBB; none makes an RGB picture, whose lines are
  // three bytes a pixel. On failure returns false and says why.
  bool Open(const std::string& path, int width, std::span<const std::uint32_t> palette,
            PixelShape shape, std::string& error);
  // One line of `width` palette indices, each below the palette's size (or RGB pixels).
  bool AddLine(const std::uint8_t* indices);
  // Writes the rest and closes the file; false with `error` when anything failed.
  bool Finish(std::string& error);

 private:
  struct State;
  void Abandon();
  std::unique_ptr<State> s_;
  int threads_ = 1;
};

// Writes `pixels` (width x height values of 0xAARRGGBB, as RenderFrame makes them) to `path`
// as a palette PNG of its colours, at most 256. On failure returns false and says
// why in `error`.
bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error, PixelShape shape = {});

}  // namespace pc::raster
