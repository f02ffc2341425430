// Whether a display is there to open a window on (DISPLAY or WAYLAND_DISPLAY): what a window
// needs, and what the terminal's messages offer.
#pragma once

#include <cstdlib>

namespace pc::host {

inline bool HasDisplay() {
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v != nullptr && *v != '\0') return true;
  }
  return false;
}

}  // namespace pc::host
