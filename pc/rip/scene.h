// A RIPscrip scene drawn as a RIPscrip terminal draws it after a reset: its commands (lines that
// begin with "!|", or anywhere after SOH or STX), the text around them in the text window.
// A viewer shows scenes and is no terminal: mouse fields and buttons are drawn but never
// clicked, queries are answered with nothing, and block-mode transfers are not taken.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/rip/graphics.h"

namespace pc::rip {

// Reads a file the scene names (an icon), by its DOS name; false when there is none.
using FileLoader = std::function<bool(std::string_view name, std::string& bytes)>;

// A MegaNum of `digits` base-36 digits (0-9, A-Z; lower case read as upper); -1 when a digit
// is missing or not one.
int MegaNum(std::string_view digits);

// A BGI icon image (width and height less one as 16-bit little-endian words, then each row as
// four bit planes, intensity first). False when the bytes are not one.
bool DecodeIcon(std::string_view bytes, Image& image);

struct SceneResult {
  std::uint64_t commands = 0;  // commands carried out
  bool cut_short = false;      // the drawing budget ran out before the end
};

// Draws the scene on `page`, which is reset first. `budget` bounds the pixels written or
// examined, so that a hostile scene ends in bounded time.
SceneResult DrawScene(std::string_view bytes, Page& page, const FileLoader& load = {},
                      std::uint64_t budget = 400'000'000);

}  // namespace pc::rip
