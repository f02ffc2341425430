// Pictures of files read as cells (binary text, XBin, ArtWorx, iCE Draw, TundraDraw, plain
// text): each row straight into the picture, with the file's palette and font.
#pragma once

#include <cstdint>
#include <string>

#include "artshow/linereader.h"
#include "pc/artfile/artfile.h"
#include "pc/raster/raster.h"
#include "tools/ansiscreen/picture.h"

namespace ansiscreen {

// Reads the file of `kind` in `source` (its own bytes, no record) row by row into a picture, at
// most `max_rows` rows when that is not 0. A file with its own font is drawn in 8-dot cells
// unless `dots_given`; its iCE colours as the file or `options` say. `columns`: binary and plain
// text's width (0: their own). On failure says why in `error`; `read_failed` tells a bad or
// unreadable file from a failed write.
bool WriteCellsPicture(const std::string& path, pc::artfile::Kind kind, artshow::ByteSource& source,
                       int columns, pc::raster::Options options, bool dots_given, bool four_three,
                       Sizing sizing, std::uint64_t max_rows, int threads, std::string& error,
                       bool& read_failed);

}  // namespace ansiscreen
