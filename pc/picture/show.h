// A picture put into the VGA's video memory as a viewer of the time showed one: mode 13h for
// what fits 320x200, VESA's 640x480 for larger; centred on black, and one larger than 640x480
// scaled down to fit whole.
#pragma once

#include "pc/picture/gif.h"
#include "pc/video.h"

namespace pc::picture {

// What was done to fit the picture, for a caller that says so.
struct Shown {
  int mode = 0;
  bool scaled_down = false;
};

// Sets the graphics mode, loads the DAC from the picture's colours at its 6-bit precision and
// draws the picture. A picture with no pixels shows black.
Shown ShowPicture(const IndexedPicture& picture, Video& video);

}  // namespace pc::picture
