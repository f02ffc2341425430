#include "tools/ansiscreen/xbin.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ansiscreen {
namespace {

constexpr std::uint8_t kFlagPalette = 0x01, kFlagFont = 0x02, kFlagCompressed = 0x04,
                       kFlagNonBlink = 0x08, kFlag512 = 0x10;

// Exactly `count` bytes, or false: the file is cut short or cannot be read.
bool ReadAll(artshow::ByteSource& source, std::uint8_t* out, std::size_t count, bool& failed) {
  std::size_t have = 0;
  while (have < count) {
    std::size_t got = 0;
    if (!source.Read(out + have, count - have, got)) {
      failed = true;
      return false;
    }
    if (got == 0) return false;
    have += got;
  }
  return true;
}

// The cells of a compressed image: runs of 1 to 64 cells, each a kind in the top two bits of
// its first byte (both bytes given, the character repeated, the attribute repeated, both
// repeated) and its length less one in the other six.
class Cells {
 public:
  Cells(artshow::ByteSource& source, bool compressed) : source_(source), compressed_(compressed) {}
  // The next `count` cells (character, attribute) into `out`; false at a bad or short file.
  bool Take(std::uint8_t* out, std::size_t count) {
    if (!compressed_) return ReadAll(source_, out, count * 2, failed_);
    for (std::size_t i = 0; i < count; ++i) {
      if (left_ == 0) {
        std::uint8_t head;
        if (!ReadAll(source_, &head, 1, failed_)) return false;
        kind_ = head >> 6;
        left_ = (head & 0x3F) + 1;
        if (kind_ == 1 && !ReadAll(source_, &char_, 1, failed_)) return false;
        if (kind_ == 2 && !ReadAll(source_, &attr_, 1, failed_)) return false;
        if (kind_ == 3 &&
            (!ReadAll(source_, &char_, 1, failed_) || !ReadAll(source_, &attr_, 1, failed_)))
          return false;
      }
      std::uint8_t c = char_, a = attr_;
      if ((kind_ == 0 || kind_ == 2) && !ReadAll(source_, &c, 1, failed_)) return false;
      if ((kind_ == 0 || kind_ == 1) && !ReadAll(source_, &a, 1, failed_)) return false;
      out[i * 2] = c;
      out[i * 2 + 1] = a;
      --left_;
    }
    return true;
  }
  bool failed() const { return failed_; }

 private:
  artshow::ByteSource& source_;
  bool compressed_;
  bool failed_ = false;
  int kind_ = 0, left_ = 0;
  std::uint8_t char_ = 0, attr_ = 0;
};

}  // namespace

bool IsXBin(const std::uint8_t* head, std::size_t size) {
  return size >= 5 && std::memcmp(head, "XBIN\x1A", 5) == 0;
}

bool WriteXBinPicture(const std::string& path, artshow::ByteSource& source,
                      pc::raster::Options options, bool dots_given, bool four_three, Sizing sizing,
                      std::uint64_t max_rows, int threads, std::string& error, bool& read_failed) {
  read_failed = true;
  std::uint8_t header[11];
  bool failed = false;
  if (!ReadAll(source, header, sizeof header, failed) || !IsXBin(header, sizeof header)) {
    error = failed ? std::strerror(errno) : "not an XBin file";
    return false;
  }
  const int cols = header[5] | header[6] << 8;
  const int rows = header[7] | header[8] << 8;
  const std::uint8_t flags = header[10];
  const int font_height = (flags & kFlagFont) ? header[9] : 16;
  if (cols == 0 || font_height < 1 || font_height > 32) {
    error = "an XBin header of no width or of a font not 1 to 32 lines high";
    return false;
  }
  pc::Video video;                         // the VGA's palette and font where the file has none
  if (!dots_given) options.cell_dots = 8;  // XBin's letters are 8 dots wide
  if (flags & kFlagNonBlink) options.bright_backgrounds = true;
  pc::raster::TextRows look = pc::raster::TextRowsOf(video, options);
  look.cols = cols;
  look.scale = 1;
  if (flags & kFlagPalette) {
    std::uint8_t palette[48];
    if (!ReadAll(source, palette, sizeof palette, failed)) {
      error = failed ? std::strerror(errno) : "its palette is cut short";
      return false;
    }
    // Six bits a colour, as the DAC takes them.
    for (int i = 0; i < 16; ++i) {
      std::uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        const std::uint32_t v = palette[i * 3 + c] & 0x3F;
        rgb = rgb << 8 | (v << 2 | v >> 4);
      }
      look.colours[i] = rgb;
    }
  }
  const int glyphs = (flags & kFlag512) ? 512 : 256;
  std::vector<std::uint8_t> font;
  if (flags & kFlagFont) {
    font.resize(static_cast<std::size_t>(glyphs) * font_height);
    if (!ReadAll(source, font.data(), font.size(), failed)) {
      error = failed ? std::strerror(errno) : "its font is cut short";
      return false;
    }
  } else {
    const pc::raster::FontView vga = pc::raster::VgaFont8x16();
    font.assign(vga.rows, vga.rows + 256 * 16);
    if (glyphs == 512) font.insert(font.end(), vga.rows, vga.rows + 256 * 16);
  }
  read_failed = false;
  pc::raster::PngWriter png;
  png.SetThreads(threads);
  RowPainter painter(png, sizing);
  // The painter's look is the picture's size and colours; the dots are drawn here, since a
  // font of 512 glyphs takes the bank from the attribute.
  pc::raster::TextRows size_look = look;
  size_look.font = pc::raster::FontView{font_height, font.data()};
  if (!painter.Open(path, size_look, four_three, error)) return false;

  read_failed = true;
  Cells cells(source, (flags & kFlagCompressed) != 0);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(cols) * 2);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(look.width()));
  const int dots = look.dots;
  bool ok = true;
  const std::uint64_t drawn = max_rows != 0 ? std::min<std::uint64_t>(rows, max_rows) : rows;
  for (std::uint64_t r = 0; r < std::max<std::uint64_t>(drawn, 1); ++r) {
    if (r < static_cast<std::uint64_t>(rows) &&
        !cells.Take(row.data(), static_cast<std::size_t>(cols))) {
      error = cells.failed() ? std::strerror(errno) : "its image is cut short";
      return false;
    }
    if (rows == 0) std::fill(row.begin(), row.end(), 0);
    for (int y = 0; y < font_height; ++y) {
      std::uint8_t* out = line.data();
      for (int col = 0; col < cols; ++col) {
        const std::uint8_t code = row[col * 2], attr = row[col * 2 + 1];
        const int bank = glyphs == 512 && (attr & 0x08) ? 256 : 0;
        const std::uint8_t bits = font[static_cast<std::size_t>(bank + code) * font_height + y];
        const int fg = glyphs == 512 ? attr & 7 : attr & 15;
        const int bg = look.blink ? (attr >> 4) & 7 : attr >> 4;
        for (int x = 0; x < 8; ++x)
          *out++ = static_cast<std::uint8_t>((bits >> (7 - x)) & 1 ? fg : bg);
        if (dots == 9)
          *out++ = static_cast<std::uint8_t>(code >= 0xC0 && code <= 0xDF && (bits & 1) ? fg : bg);
      }
      ok = painter.Line(line.data()) && ok;
    }
  }
  read_failed = false;
  return FinishPicture(painter, png, ok, error);
}

}  // namespace ansiscreen
