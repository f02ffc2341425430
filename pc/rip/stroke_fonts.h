// The stroke fonts RIPscrip's fonts 1-10 are drawn with: Hershey faces converted at build time
// by rip/mkstrokes from Debian's hershey-fonts-data (see NOTICE).
#pragma once

#include <array>
#include <string_view>

namespace pc::rip {

// Glyphs of the codes 32-126 in the Hershey fonts' own encoding: a left and a right bound, then
// points, each a pair of letters counted from 'R'; " R" lifts the pen.
extern const std::array<std::array<std::string_view, 95>, 10> kStrokeGlyphs;

}  // namespace pc::rip
