// Bytes played into ansiscreen's whole-piece picture, in pieces cut where the input says: every
// row must go into the picture as the console, fed one byte at a time, had it when the row
// left the top of the screen, and then the last screen's rows down to its last drawn one. The
// same bytes as binary text of a width the input gives, shrunk or enlarged as it says, must
// make a picture, and after an XBin file's mark they must make one or be refused, never more.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/video.h"
#include "tools/ansiscreen/cells_picture.h"
#include "tools/ansiscreen/picture.h"

namespace {

constexpr std::size_t kRowBytes = 160;

// The last screen's rows down to its last one that shows anything, as the picture takes them.
void AddLastScreen(const pc::Video& video, std::vector<std::uint8_t>& rows) {
  int last = -1;
  for (int row = 0; row < video.rows(); ++row) {
    for (int col = 0; col < video.cols(); ++col) {
      const std::uint8_t* cell = video.Cell(0, row, col);
      const bool blank =
          (cell[0] == 0 || cell[0] == ' ' || cell[0] == 0xFF) && (cell[1] & 0x70) == 0;
      if (!blank) last = row;
    }
  }
  for (int row = 0; row <= last; ++row) {
    const std::uint8_t* cells = video.Cell(0, row, 0);
    rows.insert(rows.end(), cells, cells + kRowBytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t cut = data[0];  // the pieces' length, as a write hands them
  ++data;
  --size;

  std::vector<std::uint8_t> want;
  {
    pc::Video video;
    pc::AnsiConsole console(video);
    std::uint8_t top[kRowBytes];
    for (std::size_t i = 0; i < size; ++i) {
      std::memcpy(top, video.Page(0), kRowBytes);
      const std::uint64_t before = video.scroll_count();
      console.Write(data + i, 1);
      if (video.scroll_count() != before) want.insert(want.end(), top, top + kRowBytes);
    }
    AddLastScreen(video, want);
  }

  std::vector<std::uint8_t> got;
  pc::Video video;
  pc::AnsiConsole console(video);
  ansiscreen::WholePicture picture(video, console, {}, {});
  std::string error;
  if (!picture.Open("/dev/null", {}, false, 1, error)) std::abort();
  picture.OnRow(
      [&got](const std::uint8_t* cells) { got.insert(got.end(), cells, cells + kRowBytes); });
  const std::size_t piece = 1 + cut * 17u;
  for (std::size_t at = 0; at < size; at += piece)
    picture.Write(data + at, std::min(piece, size - at));
  if (!picture.Finish(error)) std::abort();
  // Nothing drawn gives one blank row.
  if (want.empty() ? got.size() != kRowBytes : got != want) std::abort();

  artshow::MemorySource source(data, size);
  ansiscreen::Sizing sizing;
  if (cut & 0x80)
    sizing.thumb_width = 1 + cut % 97;
  else
    sizing.scale = 1 + cut % 3;
  bool read_failed = false;
  if (!ansiscreen::WriteCellsPicture("/dev/null", pc::artfile::Kind::kBinaryText, source,
                                     1 + cut % 200, {}, false, false, sizing, 0, 1, error,
                                     read_failed))
    std::abort();

  std::vector<std::uint8_t> xbin = {'X', 'B', 'I', 'N', 0x1A};
  xbin.insert(xbin.end(), data, data + size);
  artshow::MemorySource xbin_source(xbin.data(), xbin.size());
  // Enlarged only: a thumbnail wider than a narrow file's picture is the caller's fault.
  ansiscreen::Sizing enlarged;
  enlarged.scale = 1 + cut % 3;
  if (!ansiscreen::WriteCellsPicture("/dev/null", pc::artfile::Kind::kXBin, xbin_source, 0, {},
                                     false, false, enlarged, 0, 1, error, read_failed) &&
      !read_failed)
    std::abort();  // only the file may be at fault: /dev/null takes any picture
  return 0;
}
