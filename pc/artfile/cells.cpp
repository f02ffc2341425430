#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/artfile/artfile.h"
#include "pc/raster/raster.h"

namespace pc::artfile {
namespace {

// The most a format read whole (its font at its end, or cursor moves) may hold.
constexpr std::size_t kMaxWhole = 64u << 20;
// The most rows a moving cursor may reach.
constexpr std::uint64_t kMaxRows = 100000;

// Exactly `count` bytes, or false: cut short (failed false) or unreadable (failed true).
bool ReadAll(Input& input, std::uint8_t* out, std::size_t count, bool& failed) {
  std::size_t have = 0;
  while (have < count) {
    std::size_t got = 0;
    if (!input.Read(out + have, count - have, got)) {
      failed = true;
      return false;
    }
    if (got == 0) return false;
    have += got;
  }
  return true;
}

// No cells: a part of the file that could not be read (`failed`) or was cut short (`cut`).
std::unique_ptr<Cells> Unread(bool failed, const char* cut, std::string& error, bool& read_failed) {
  read_failed = failed;
  error = failed ? std::strerror(errno) : cut;
  return nullptr;
}

// Up to `count` bytes, as many as there are; false on a read error.
bool ReadSome(Input& input, std::uint8_t* out, std::size_t count, std::size_t& have) {
  have = 0;
  while (have < count) {
    std::size_t got = 0;
    if (!input.Read(out + have, count - have, got)) return false;
    if (got == 0) break;
    have += got;
  }
  return true;
}

// The whole rest of the input, at most kMaxWhole bytes; false on a read error or a larger file.
bool ReadWhole(Input& input, std::vector<std::uint8_t>& out, std::string& error,
               bool& read_failed) {
  out.clear();
  for (;;) {
    const std::size_t at = out.size();
    out.resize(at + 65536);
    std::size_t got = 0;
    if (!input.Read(out.data() + at, 65536, got)) {
      read_failed = true;
      error = std::strerror(errno);
      return false;
    }
    out.resize(at + got);
    if (got == 0) return true;
    if (out.size() > kMaxWhole) {
      error = "larger than this format's files can be";
      return false;
    }
  }
}

// Six bits a colour component, as the DAC takes them, widened to eight.
std::uint32_t Rgb6(const std::uint8_t* rgb) {
  std::uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const std::uint32_t v = rgb[c] & 0x3F;
    out = out << 8 | (v << 2 | v >> 4);
  }
  return out;
}

void VgaFont(Look& look) {
  const pc::raster::FontView vga = pc::raster::VgaFont8x16();
  look.font_height = 16;
  look.font.assign(vga.rows, vga.rows + 256 * 16);
  if (look.font512) look.font.insert(look.font.end(), vga.rows, vga.rows + 256 * 16);
}

// Pairs one row after another until the file ends; a last row cut short is filled with black.
class PairRows : public Cells {
 public:
  PairRows(Input& input, Look look) : input_(input) { look_ = std::move(look); }
  Status Row(std::uint8_t* cells) override {
    if (ended_) return Status::kEnd;
    const std::size_t bytes = static_cast<std::size_t>(look_.cols) * 2;
    std::size_t have = 0;
    if (!ReadSome(input_, cells, bytes, have)) return Status::kReadError;
    if (have == 0 && rows_ > 0) return Status::kEnd;
    std::fill(cells + have, cells + bytes, 0);
    ++rows_;
    if (have < bytes) ended_ = true;
    return Status::kRow;
  }

