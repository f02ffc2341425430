/*
 * Turns a command line into a running machine, on the terminal or in a window, and the way it ends
 * into an exit code. The arguments are read twice: once for help and version, then for the window
 * options and the operand, which are checked before a body is built and handed to one of the two
 * runners. The terminal runner tests the streams and TERM, starts the backend, and only then
 * creates the machine that draws through it. Refusals go to standard error and give 2.
 */
#include "pc/terminal/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/terminal/terminal_backend.h"
#include "pc/terminal/terminal_type.h"
#include "pc/window/run.h"

namespace pc::terminal {
namespace {

// An argument or a message may hold anything; none of it may reach the terminal as a control.
std::string Printable(std::string_view text) {
  std::string out;
  // Bytes from 0x80 up pass unchanged, so UTF-8 survives; as plain char they could be negative and
  // would all turn into '?'.
  for (unsigned char c : text) out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  return out;
}

void Error(const char* name, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", name, Printable(message).c_str());
}

// A paragraph broken into lines of at most 79 columns, each ended, for an 80-column terminal.
std::string Wrapped(std::string_view text) {
  std::string out;
  std::size_t line = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The 1 is the joining space: after 73 columns a 5-letter word makes 79 and stays, a 6-letter
    // word makes 80 and moves down. A word longer than 79 gets a line to itself, unbroken.
    if (line > 0 && line + 1 + word.size() > 79) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    // Without the npos case, end + 1 would wrap to 0 and the last word would repeat forever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out + "\n";
}

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, void (*program)()) {
  // With an empty `take`, any argument that is not an option is refused as unknown.
  return RunOnTerminal(argc, argv, info, program, ProgramOperand{nullptr, nullptr});
}

int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, void (*program)(),
                  const ProgramOperand& operand) {
  // A pass of its own, so that --help works even after an argument the second pass would refuse.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      const std::string usage = operand.take ? std::string(" ") + operand.usage : "";
      std::printf(
          "Usage: %s [OPTION]...%s\n\n%s\nOptions:\n"
          "      --window   show the machine in a window of its own instead of this terminal\n"
          "      --aspect=4:3\n"
          "                 in the window, stretch the picture to the 4:3 screen of a VGA\n"
          "                 monitor (the default, --aspect=square, keeps its dots square)\n"
          "  -h, --help     show this help and exit\n"
          "      --version  show the version and exit\n",
          info.name, usage.c_str(), Wrapped(info.help).c_str());
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", info.name, info.version);
      return 0;
    }
  }
  WindowRequest window;
  const char* place = nullptr;
  bool options_end = false;  // after "--", a name may begin with '-'
  for (int i = 1; i < argc; ++i) {
    std::string error;
    // An empty argument counts as an operand; a lone "-" counts as an option and ends up refused
    // as unknown.
    const bool option = !options_end && argv[i][0] == '-';
    if (option && std::string_view(argv[i]) == "--") {
      options_end = true;
    } else if (option && TakeWindowOption(argv[i], window, error)) {
      if (!error.empty()) {
        Error(info.name, error);
        return 2;
      }
    } else if (operand.take && !option && place != nullptr) {
      Error(info.name,
            "one pack at a time: '" + std::string(argv[i]) + "' is a second (try --help)");
      return 2;
    } else if (operand.take && !option) {
      place = argv[i];
    } else {
      Error(info.name, "unknown argument '" + std::string(argv[i]) + "' (try --help)");
      return 2;
    }
  }
  std::string error;
  if (!CheckWindowRequest(window, error)) {
    Error(info.name, error);
    return 2;
  }
  std::function<void(Machine&)> setup;
  if (place != nullptr && !operand.take(place, setup, error)) {
    Error(info.name, error);
    return 2;
  }
  // `setup` is held by reference, so the body must not outlive this call; it is empty when no
  // operand was given.
  auto body = [program, &setup](Machine& machine) {
    if (setup) setup(machine);
    program();
  };
  if (window.window) return window::RunMachineInWindow(info.name, window.choice, body);
  return RunMachineOnTerminal(info.name, body);
}

bool TakeWindowOption(std::string_view arg, WindowRequest& request, std::string& error) {
  if (arg == "--window") {
    request.window = true;
  } else if (arg == "--aspect=4:3" || arg == "--aspect=square") {
    request.choice.aspect =
        arg == "--aspect=4:3" ? window::Aspect::kFourThree : window::Aspect::kSquare;
    // Set for square too, though that is the default, so that CheckWindowRequest can tell it was
    // asked for.
    request.choice.aspect_chosen = true;
  } else if (arg.starts_with("--aspect")) {
    // Still returns true: a misspelt value gets this message instead of "unknown argument".
    error = "--aspect is 4:3 or square, as in --aspect=4:3";
  } else {
    return false;
  }
  return true;
}

// Called once all arguments are read, since --aspect may come before --window.
bool CheckWindowRequest(const WindowRequest& request, std::string& error) {
  if (request.choice.aspect_chosen && !request.window) {
    error = "--aspect goes with --window";
    return false;
  }
  return true;
}

int RunMachineOnTerminal(const char* name, const std::function<void(Machine&)>& body) {
  const bool display = window::DisplayAvailable();
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    Error(name, std::string("needs a terminal: standard input and output must both be a terminal") +
                    (display ? "; or start it with --window to open a window"
                             : ", and there is no display to open a window on"));
    return 2;
  }

  if (const char* term = std::getenv("TERM"); !CanPlaceCursor(term)) {
    const std::string type =
        term == nullptr || *term == '\0' ? "TERM is not set" : "TERM is " + std::string(term);
    Error(name, "needs a terminal that can place the cursor (" + type + ")" +
                    (display ? "; or start it with --window to open a window"
                             : ", and there is no display to open a window on"));
    return 2;
  }

  TerminalBackend backend(STDIN_FILENO, STDOUT_FILENO, DetectColourDepth());
  if (display) backend.OfferWindow();
  std::string error;
  if (!backend.Start(error)) {
    Error(name, error);
    return 2;
  }
  int code = 0;
  {
    // Declared after the backend it refers to, and in an inner block, so it is destroyed first.
    Machine machine(backend);
    code = RunProgram(machine, body, error);
    // A signal that came while the program was not waiting still decides how it ended.
    if (const int sig = backend.pending_signal(); sig != 0 && code != 128 + sig) {
      code = 128 + sig;
      error.clear();
    }
    // Must come while the machine exists: the last frame is built from its video.
    backend.Shutdown();
  }
  std::fflush(stdout);
  // Printed after the shutdown, so the message lands on the restored screen rather than the one
  // just left.
  if (code == 1 && !error.empty()) Error(name, error);
  return code;
}

}  // namespace pc::terminal
