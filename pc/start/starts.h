// The machine on each host's backend, as the start-up chooses it.
#pragma once

#include <functional>
#include <string>

#include "pc/start/arguments.h"

namespace pc::start {

// The machine on the terminal of standard input and output, as text or (`graphics`) as images;
// no terminal, or one that cannot place the cursor, is refused (2).
int RunMachineOnTerminal(const char* name, Graphics graphics,
                         const std::function<void(Machine&)>& body);

// The machine in a window, its backend loaded for the purpose; no display, or no window
// module, is refused (2). The last screen is left on the terminal it was started from.
int RunMachineInWindow(const char* name, const WindowRequest& request,
                       const std::function<void(Machine&)>& body);

}  // namespace pc::start