 private:
  Input& input_;
  std::uint64_t rows_ = 0;
  bool ended_ = false;
};

// XBin's image: its rows as its header counts them, perhaps compressed in runs of 1 to 64
// cells, each a kind in the top two bits of its first byte (both bytes given, the character
// repeated, the attribute repeated, both repeated) and its length less one in the other six.
class XBinRows : public Cells {
 public:
  XBinRows(Input& input, Look look, bool compressed) : input_(input), compressed_(compressed) {
    look_ = std::move(look);
  }
  Status Row(std::uint8_t* cells) override {
    const std::size_t cols = static_cast<std::size_t>(look_.cols);
    if (look_.rows == 0 && rows_ == 0) {
      std::fill(cells, cells + cols * 2, 0);
      ++rows_;
      return Status::kRow;
    }
    if (rows_ >= look_.rows) return Status::kEnd;
    if (!Take(cells, cols)) return failed_ ? Status::kReadError : Status::kCut;
    ++rows_;
    return Status::kRow;
  }

 private:
  bool Byte(std::uint8_t& out) { return ReadAll(input_, &out, 1, failed_); }
  bool Take(std::uint8_t* out, std::size_t count) {
    if (!compressed_) return ReadAll(input_, out, count * 2, failed_);
    for (std::size_t i = 0; i < count; ++i) {
      if (left_ == 0) {
        std::uint8_t head;
        if (!Byte(head)) return false;
        kind_ = head >> 6;
        left_ = (head & 0x3F) + 1;
        if ((kind_ == 1 || kind_ == 3) && !Byte(char_)) return false;
        if ((kind_ == 2 || kind_ == 3) && !Byte(attr_)) return false;
      }
      std::uint8_t c = char_, a = attr_;
      if ((kind_ == 0 || kind_ == 2) && !Byte(c)) return false;
      if ((kind_ == 0 || kind_ == 1) && !Byte(a)) return false;
      out[i * 2] = c;
      out[i * 2 + 1] = a;
      --left_;
    }
    return true;
  }

  Input& input_;
  bool compressed_;
  bool failed_ = false;
  std::uint64_t rows_ = 0;
  int kind_ = 0, left_ = 0;
  std::uint8_t char_ = 0, attr_ = 0;
};

// Cells made whole in memory first.
class HeldRows : public Cells {
 public:
  HeldRows(Look look, std::vector<std::uint8_t> cells) : cells_(std::move(cells)) {
    look_ = std::move(look);
  }
  Status Row(std::uint8_t* cells) override {
    const std::size_t bytes = static_cast<std::size_t>(look_.cols) * 2;
    const std::size_t rows = std::max<std::size_t>((cells_.size() + bytes - 1) / bytes, 1);
    if (next_ >= rows) return Status::kEnd;
    const std::size_t at = next_++ * bytes;
    // A last row cut short is filled with black.
    const std::size_t have = std::min(bytes, cells_.size() - std::min(at, cells_.size()));
    if (have != 0) std::memcpy(cells, cells_.data() + at, have);
    std::fill(cells + have, cells + bytes, 0);
    return Status::kRow;
  }

