// The screen as text for the host: coloured UTF-8 (ansiscreen --text, the last screen a window
// leaves on the terminal it was started from) and the cell dump (--cells, window snapshots).
#pragma once

#include <string>
#include <string_view>

#include "pc/terminal/renderer.h"
#include "pc/video.h"

namespace pc::start {

struct TextForm {
  terminal::ColourDepth depth = terminal::ColourDepth::kTrueColour;
  // A 40-column mode in two terminal columns a cell, as a terminal shows it.
  bool wide = false;
  // Blank rows at the bottom and blanks at line ends (on black) left out.
  bool trimmed = false;
};

// The form of the last screen, as the terminal backend would have left it.
inline TextForm LastScreenForm(terminal::ColourDepth depth) { return {depth, true, true}; }

// The displayed page, one line a row, each ended with a reset: every cell as its glyph, its
// attribute as colours of the palette in force, set again wherever the attribute changes; a
// blinking character with SGR 5, the background's bright half with blinking off.
std::string ScreenText(const Video& video, const TextForm& form);

// The displayed page's cells: character then attribute, row by row.
inline std::string_view CellDump(const Video& video) {
  return {reinterpret_cast<const char*>(video.Page(video.active_page())),
          static_cast<std::size_t>(video.cols()) * video.rows() * 2};
}

}  // namespace pc::start
