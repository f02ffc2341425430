/*
 * Finds out what kind of art file a path holds and turns the kinds made of cells into a PNG. The
 * file's record, when there is one, fills in width, colours, cell width and shape; the merged
 * request then goes to WriteCellsPicture, and its result becomes an exit code and a message on
 * stderr.
 */
#include "tools/ansiscreen/cells_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

#include "tools/ansiscreen/cells_picture.h"

namespace ansiscreen {

// Gathers up to 16 leading bytes for KindOf. Reading at offset 0 fails on a pipe without consuming
// anything, and O_NONBLOCK keeps the open from waiting for a pipe's writer. A failed open or read
// leaves n at 0, so the record and the path decide alone.
pc::artfile::Kind KindOfFile(const std::string& path,
                             const std::optional<artshow::SauceRecord>& sauce) {
  pc::artfile::Record record;
  if (sauce) record = {sauce->data_type, sauce->file_type};
  std::uint8_t head[16];
  ssize_t n = 0;
  // A file that can be read from its start may show its mark.
  if (const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    n = std::max<ssize_t>(pread(fd, head, sizeof head, 0), 0);
    close(fd);
  }
  return pc::artfile::KindOf(path, head, static_cast<std::size_t>(n), record);
}

int PictureOfCells(pc::artfile::Kind kind, CellsPicture r, artshow::ByteSource& source,
                   bool source_ok, const std::optional<artshow::SauceRecord>& sauce,
                   const std::function<std::string(std::string_view)>& shown) {
  using pc::artfile::Kind;
  const char* what = kind == Kind::kXBin      ? "an XBin picture"
                     : kind == Kind::kArtWorx ? "an ArtWorx picture"
                     : kind == Kind::kIceDraw ? "an iCE Draw picture"
                     : kind == Kind::kTundra  ? "a TundraDraw picture"
                     : kind == Kind::kAscii   ? "plain text"
                                              : "binary text";
  // Tested before any content is read, since these kinds have no other output than a picture.
  if (r.png_path.empty()) {
    std::cerr << "ansiscreen: " << shown(r.file) << " is " << what
              << ", which has no screen to play; picture it with --png\n";
    return 1;
  }
  artshow::LimitedSource bytes(source, sauce ? sauce->content_bytes : UINT64_MAX);
  std::string error;
  bool read_failed = false;
  bool ok = false;
  if (source_ok) {
    // The width the record gives (binary text: its file type, half the width; plain text: its
    // first number), and its flags as for ANSI.
    int cols = 0;
    // The record's settings are not applied to XBin. For the others, flags of 0x0D give bright
    // backgrounds (bit 0), 9 dots (bits 1 and 2 hold 2) and the 4:3 shape (bits 3 and 4 hold 1).
    if (sauce && kind != Kind::kXBin) {
      if (kind == Kind::kBinaryText && sauce->file_type != 0) cols = sauce->file_type * 2;
      if (kind == Kind::kAscii && sauce->tinfo[0] != 0) cols = sauce->tinfo[0];
      if ((sauce->flags & 0x01) != 0) r.png.bright_backgrounds = true;
      const int dots = (sauce->flags >> 1) & 3;
      // A cell width given in the request wins over the record's; the values 0 and 3 choose
      // nothing.
      if (!r.dots_given && (dots == 1 || dots == 2)) {
        r.png.cell_dots = dots == 1 ? 8 : 9;
        r.dots_given = true;
      }
      r.four_three = ((sauce->flags >> 3) & 3) == 1;
    }
    // The request's width replaces the record's, so this must follow the block above. A binary
    // text record with file type 80 gives 160 columns, unless the request names its own. The call
    // below caps either at 4096, and 0 leaves the choice to the reader.
    if (r.columns != 0) cols = r.columns;
    ok = WriteCellsPicture(r.png_path, kind, bytes, std::min(cols, 4096), r.png, r.dots_given,
                           r.four_three, r.sizing, r.max_rows, r.threads, error, read_failed);
  }
  if (ok) return 0;
  if (!source_ok || read_failed) {
    std::cerr << "ansiscreen: cannot read " << shown(r.file) << ": "
              << (source_ok ? error : std::strerror(errno)) << "\n";
  } else {
    std::cerr << "ansiscreen: cannot write " << shown(r.png_path) << ": " << error << "\n";
  }
  return 1;
}

}  // namespace ansiscreen
