// How the picture on screen asks to be shown (a file's letter spacing and aspect ratio): a
// request of the program to whoever shows the machine, not VGA state. A window follows them;
// the terminal does not. A mode switch keeps them: whoever sets them clears them.
#pragma once

#include <cstdint>

namespace pc {

struct DisplayHints {
  enum class Aspect : std::uint8_t { kAny, kFourThree, kSquare };
  int cell_dots = 0;  // 8 or 9; 0 leaves it to the viewer
  Aspect aspect = Aspect::kAny;
  bool operator==(const DisplayHints&) const = default;
};

}  // namespace pc
