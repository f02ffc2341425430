#include "tools/ansiscreen/cells_file.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "tools/ansiscreen/xbin.h"

namespace ansiscreen {

CellsFile CellsFileOf(const std::string& path, const std::optional<artshow::SauceRecord>& sauce) {
  if (sauce && sauce->data_type == 6) return CellsFile::kXBin;
  if (sauce && sauce->data_type == 5) return CellsFile::kBinaryText;
  // A file that can be read from its start may show its mark.
  if (const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
    std::uint8_t head[5];
    const ssize_t n = pread(fd, head, sizeof head, 0);
    close(fd);
    if (n == static_cast<ssize_t>(sizeof head) && IsXBin(head, sizeof head))
      return CellsFile::kXBin;
  }
  if (sauce) return CellsFile::kNone;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  const bool bin = name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".bin") == 0;
  return bin ? CellsFile::kBinaryText : CellsFile::kNone;
}

int PictureOfCells(CellsFile kind, CellsPicture r, artshow::ByteSource& source, bool source_ok,
                   const std::optional<artshow::SauceRecord>& sauce,
                   const std::function<std::string(std::string_view)>& shown) {
  const char* what = kind == CellsFile::kXBin ? "an XBin picture" : "binary text";
  if (r.png_path.empty()) {
    std::cerr << "ansiscreen: " << shown(r.file) << " is " << what
              << ", which has no screen to play; picture it with --png\n";
    return 1;
  }
  artshow::LimitedSource bytes(source, sauce ? sauce->content_bytes : UINT64_MAX);
  std::string error;
  bool read_failed = false;
  bool ok = false;
  if (source_ok && kind == CellsFile::kXBin) {
    ok = WriteXBinPicture(r.png_path, bytes, r.png, r.dots_given, r.four_three, r.sizing,
                          r.max_rows, r.threads, error, read_failed);
  } else if (source_ok) {
    // Binary text: 160 columns unless the record gives the width (its file type, half the
    // width); its flags as for ANSI.
    int cols = 160;
    if (sauce) {
      if (sauce->file_type != 0) cols = sauce->file_type * 2;
      if ((sauce->flags & 0x01) != 0) r.png.bright_backgrounds = true;
      const int dots = (sauce->flags >> 1) & 3;
      if (!r.dots_given && (dots == 1 || dots == 2)) r.png.cell_dots = dots == 1 ? 8 : 9;
      r.four_three = ((sauce->flags >> 3) & 3) == 1;
    }
    if (r.columns != 0) cols = r.columns;
    ok = WriteBinaryPicture(r.png_path, bytes, cols, r.png, r.four_three, r.sizing, r.max_rows,
                            r.threads, error, read_failed);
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
