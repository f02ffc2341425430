// The VGA's pixels on a terminal that draws images: where the picture goes on the terminal's
// pixels (scaled by whole numbers, or down to fit, smoothed; centred, black around), and the
// images that draw a changed part of it, as sixel or as the kitty graphics protocol. Every
// image covers whole cells, so that it is placed by the cursor and replaces what it covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/raster/raster.h"

namespace pc::terminal {

struct PictureLayout {
  int cols = 0, rows = 0;          // the terminal's cells
  int cell_w = 0, cell_h = 0;      // one cell's pixels
  int x = 0, y = 0, w = 0, h = 0;  // the picture on the terminal's pixels
  int canvas_w() const { return cols * cell_w; }
  int canvas_h() const { return rows * cell_h; }
  bool operator==(const PictureLayout&) const = default;
};

// The largest whole-number scale of a `pic_w` x `pic_h` picture that fits the terminal's
// pixels, centred; smaller than the picture, it shrinks to fit, keeping its shape.
PictureLayout LayoutPicture(int cols, int rows, int cell_w, int cell_h, int pic_w, int pic_h);

// Cells [col0, col1) x [row0, row1) of the terminal.
struct CellRect {
  int col0 = 0, row0 = 0, col1 = 0, row1 = 0;
  bool empty() const { return col0 >= col1 || row0 >= row1; }
  bool operator==(const CellRect&) const = default;
};

// The cells that show the picture's pixels `changed` (all of the terminal with `whole`).
CellRect CellsShowing(const PictureLayout& layout, raster::FrameSize size, raster::Rect changed,
                      bool whole);

// The terminal's pixels of `cells`, rows top first, 0x00RRGGBB: black outside the picture,
// each inside the average of the picture's pixels it covers.
void ComposeCells(const std::uint32_t* picture, raster::FrameSize size, const PictureLayout& layout,
                  const CellRect& cells, std::vector<std::uint32_t>& out);

// Whether sixel images can be made here: libsixel is opened only when first asked for.
bool CanEncodeSixel();

// `pixels` (`w` x `h`, 0x00RRGGBB) as one sixel image: a palette of its own colours when they
// are 256 or fewer, else the 256 libsixel finds. Appends the image's DCS to `out`.
void EncodeSixel(const std::vector<std::uint32_t>& pixels, int w, int h, std::string& out);

// `pixels` as the kitty protocol's image `id`, shown at the cursor as its placement 1 (which
// replaces the image's earlier placement), RGB compressed with zlib, no reply asked for.
void EncodeKitty(const std::vector<std::uint32_t>& pixels, int w, int h, int id, std::string& out);
// Deletes every image of the kitty protocol, with its data.
inline constexpr char kKittyDeleteAll[] = "\x1b_Ga=d,d=A,q=2\x1b\\";

enum class ImageProtocol { kSixel, kKitty };

// The part of the picture that changed, as images placed by the cursor. With kitty's protocol
// each cell row of the terminal is an image of its own (its id the row's number, from 1), a
// full row wide, so that a row drawn again replaces its image rather than piling one on it.
void DrawChanged(ImageProtocol protocol, const std::uint32_t* picture, raster::FrameSize size,
                 const PictureLayout& layout, raster::Rect changed, bool whole, std::string& out);

}  // namespace pc::terminal
