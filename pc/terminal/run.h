// The start of both programs: arguments, the terminal check, the machine on the terminal, and
// an exit code however the program ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pc/window/run.h"

namespace pc {
class Machine;
}

namespace pc::terminal {

struct ProgramInfo {
  const char* name;     // as in messages: "artshow: ..."
  const char* version;  // as the program's own screens show it, e.g. "1.20"
  const char* help;     // one paragraph for --help, wrapped when printed
};

// Runs `program` on the terminal of standard input and output; returns the exit code for main.
// -h, --help and --version print on standard output (0); --window shows the machine in a window
// instead; any other argument is refused (2); no terminal is refused (2); ProgramExit gives its
// code; a run-time error is reported (1).
int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, void (*program)());

// A program that takes one operand, such as where to start: `take` sees it before the terminal
// is taken and refuses it (false, with a message: exit 2) or sets what to do on the machine
// before the program runs. `usage` names it in --help.
struct ProgramOperand {
  const char* usage;  // e.g. "[PACK.ZIP | FOLDER]"
  std::function<bool(const char* operand, std::function<void(Machine&)>& setup, std::string& error)>
      take;
};
int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, void (*program)(),
                  const ProgramOperand& operand);

// --window and --aspect=4:3|square, for tools that take their own arguments: true when `arg`
// is one of them (with `error` set when its value is wrong).
struct WindowRequest {
  bool window = false;
  window::WindowChoice choice;
};
bool TakeWindowOption(std::string_view arg, WindowRequest& request, std::string& error);
// False, with `error` set, when the options do not go together (--aspect without --window).
bool CheckWindowRequest(const WindowRequest& request, std::string& error);

// The same without the arguments, for tools that take their own: `body` runs on the installed
// machine after the console's start state; messages begin with `name`.
int RunMachineOnTerminal(const char* name, const std::function<void(Machine&)>& body);

}  // namespace pc::terminal
