// The start of a program: its arguments, the choice of backend, and an exit code however the
// run ends. The programs' main functions call RunProgramMain and nothing else.
#pragma once

#include <functional>

#include "pc/start/arguments.h"

namespace pc::start {

// Runs `program` on the backend its arguments choose; returns the exit code for main. -h,
// --help and --version print on standard output (0); --window shows the machine in a window
// instead of the terminal; any other argument is refused (2); no terminal is refused (2);
// ProgramExit gives its code; a run-time error is reported (1). In a browser the page gives
// the operand as the first argument and is told how the program ended.
int RunProgramMain(int argc, char** argv, const ProgramInfo& info, void (*program)(),
                   const ProgramOperand& operand = {});

// The same without the arguments, for tools that take their own: `body` runs on the installed
// machine, in the window or on the terminal as `request` says, after the console's start
// state; messages begin with `name`.
int RunMachine(const char* name, const WindowRequest& request,
               const std::function<void(Machine&)>& body);

}  // namespace pc::start
