// XBin pictures: binary text with its own size, palette and font, perhaps compressed.
#pragma once

#include <cstdint>
#include <string>

#include "artshow/linereader.h"
#include "pc/raster/raster.h"
#include "tools/ansiscreen/picture.h"

namespace ansiscreen {

// Whether `head` (the file's first bytes) begins as an XBin file does.
bool IsXBin(const std::uint8_t* head, std::size_t size);

// Reads the XBin file in `source` (its own bytes, no SAUCE record) row by row into a picture:
// its palette and font when it has them, else the VGA's; 8-dot cells unless `options` asks for
// 9; its non-blink flag as iCE colours, as `options` may also ask. On failure says why in
// `error`; `read_failed` tells a bad or unreadable file from a failed write.
bool WriteXBinPicture(const std::string& path, artshow::ByteSource& source,
                      pc::raster::Options options, bool dots_given, bool four_three, Sizing sizing,
                      std::uint64_t max_rows, int threads, std::string& error, bool& read_failed);

}  // namespace ansiscreen