 private:
  std::vector<std::uint8_t> cells_;
  std::size_t next_ = 0;
};

constexpr std::uint8_t kXBinPalette = 0x01, kXBinFont = 0x02, kXBinCompressed = 0x04,
                       kXBinNonBlink = 0x08, kXBin512 = 0x10;

std::unique_ptr<Cells> OpenXBin(Input& input, std::string& error, bool& read_failed) {
  std::uint8_t header[11];
  bool failed = false;
  if (!ReadAll(input, header, sizeof header, failed) || std::memcmp(header, "XBIN\x1A", 5) != 0)
    return Unread(failed, "not an XBin file", error, read_failed);
  Look look;
  look.cols = header[5] | header[6] << 8;
  look.rows = static_cast<std::uint64_t>(header[7] | header[8] << 8);
  const std::uint8_t flags = header[10];
  look.font_height = (flags & kXBinFont) ? header[9] : 16;
  look.ice = (flags & kXBinNonBlink) != 0;
  look.font512 = (flags & kXBin512) != 0;
  if (look.cols == 0 || look.font_height < 1 || look.font_height > 32) {
    error = "an XBin header of no width or of a font not 1 to 32 lines high";
    return nullptr;
  }
  if (flags & kXBinPalette) {
    std::uint8_t palette[48];
    if (!ReadAll(input, palette, sizeof palette, failed))
      return Unread(failed, "its palette is cut short", error, read_failed);
    look.has_palette = true;
    for (int i = 0; i < 16; ++i) look.palette[i] = Rgb6(palette + i * 3);
  }
  if (flags & kXBinFont) {
    look.font.resize(static_cast<std::size_t>(look.font512 ? 512 : 256) * look.font_height);
    if (!ReadAll(input, look.font.data(), look.font.size(), failed))
      return Unread(failed, "its font is cut short", error, read_failed);
  } else {
    VgaFont(look);
  }
  return std::make_unique<XBinRows>(input, std::move(look), (flags & kXBinCompressed) != 0);
}

// ArtWorx: a version byte, the DAC's 64 colours (of which the EGA's 16 are the attribute's),
// an 8x16 font of 256 glyphs, then 80 columns of pairs.
std::unique_ptr<Cells> OpenArtWorx(Input& input, std::string& error, bool& read_failed) {
  std::vector<std::uint8_t> head(1 + 192 + 4096);
  bool failed = false;
  if (!ReadAll(input, head.data(), head.size(), failed))
    return Unread(failed, "an ArtWorx file cut short before its image", error, read_failed);
  static constexpr int kEga[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  Look look;
  look.ice = true;
  look.has_palette = true;
  for (int i = 0; i < 16; ++i) look.palette[i] = Rgb6(head.data() + 1 + kEga[i] * 3);
  look.font.assign(head.begin() + 193, head.end());
  return std::make_unique<PairRows>(input, std::move(look));
}

// iCE Draw: "\x04" "1.4", the picture's corners (four 16-bit numbers), pairs with runs (the
// pair 01 00, then a count, then the pair repeated), and at the end an 8x16 font and a palette.
std::unique_ptr<Cells> OpenIceDraw(Input& input, std::string& error, bool& read_failed) {
  std::vector<std::uint8_t> data;
  if (!ReadWhole(input, data, error, read_failed)) return nullptr;
  constexpr std::size_t kHeader = 12, kTail = 4096 + 48;
  if (data.size() < kHeader + kTail || std::memcmp(data.data(),
                                                   "\x04"
                                                   "1.4",
                                                   4) != 0) {
    error = "not an iCE Draw file";
    return nullptr;
  }
  const auto word = [&](std::size_t at) { return data[at] | data[at + 1] << 8; };
  const int x1 = word(4), x2 = word(8);
  if (x2 < x1 || x2 - x1 + 1 > 1024) {
    error = "an iCE Draw picture of no width or wider than 1024 columns";
    return nullptr;
  }
  Look look;
  look.cols = x2 - x1 + 1;
  look.ice = true;
  look.has_palette = true;
  const std::size_t end = data.size() - kTail;
  look.font.assign(data.begin() + static_cast<std::ptrdiff_t>(end),
                   data.begin() + static_cast<std::ptrdiff_t>(end + 4096));
  for (int i = 0; i < 16; ++i) look.palette[i] = Rgb6(data.data() + end + 4096 + i * 3);
  std::vector<std::uint8_t> cells;
  const std::size_t limit = static_cast<std::size_t>(look.cols) * 2 * kMaxRows;
  for (std::size_t at = kHeader; at + 1 < end && cells.size() < limit;) {
    if (data[at] == 1 && data[at + 1] == 0 && at + 5 < end) {
      const int count = word(at + 2);
      for (int i = 0; i < count && cells.size() < limit; ++i) {
        cells.push_back(data[at + 4]);
        cells.push_back(data[at + 5]);
      }
      at += 6;
    } else {
      cells.push_back(data[at]);
      cells.push_back(data[at + 1]);
      at += 2;
    }
  }
  return std::make_unique<HeldRows>(std::move(look), std::move(cells));
}

// TundraDraw: "\x18" "TUNDRA24", then characters on an 80-column page and four codes: 1 moves
// the cursor (row, then column, 32-bit big-endian); 2 and 4, then a character and a colour
// (four bytes, 0RGB), draw the character in a new foreground or background; 6 takes both
// colours. The page's colours are those the
// piece uses, in the order it first uses them; past sixteen, each is the nearest of those.
std::unique_ptr<Cells> OpenTundra(Input& input, std::string& error, bool& read_failed) {
  std::vector<std::uint8_t> data;
  if (!ReadWhole(input, data, error, read_failed)) return nullptr;
  if (data.size() < 9 || std::memcmp(data.data(), "\x18TUNDRA24", 9) != 0) {
    error = "not a TundraDraw file";
    return nullptr;
  }
  Look look;
  look.ice = true;
  look.has_palette = true;
  VgaFont(look);
  int used = 0;
  const auto index = [&](std::uint32_t rgb) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < used; ++i) {
      if (look.palette[i] == rgb) return i;
      long distance = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const long d = static_cast<long>((rgb >> shift) & 255) -
                       static_cast<long>((look.palette[i] >> shift) & 255);
        distance += d * d;
      }
      if (best_distance < 0 || distance < best_distance) best = i, best_distance = distance;
    }
    if (used < 16) {
      look.palette[used] = rgb;
      return used++;
    }
    return best;
  };
  std::vector<std::uint8_t> cells;
  std::uint64_t row = 0, col = 0;
  int fg = index(0xAAAAAA), bg = index(0);
  std::swap(look.palette[0], look.palette[1]);  // black first, so that unwritten cells are black
  std::swap(fg, bg);
  const auto number = [&](std::size_t at) {
    return static_cast<std::uint64_t>(data[at]) << 24 | data[at + 1] << 16 | data[at + 2] << 8 |
           data[at + 3];
  };
  const auto put = [&](std::uint8_t c) {
    if (col >= 80) {
      col = 0;
      ++row;
    }
    if (row >= kMaxRows) return;
    const std::size_t cell = (row * 80 + col) * 2;
    if (cells.size() < cell + 2) cells.resize((row + 1) * 80 * 2, 0);
    cells[cell] = c;
    cells[cell + 1] = static_cast<std::uint8_t>(bg << 4 | fg);
    ++col;
  };
  for (std::size_t at = 9; at < data.size();) {
    const std::uint8_t b = data[at];
    if (b == 1 && at + 8 < data.size()) {
      row = number(at + 1);
      col = number(at + 5);
      at += 9;
    } else if ((b == 2 || b == 4) && at + 5 < data.size()) {
      (b == 2 ? fg : bg) = index(static_cast<std::uint32_t>(number(at + 2) & 0xFFFFFF));
      put(data[at + 1]);
      at += 6;
    } else if (b == 6 && at + 9 < data.size()) {
      fg = index(static_cast<std::uint32_t>(number(at + 2) & 0xFFFFFF));
      bg = index(static_cast<std::uint32_t>(number(at + 6) & 0xFFFFFF));
      put(data[at + 1]);
      at += 10;
    } else {
      put(b);
      ++at;
    }
  }
  return std::make_unique<HeldRows>(std::move(look), std::move(cells));
}

