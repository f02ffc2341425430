// The programs' start in a window: the machine on the window backend, with the exit code,
// run-time errors and the last screen as on the terminal.
#pragma once

#include <functional>

#include "pc/window/layout.h"

namespace pc {
class Machine;
}

namespace pc::window {

struct WindowChoice {
  Aspect aspect = Aspect::kSquare;
  bool aspect_chosen = false;
};

// Runs `body` on a machine shown in a window titled `name`; returns the exit code for main.
// No display: a message and 2.
int RunMachineInWindow(const char* name, const WindowChoice& choice,
                       const std::function<void(Machine&)>& body);

// Whether a display is there to open a window on (what the terminal's messages offer).
bool DisplayAvailable();

}  // namespace pc::window
