// The art scene's files beside ANSI: the cell formats (binary text, XBin, ArtWorx, iCE Draw,
// TundraDraw, plain text) read into rows of character and attribute pairs with their palette
// and font, and the byte streams (PCBoard's @X codes, Avatar/0) translated into the console's
// ANSI. Nothing here draws or plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pc::artfile {

enum class Kind {
  kAnsi,  // anything else: a byte stream for the console as it is
  kPcBoard,
  kAvatar,
  kBinaryText,
  kXBin,
  kArtWorx,
  kIceDraw,
  kTundra,
  kAscii,
};

// Whether a file of this kind is read as cells rather than played as a byte stream.
bool IsCells(Kind kind);

// What a piece's record says about it; data_type -1 when it has none.
struct Record {
  int data_type = -1;
  int file_type = 0;
};

// The kind of a file from its record, else its first bytes (`head`, up to 16 of them), else
// its name's extension. Plain text only by its record: without one a text goes through the
// console like ANSI, which shows it the same.
Kind KindOf(std::string_view name, const std::uint8_t* head, std::size_t size, Record record);

// Where the cells' bytes come from.
class Input {
 public:
  virtual ~Input() = default;
  // Up to `count` bytes into `buffer`; `got` 0 at the end. False on a read error.
  virtual bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) = 0;
};

// How the cells look. An empty font: the VGA text mode's own (its 9-dot cells and all);
// otherwise 8-dot glyphs of font_height lines, 256 of them or 512 when font512 (the
// attribute's bit 3 then picks the bank and the foreground has 8 colours).
struct Look {
  int cols = 80;
  std::uint64_t rows = 0;  // the rows the file says it has; 0: as many as it holds
  bool has_palette = false;
  std::array<std::uint32_t, 16> palette{};  // 0xRRGGBB
  int font_height = 16;
  std::vector<std::uint8_t> font;
  bool font512 = false;
  bool ice = false;  // bit 7 of the attribute is a bright background, not blink
};

enum class Status { kRow, kEnd, kCut, kReadError };

// A file's cells, row by row.
class Cells {
 public:
  virtual ~Cells() = default;
  const Look& look() const { return look_; }
  // The next row's look().cols pairs into `cells`. kEnd after the last row (a file of no rows
  // still gives one blank row first); kCut when the file ends inside what its header promised;
  // kReadError when it cannot be read.
  virtual Status Row(std::uint8_t* cells) = 0;

 protected:
  Look look_;
};

// The cells of the file in `input`, its own bytes without a record. `columns`: the width the
// record or the user gives (binary text and plain text; 0: 160 and 80). Null with `error` set
// when the start of the file is not of its kind; `read_failed` then tells a read error.
std::unique_ptr<Cells> OpenCells(Kind kind, Input& input, int columns, std::string& error,
                                 bool& read_failed);

// A byte stream translated into the console's ANSI as it comes, in pieces of any size.
class Translator {
 public:
  virtual ~Translator() = default;
  // Appends to `out` what `bytes` give; a code cut between two calls is kept for the next.
  virtual void Feed(const std::uint8_t* bytes, std::size_t count, std::string& out) = 0;
  // The end of the file: what was kept goes out as it is.
  virtual void Finish(std::string& out) = 0;
};

// The translator of a byte-stream kind (kPcBoard, kAvatar); null for any other.
std::unique_ptr<Translator> TranslatorOf(Kind kind);

// The console's SGR sequence for a PC attribute (bright foreground as bold, bit 7 as blink).
std::string AttributeSgr(std::uint8_t attribute);

}  // namespace pc::artfile
