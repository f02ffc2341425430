/*
 * Picks the part of the terminal that a picture occupies and turns changed picture pixels into
 * escape sequences that redraw them. The caller keeps the layout from LayoutPicture and hands it
 * to DrawChanged, which finds the cells touched (CellsShowing), samples their pixels into a buffer
 * (ComposeCells) and encodes that buffer with EncodeSixel or EncodeKitty. Output is appended to
 * the caller's string, and nothing is remembered between calls, so the layout must match the
 * picture size passed with it.
 */
#include "pc/terminal/picture.h"

#include <sixel.h>
#include <zlib.h>

#include <algorithm>
#include <unordered_map>

#include "pc/host/shared_library.h"

namespace pc::terminal {
namespace {

// libsixel's functions, from the library opened when a sixel image is first made.
struct Sixel {
  // Declared before the function pointers because members are initialised in this order: the
  // library has to be there before `ok` looks names up in it.
  host::SharedLibrary library{SD_SIXEL_SONAME};
  decltype(&sixel_output_new) output_new = nullptr;
  decltype(&sixel_output_set_8bit_availability) set_8bit = nullptr;
  decltype(&sixel_output_set_palette_type) set_palette_type = nullptr;
  decltype(&sixel_output_unref) output_unref = nullptr;
  decltype(&sixel_dither_new) dither_new = nullptr;
  decltype(&sixel_dither_set_palette) set_palette = nullptr;
  decltype(&sixel_dither_set_pixelformat) set_pixelformat = nullptr;
  decltype(&sixel_dither_initialize) dither_initialize = nullptr;
  decltype(&sixel_dither_set_diffusion_type) set_diffusion = nullptr;
  decltype(&sixel_dither_unref) dither_unref = nullptr;
  decltype(&sixel_encode) encode = nullptr;
  // Stays last: the pointers' own nullptr initialisers would otherwise run after the lookups and
  // wipe their results. The chain stops at the first name not found, so with `ok` false some
  // pointers may still be null and none may be called.
  bool ok = library.Get("sixel_output_new", output_new) &&
            library.Get("sixel_output_set_8bit_availability", set_8bit) &&
            library.Get("sixel_output_set_palette_type", set_palette_type) &&
            library.Get("sixel_output_unref", output_unref) &&
            library.Get("sixel_dither_new", dither_new) &&
            library.Get("sixel_dither_set_palette", set_palette) &&
            library.Get("sixel_dither_set_pixelformat", set_pixelformat) &&
            library.Get("sixel_dither_initialize", dither_initialize) &&
            library.Get("sixel_dither_set_diffusion_type", set_diffusion) &&
            library.Get("sixel_dither_unref", dither_unref) && library.Get("sixel_encode", encode);
};

// Picture pixels [a, b) shown by terminal pixel `i` of a span `n` long that shows `m`.
void SourceSpan(int i, int n, int m, int& a, int& b) {
  // The start rounds down and the end rounds up, so neighbouring spans can share a pixel when
  // shrinking. Four picture pixels on three terminal pixels (n = 3, m = 4) give [0, 2), [1, 3) and
  // [2, 4). The products are taken in 64 bits so that large sizes do not overflow.
  a = static_cast<int>(static_cast<long long>(i) * m / n);
  b = static_cast<int>((static_cast<long long>(i + 1) * m + n - 1) / n);
  // A span holds at least one pixel, because ComposeCells divides by the number of pixels it
  // covers.
  b = std::max(b, a + 1);
}

void AppendBase64(const unsigned char* data, std::size_t size, std::string& out) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  // Written as i + 2 < size, not i < size - 2, which would wrap round for fewer than two bytes.
  for (; i + 2 < size; i += 3) {
    const unsigned v = data[i] << 16 | data[i + 1] << 8 | data[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One byte left over gives two digits and "==", two give three digits and one "=". The single
  // byte FFh becomes "/w==": 63 is '/', and the low two bits shifted up are 48, 'w'.
  if (i < size) {
    const unsigned v = data[i] << 16 | (i + 1 < size ? data[i + 1] << 8 : 0);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < size ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
}

// libsixel's output callback: `priv` is the string given to output_new, and it may be called
// several times for one image, so it appends.
int WriteToString(char* data, int size, void* priv) {
  static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
  return size;
}

// 0x00RRGGBB pixels as RGB bytes, three a pixel.
std::vector<unsigned char> PackRgb(const std::vector<std::uint32_t>& pixels) {
  std::vector<unsigned char> rgb;
  rgb.reserve(pixels.size() * 3);
  for (std::uint32_t p : pixels) {
    rgb.push_back(static_cast<unsigned char>(p >> 16));
    rgb.push_back(static_cast<unsigned char>(p >> 8));
    rgb.push_back(static_cast<unsigned char>(p));
  }
  return rgb;
}

void MoveTo(int row, int col, std::string& out) {
  // Rows and columns count from 0 in this code and from 1 on the terminal.
  out += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(col + 1) + 'H';
}

}  // namespace

PictureLayout LayoutPicture(int cols, int rows, int cell_w, int cell_h, int pic_w, int pic_h) {
  PictureLayout l{cols, rows, cell_w, cell_h, 0, 0, 0, 0};
  const int cw = l.canvas_w(), ch = l.canvas_h();
  // Without a usable size the picture keeps zero width and height, which CellsShowing takes as
  // nothing to draw.
  if (pic_w <= 0 || pic_h <= 0 || cw <= 0 || ch <= 0) return l;
  // A whole scale is limited by the tighter side. On a canvas of 1000 x 600 a 640 x 400 picture
  // gets k = 1 and sits at x = 180, y = 100; k = 0 means it does not fit and has to shrink.
  const int k = std::min(cw / pic_w, ch / pic_h);
  if (k >= 1) {
    l.w = pic_w * k;
    l.h = pic_h * k;
  } else if (static_cast<long long>(cw) * pic_h <= static_cast<long long>(ch) * pic_w) {
    // Width is the tighter side. A 640 x 400 picture on a 600 x 480 canvas becomes 600 x 375, with
    // x = 0 and y = 52.
    l.w = cw;
    // At least one pixel, so that a very flat picture does not round away to nothing.
    l.h = std::max(1, static_cast<int>(static_cast<long long>(cw) * pic_h / pic_w));
  } else {
    l.h = ch;
    l.w = std::max(1, static_cast<int>(static_cast<long long>(ch) * pic_w / pic_h));
  }
  l.x = (cw - l.w) / 2;
  l.y = (ch - l.h) / 2;
  return l;
}

CellRect CellsShowing(const PictureLayout& l, raster::FrameSize size, raster::Rect changed,
                      bool whole) {
  if (l.cell_w <= 0 || l.cell_h <= 0 || l.w <= 0 || l.h <= 0) return {};
  // The whole terminal, margins included, so that the black around the picture is painted too.
  if (whole) return {0, 0, l.cols, l.rows};
  if (changed.empty() || changed.x0 >= changed.x1) return {};
  // The terminal's pixels that take any of the changed pixels; one more each way when shrunk,
  // where a terminal pixel averages its neighbours.
  const int grow = l.w < size.width || l.h < size.height ? 1 : 0;
  const auto down = [](int v, int n, int m) {
    return static_cast<int>(static_cast<long long>(v) * n / m);
  };
  const auto up = [](int v, int n, int m) {
    return static_cast<int>((static_cast<long long>(v) * n + m - 1) / m);
  };
  // From picture pixels to terminal pixels, rounded outwards. Unscaled at x = 180, changed columns
  // [8, 16) become terminal pixels [188, 196), which with cells 10 wide are cell columns [18, 20).
  const int x0 = l.x + down(changed.x0, l.w, size.width) - grow;
  const int x1 = l.x + up(changed.x1, l.w, size.width) + grow;
  const int y0 = l.y + down(changed.y0, l.h, size.height) - grow;
  const int y1 = l.y + up(changed.y1, l.h, size.height) + grow;
  // The first cell rounds down and the last up, as images cover whole cells; the clamps keep the
  // extra pixel of `grow` from reaching off the terminal.
  CellRect c{std::max(0, x0 / l.cell_w), std::max(0, y0 / l.cell_h),
             std::min(l.cols, (x1 + l.cell_w - 1) / l.cell_w),
             std::min(l.rows, (y1 + l.cell_h - 1) / l.cell_h)};
  return c.empty() ? CellRect{} : c;
}

void ComposeCells(const std::uint32_t* picture, raster::FrameSize size, const PictureLayout& l,
                  const CellRect& cells, std::vector<std::uint32_t>& out) {
  const int px0 = cells.col0 * l.cell_w, py0 = cells.row0 * l.cell_h;
  const int w = (cells.col1 - cells.col0) * l.cell_w, h = (cells.row1 - cells.row0) * l.cell_h;
  // Everything starts black, so the loops below can simply skip pixels outside the picture.
  out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  if (w <= 0 || h <= 0) return;
  // At a whole-number scale a terminal pixel lies inside a single picture pixel, so it is copied
  // without averaging and edges stay sharp.
  const bool whole_scale = l.w % size.width == 0 && l.h % size.height == 0;
  for (int y = 0; y < h; ++y) {
    const int ty = py0 + y - l.y;
    if (ty < 0 || ty >= l.h) continue;
    int sy0 = 0, sy1 = 0;
    SourceSpan(ty, l.h, size.height, sy0, sy1);
    std::uint32_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
    for (int x = 0; x < w; ++x) {
      const int tx = px0 + x - l.x;
      if (tx < 0 || tx >= l.w) continue;
      int sx0 = 0, sx1 = 0;
      SourceSpan(tx, l.w, size.width, sx0, sx1);
      if (whole_scale) {
        row[x] = picture[static_cast<std::size_t>(sy0) * size.width + sx0] & 0xFFFFFF;
        continue;
      }
      unsigned r = 0, g = 0, b = 0, n = 0;
      for (int sy = sy0; sy < sy1; ++sy)
        for (int sx = sx0; sx < sx1; ++sx) {
          const std::uint32_t p = picture[static_cast<std::size_t>(sy) * size.width + sx];
          r += (p >> 16) & 0xFF;
          g += (p >> 8) & 0xFF;
          b += p & 0xFF;
          ++n;
        }
      // Adding n / 2 before dividing rounds to the nearest: the average of 0 and 255 over two
      // pixels is 128, not 127.
      row[x] = (r + n / 2) / n << 16 | (g + n / 2) / n << 8 | (b + n / 2) / n;
    }
  }
}

bool CanEncodeSixel() { return Sixel().ok; }

// `pixels` must hold w * h entries. If the library or its output object is not to be had, `out` is
// left as it was.
void EncodeSixel(const std::vector<std::uint32_t>& pixels, int w, int h, std::string& out) {
  if (w <= 0 || h <= 0) return;
  // The frame's own colours, in the order met; a text frame has at most 16.
  std::unordered_map<std::uint32_t, int> index;
  std::vector<unsigned char> palette;
  std::vector<unsigned char> data(pixels.size());
  // Stops as soon as a 257th colour turns up. `palette` and `data` are then incomplete, and the
  // branch for many colours below uses neither.
  for (std::size_t i = 0; i < pixels.size() && index.size() <= 256; ++i) {
    auto [at, added] = index.try_emplace(pixels[i], static_cast<int>(index.size()));
    if (added && index.size() <= 256) {
      palette.push_back(static_cast<unsigned char>(pixels[i] >> 16));
      palette.push_back(static_cast<unsigned char>(pixels[i] >> 8));
      palette.push_back(static_cast<unsigned char>(pixels[i]));
    }
    data[i] = static_cast<unsigned char>(at->second);
  }
  const Sixel sixel;
  if (!sixel.ok) return;
  std::string image;
  sixel_output_t* output = nullptr;
  if (SIXEL_FAILED(sixel.output_new(&output, WriteToString, &image, nullptr))) return;
  // Seven-bit controls make the image start with ESC P rather than a single byte above 7Fh, which
  // is no character in UTF-8. The test of the image's start further down relies on this too.
  sixel.set_8bit(output, CSIZE_7BIT);
  sixel.set_palette_type(output, SIXEL_PALETTETYPE_RGB);
  sixel_dither_t* dither = nullptr;
  if (index.size() <= 256) {
    if (SIXEL_SUCCEEDED(sixel.dither_new(&dither, static_cast<int>(index.size()), nullptr))) {
      // The palette's triples stand in the order of the numbers in `index`, so the bytes of `data`
      // serve directly as PAL8 indices.
      sixel.set_palette(dither, palette.data());
      sixel.set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
      sixel.encode(data.data(), w, h, 0, dither, output);
    }
  } else {
    std::vector<unsigned char> rgb = PackRgb(pixels);
    if (SIXEL_SUCCEEDED(sixel.dither_new(&dither, 256, nullptr)) &&
        SIXEL_SUCCEEDED(sixel.dither_initialize(dither, rgb.data(), w, h, SIXEL_PIXELFORMAT_RGB888,
                                                SIXEL_LARGE_AUTO, SIXEL_REP_AUTO,
                                                SIXEL_QUALITY_AUTO))) {
      // No dithering: scattered dots would change with the area encoded, and partial updates would
      // not match what surrounds them.
      sixel.set_diffusion(dither, SIXEL_DIFFUSE_NONE);
      sixel.encode(rgb.data(), w, h, 0, dither, output);
    }
  }
  if (dither != nullptr) sixel.dither_unref(dither);
  sixel.output_unref(output);
  // The last band of six lines reaches below an image whose height is no multiple of six: its
  // unset dots must leave what is there (P2 = 1), not paint it with the first colour.
  if (image.starts_with("\x1bPq")) image.replace(0, 3, "\x1bP0;1;0q");
  // The image was collected apart from `out` so that its start could be rewritten; if encoding
  // wrote nothing, nothing is added.
  out += image;
}

void EncodeKitty(const std::vector<std::uint32_t>& pixels, int w, int h, int id, std::string& out) {
  if (w <= 0 || h <= 0) return;
  const std::vector<unsigned char> rgb = PackRgb(pixels);
  // compressBound gives the worst case, so the buffer is large enough for any input. compress2
  // then replaces packed_size with the real length, while the vector keeps its full size.
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<unsigned char> packed(packed_size);
  const bool zipped =
      compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()), 1) == Z_OK;
  // If compression fails the raw bytes go out instead, and "o=z" is left off below so that the
  // terminal does not try to inflate them.
  const unsigned char* data = zipped ? packed.data() : rgb.data();
  const std::size_t size = zipped ? packed_size : rgb.size();
  std::string payload;
  AppendBase64(data, size, payload);
  // The protocol takes at most 4096 bytes of payload an escape.
  constexpr std::size_t kChunk = 4096;
  // A payload of 10000 characters goes out as 4096, 4096 and 1808, marked m=1, m=1 and m=0. As
  // 4096 is a multiple of four, no group of base64 digits is split.
  for (std::size_t at = 0; at < payload.size() || at == 0; at += kChunk) {
    const bool more = at + kChunk < payload.size();
    out += "\x1b_G";
    // The first escape alone describes the image; the following ones carry just `m`. C=1 keeps the
    // cursor where it is, so that an image on the bottom row does not scroll the screen.
    if (at == 0) {
      out += "a=T,f=24,s=" + std::to_string(w) + ",v=" + std::to_string(h) +
             ",i=" + std::to_string(id) + ",p=1,C=1,q=2";
      if (zipped) out += ",o=z";
      out += ',';
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, std::min(kChunk, payload.size() - std::min(at, payload.size())));
    out += "\x1b\\";
    if (!more) break;
  }
}

void DrawChanged(ImageProtocol protocol, const std::uint32_t* picture, raster::FrameSize size,
                 const PictureLayout& layout, raster::Rect changed, bool whole, std::string& out) {
  CellRect cells = CellsShowing(layout, size, changed, whole);
  if (cells.empty()) return;
  std::vector<std::uint32_t> pixels;
  // A sixel image paints over what is there, so one image of just the changed cells is enough.
  if (protocol == ImageProtocol::kSixel) {
    ComposeCells(picture, size, layout, cells, pixels);
    MoveTo(cells.row0, cells.col0, out);
    EncodeSixel(pixels, (cells.col1 - cells.col0) * layout.cell_w,
                (cells.row1 - cells.row0) * layout.cell_h, out);
    return;
  }
  for (int row = cells.row0; row < cells.row1; ++row) {
    // The columns of `cells` are ignored here. An image with the same id replaces the old one
    // completely, so a narrower one would lose the rest of the row. A change in row 4 alone sends
    // image 5, as wide as the canvas and one cell high.
    const CellRect line{0, row, layout.cols, row + 1};
    ComposeCells(picture, size, layout, line, pixels);
    MoveTo(row, 0, out);
    EncodeKitty(pixels, layout.canvas_w(), layout.cell_h, row + 1, out);
  }
}

}  // namespace pc::terminal
