// Files whose cells go straight into a picture instead of through the console (binary text,
// XBin, ArtWorx, iCE Draw, TundraDraw, plain text by its record), and the byte streams the
// console plays only once translated (PCBoard, Avatar).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/artfile/artfile.h"
#include "pc/raster/raster.h"
#include "tools/ansiscreen/picture.h"

namespace ansiscreen {

// The file's kind by its record, its first bytes or its name.
pc::artfile::Kind KindOfFile(const std::string& path,
                             const std::optional<artshow::SauceRecord>& sauce);

struct CellsPicture {
  std::string file, png_path;  // empty png_path: no picture was asked for
  pc::raster::Options png;
  bool dots_given = false;
  bool four_three = false;
  Sizing sizing;
  int columns = 0;  // binary and plain text's width; 0: as the record says, else their own
  std::uint64_t max_rows = 0;
  int threads = 1;
};

// Pictures the file from `source` (the whole file; `source_ok` false when it could not be
// opened) as its record asks where the request does not say. Returns the exit code; says what
// went wrong on stderr, names as `shown` gives them.
int PictureOfCells(pc::artfile::Kind kind, CellsPicture request, artshow::ByteSource& source,
                   bool source_ok, const std::optional<artshow::SauceRecord>& sauce,
                   const std::function<std::string(std::string_view)>& shown);

}  // namespace ansiscreen