// Plain text: lines of light grey on black, wrapped at the width, tabs every eight columns.
std::unique_ptr<Cells> OpenAscii(Input& input, int columns, std::string& error, bool& read_failed) {
  std::vector<std::uint8_t> data;
  if (!ReadWhole(input, data, error, read_failed)) return nullptr;
  Look look;
  look.cols = columns > 0 ? columns : 80;
  const std::size_t cols = static_cast<std::size_t>(look.cols);
  std::vector<std::uint8_t> cells;
  std::size_t row = 0, col = 0;
  const auto put = [&](std::uint8_t c) {
    if (col >= cols) {
      col = 0;
      ++row;
    }
    if (row >= kMaxRows) return;
    if (cells.size() < (row + 1) * cols * 2) {
      const std::size_t at = cells.size();
      cells.resize((row + 1) * cols * 2);
      for (std::size_t i = at; i < cells.size(); i += 2) cells[i] = ' ', cells[i + 1] = 7;
    }
    cells[(row * cols + col) * 2] = c;
    ++col;
  };
  for (const std::uint8_t b : data) {
    if (b == 0x1A) break;
    if (b == '\r') {
      col = 0;
    } else if (b == '\n') {
      col = 0;
      ++row;
    } else if (b == '\t') {
      const std::size_t to = std::min(cols, (col / 8 + 1) * 8);
      while (col < to) put(' ');
    } else {
      put(b);
    }
  }
  if (cells.empty()) cells.assign(cols * 2, 0);
  for (std::size_t i = 0; i < cells.size(); i += 2)
    if (cells[i + 1] == 0) cells[i] = ' ', cells[i + 1] = 7;
  return std::make_unique<HeldRows>(std::move(look), std::move(cells));
}

