// GIF pictures and RIPscrip scenes for ansiscreen: put into video memory as the viewer shows
// them with --pictures, so that the picture drawn from there is the viewer's.
#pragma once

#include <string>

#include "pc/video.h"

namespace ansiscreen {

// A name ending in .GIF or .RIP (any case).
bool IsPictureFile(const std::string& path);

// Reads the file and shows it in `video`'s graphics mode; false with a reason when it cannot
// be read or shown. A scene's icons are files beside it, named without a path.
bool ShowPictureFile(const std::string& path, pc::Video& video, std::string& error);

}  // namespace ansiscreen
