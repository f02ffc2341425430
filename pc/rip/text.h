// Graphics text as RIPscrip scenes ask for it: font 0 is the 8x8 BIOS font, its dots enlarged
// for sizes above 1; fonts 1-10 are stroke fonts, drawn here with the nearest Hershey faces.
#pragma once

#include <string_view>

#include "pc/rip/graphics.h"

namespace pc::rip {

struct FontStyle {
  int font = 0;  // 0-10
  bool vertical = false;
  int size = 1;  // 1-10
};

// The scan lines from the top of a line of text to its baseline and to its lowest dot.
struct FontMetrics {
  int base = 0;
  int drop = 0;
  int height = 0;  // a line's full height
};
FontMetrics MetricsOf(const FontStyle& style);

// The advance of `text` along its direction, in pixels.
int TextWidth(const FontStyle& style, std::string_view text);

// Draws `text` with its cell's top left at (x, y) of the viewport (for vertical text, its
// bottom left, the text going up), in `colour` and the graphics' write mode. Returns the
// advance.
int DrawText(Graphics& graphics, const FontStyle& style, int x, int y, int colour,
             std::string_view text);

}  // namespace pc::rip
