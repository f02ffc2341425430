// A program's arguments: -h, --help, --version, --window, --aspect, --graphics, --, and its
// operand.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pc/window/layout.h"

namespace pc {
class Machine;
}

namespace pc::start {

struct ProgramInfo {
  const char* name;     // as in messages: "artshow: ..."
  const char* version;  // as the program's own screens show it, e.g. "1.20"
  const char* help;     // one paragraph for --help, wrapped when printed
};

// A program that takes one operand, such as where to start: `take` sees it before the terminal
// is taken and refuses it (false, with a message: exit 2) or sets what to do on the machine
// before the program runs. `usage` names it in --help.
struct ProgramOperand {
  const char* usage = nullptr;  // e.g. "[PACK.ZIP | FOLDER]"
  std::function<bool(const char* operand, std::function<void(Machine&)>& setup, std::string& error)>
      take;
};

// On a terminal: the VGA's pixels as images (--graphics=auto|sixel|kitty|off).
enum class Graphics { kOff, kAuto, kSixel, kKitty };

// --window, --aspect=4:3|square and --graphics.
struct WindowRequest {
  bool window = false;
  window::Aspect aspect = window::Aspect::kSquare;
  bool aspect_chosen = false;  // the user's choice outweighs the file's hint
  Graphics graphics = Graphics::kOff;
  bool graphics_chosen = false;
};
// For tools that take their own arguments: true when `arg` is one of the window's options
// (with `error` set when its value is wrong).
bool TakeWindowOption(std::string_view arg, WindowRequest& request, std::string& error);
// False, with `error` set, when the options do not go together (--aspect without --window,
// --graphics with it).
bool CheckWindowRequest(const WindowRequest& request, std::string& error);

// What the arguments ask for: -1 to go on with `window` and `place` (the operand, null when
// none was given) set; else the exit code, with --help or --version printed on standard output
// (0), or a refusal on standard error (2).
int ReadArguments(int argc, char** argv, const ProgramInfo& info, const ProgramOperand& operand,
                  WindowRequest& window, const char*& place);

// Hands `place` (none: null) to the program's operand, which refuses it (false, with `error`
// set) or says what to do on the machine before the program runs.
inline bool TakeOperand(const ProgramOperand& operand, const char* place,
                        std::function<void(Machine&)>& setup, std::string& error) {
  return place == nullptr || !operand.take || operand.take(place, setup, error);
}

}  // namespace pc::start
