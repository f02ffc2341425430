/*
 * Turns a console font's bytes into glyph bitmaps and a map from code points to glyph numbers.
 * ReadPsf gathers the file in memory and hands it to ParsePsf, which picks the version from the
 * leading bytes. The order inside is fixed: the sizes are filled in first because TakeBitmaps
 * computes its length from them, and the Unicode table is looked for right after the bitmaps just
 * taken. Bad data ends in a std::runtime_error.
 */
#include "pc/raster/psf.h"

#include <zlib.h>

#include <stdexcept>

namespace pc::raster {
namespace {

constexpr std::uint32_t kPsf2Magic = 0x864AB572;
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTable = 0x02;
constexpr std::uint8_t kPsf1ModeHasSequences = 0x04;
constexpr std::uint32_t kPsf2HasTable = 0x01;

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error("PSF font: " + why); }

// The caller makes sure that four bytes are there. The top byte is widened before its shift, as an
// int shifted by 24 could reach the sign bit.
std::uint32_t Le32(std::span<const std::uint8_t> d, std::size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) |
         (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

void TakeBitmaps(std::span<const std::uint8_t> d, std::size_t at, PsfFont& font) {
  const std::size_t bytes =
      static_cast<std::size_t>(font.glyph_count) * font.height * font.row_bytes;
  if (at + bytes > d.size()) Fail("glyphs cut short");
  font.bitmaps.assign(d.begin() + static_cast<std::ptrdiff_t>(at),
                      d.begin() + static_cast<std::ptrdiff_t>(at + bytes));
}

// Version 1 table: for each glyph, 16-bit code points, then FFFEh-led sequences, then FFFFh.
void ReadTable1(std::span<const std::uint8_t> d, std::size_t at, PsfFont& font) {
  int glyph = 0;
  bool in_sequence = false;
  for (; glyph < font.glyph_count && at + 1 < d.size(); at += 2) {
    const char32_t u = d[at] | (d[at + 1] << 8);
    if (u == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (u == 0xFFFE) {
      in_sequence = true;  // a combining sequence names no single code point
    } else if (!in_sequence) {
      // emplace keeps an entry already there, so a code point listed twice stays with the lower
      // glyph.
      font.unicode.emplace(u, glyph);
    }
  }
  // The last glyph needs its FFFFh as well: only a terminator moves the count on.
  if (glyph < font.glyph_count) Fail("Unicode table cut short");
}

// Version 2 table: the same in UTF-8, with FEh leading sequences and FFh ending a glyph.
void ReadTable2(std::span<const std::uint8_t> d, std::size_t at, PsfFont& font) {
  int glyph = 0;
  bool in_sequence = false;
  while (glyph < font.glyph_count && at < d.size()) {
    const std::uint8_t b = d[at];
    if (b == 0xFF) {
      ++glyph;
      in_sequence = false;
      ++at;
      continue;
    }
    if (b == 0xFE) {
      in_sequence = true;
      ++at;
      continue;
    }
    const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > d.size()) Fail("bad UTF-8 in the Unicode table");
    // The shift leaves the lead byte's payload bits: E2 94 80 is three long and keeps 2, which
    // grows to 94h and then 2500h.
    char32_t u = length == 1 ? b : b & (0x7F >> length);
    for (int k = 1; k < length; ++k) u = (u << 6) | (d[at + k] & 0x3F);
    at += length;
    if (!in_sequence) font.unicode.emplace(u, glyph);
  }
  if (glyph < font.glyph_count) Fail("Unicode table cut short");
}

}  // namespace

PsfFont ParsePsf(std::span<const std::uint8_t> d) {
  PsfFont font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const std::uint8_t mode = d[2];
    font.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
    font.width = 8;
    font.height = d[3];
    font.row_bytes = 1;
    TakeBitmaps(d, 4, font);
    if (mode & (kPsf1ModeHasTable | kPsf1ModeHasSequences))
      ReadTable1(d, 4 + font.bitmaps.size(), font);
  } else if (d.size() >= 32 && Le32(d, 0) == kPsf2Magic) {
    const std::uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16);
    const std::uint32_t glyph_bytes = Le32(d, 20), height = Le32(d, 24), width = Le32(d, 28);
    // These limits also keep the products below small: at most 65536 glyphs of 64 rows of 8 bytes,
    // 32 MiB.
    if (count == 0 || count > 65536 || width == 0 || width > 64 || height == 0 || height > 64) {
      Fail("implausible size");
    }
    font.glyph_count = static_cast<int>(count);
    font.width = static_cast<int>(width);
    font.height = static_cast<int>(height);
    font.row_bytes = static_cast<int>((width + 7) / 8);
    if (glyph_bytes != static_cast<std::uint32_t>(font.row_bytes * font.height)) {
      Fail("glyph size does not match its width and height");
    }
    // The bitmaps begin where the header says it ends, so a longer header is skipped over.
    TakeBitmaps(d, header, font);
    if (flags & kPsf2HasTable) ReadTable2(d, header + font.bitmaps.size(), font);
  } else {
    Fail("not a PSF font");
  }
  // Only version 1 can get here with no height, since its height byte is taken unchecked.
  if (font.height == 0) Fail("glyphs of no height");
  return font;
}

PsfFont ReadPsf(const std::string& path) {
  // gzread passes an uncompressed file through as it is.
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  std::vector<std::uint8_t> data;
  std::uint8_t block[16384];
  int got = 0;
  while ((got = gzread(file, block, sizeof block)) > 0) data.insert(data.end(), block, block + got);
  // Noted before closing, so that the handle is released whether or not the read failed.
  const bool failed = got < 0;
  gzclose(file);
  if (failed) throw std::runtime_error("cannot read " + path);
  return ParsePsf(data);
}

}  // namespace pc::raster