bool EndsWith(std::string_view name, const char* ext) {
  const std::size_t n = std::strlen(ext);
  return name.size() > n && strncasecmp(name.data() + name.size() - n, ext, n) == 0;
}

}  // namespace

bool IsCells(Kind kind) {
  return kind != Kind::kAnsi && kind != Kind::kPcBoard && kind != Kind::kAvatar;
}

Kind KindOf(std::string_view name, const std::uint8_t* head, std::size_t size, Record record) {
  if (record.data_type == 6) return Kind::kXBin;
  if (record.data_type == 5) return Kind::kBinaryText;
  if (size >= 5 && std::memcmp(head, "XBIN\x1A", 5) == 0) return Kind::kXBin;
  if (size >= 9 && std::memcmp(head, "\x18TUNDRA24", 9) == 0) return Kind::kTundra;
  if (size >= 4 && std::memcmp(head,
                               "\x04"
                               "1.4",
                               4) == 0)
    return Kind::kIceDraw;
  if (record.data_type == 1) {
    switch (record.file_type) {
      case 0: return Kind::kAscii;
      case 4: return Kind::kPcBoard;
      case 5: return Kind::kAvatar;
      case 8: return Kind::kTundra;
      default: break;
    }
  }
  const std::size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (record.data_type >= 0 && record.data_type != 0) {
    // A record that names another kind of character file is believed, but ArtWorx files
    // carry no mark and are known by their name.
    return EndsWith(base, ".adf") ? Kind::kArtWorx : Kind::kAnsi;
  }
  if (EndsWith(base, ".bin")) return Kind::kBinaryText;
  if (EndsWith(base, ".xb")) return Kind::kXBin;
  if (EndsWith(base, ".adf")) return Kind::kArtWorx;
  if (EndsWith(base, ".idf")) return Kind::kIceDraw;
  if (EndsWith(base, ".tnd")) return Kind::kTundra;
  if (EndsWith(base, ".pcb")) return Kind::kPcBoard;
  if (EndsWith(base, ".avt")) return Kind::kAvatar;
  return Kind::kAnsi;
}

std::unique_ptr<Cells> OpenCells(Kind kind, Input& input, int columns, std::string& error,
                                 bool& read_failed) {
  read_failed = false;
  switch (kind) {
    case Kind::kBinaryText: {
      Look look;
      look.cols = columns > 0 ? columns : 160;
      return std::make_unique<PairRows>(input, std::move(look));
    }
    case Kind::kXBin: return OpenXBin(input, error, read_failed);
    case Kind::kArtWorx: return OpenArtWorx(input, error, read_failed);
    case Kind::kIceDraw: return OpenIceDraw(input, error, read_failed);
    case Kind::kTundra: return OpenTundra(input, error, read_failed);
    case Kind::kAscii: return OpenAscii(input, columns, error, read_failed);
    default: break;
  }
  error = "not a file of cells";
  return nullptr;
}

}  // namespace pc::artfile
