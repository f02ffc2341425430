// A RIPscrip page put into the EGA's 640x350 16-colour mode: its pixels as they are, its palette
// in the palette registers (EGA colour numbers), the DAC holding the EGA's 64 colours.
#pragma once

#include "pc/rip/graphics.h"
#include "pc/video.h"

namespace pc::rip {

void ShowPage(const Page& page, Video& video);

}  // namespace pc::rip
