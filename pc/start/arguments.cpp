/*
 * Reads a program's command line in two passes and tells the caller whether to go on.
 * ReadArguments first looks for a request for help or the version, then offers each option to
 * TakeWindowOption and keeps the one operand a program may take. CheckWindowRequest judges the
 * options together once all are read. A result of -1 means carry on, 0 that the answer was
 * printed, and 2 that an error was reported.
 */
#include "pc/start/arguments.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "pc/start/session.h"

namespace pc::start {
namespace {

// A paragraph broken into lines of at most 79 columns, each ended, for an 80-column terminal.
std::string Wrapped(std::string_view text) {
  std::string out;
  std::size_t line = 0;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // A word joins the line when it still fits with its space: after 70 columns, 8 letters make 79
    // and stay, 9 go to the next line. A word longer than 79 is left whole on its own line.
    if (line > 0 && line + 1 + word.size() > 79) {
      out += '\n';
      line = 0;
    } else if (line > 0) {
      out += ' ';
      ++line;
    }
    out += word;
    line += word.size();
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return out + "\n";
}

void PrintHelp(const ProgramInfo& info, const ProgramOperand& operand) {
  const std::string usage = operand.take ? std::string(" ") + operand.usage : "";
  std::printf(
      "Usage: %s [OPTION]...%s\n\n%s\nOptions:\n"
      "      --window   show the machine in a window of its own instead of this terminal\n"
      "      --aspect=4:3\n"
      "                 in the window, stretch the picture to the 4:3 screen of a VGA\n"
      "                 monitor (the default, --aspect=square, keeps its dots square)\n"
      "      --graphics=auto|sixel|kitty|off\n"
      "                 on a terminal that draws images, show the VGA's own pixels: sixel,\n"
      "                 the kitty graphics protocol, or auto, whichever the terminal offers\n"
      "                 (the default, off, draws the screen in the terminal's own font)\n"
      "  -h, --help     show this help and exit\n"
      "      --version  show the version and exit\n",
      info.name, usage.c_str(), Wrapped(info.help).c_str());
}

}  // namespace

int ReadArguments(int argc, char** argv, const ProgramInfo& info, const ProgramOperand& operand,
                  WindowRequest& window, const char*& place) {
  // Goes first so that --help is answered even beside a wrong argument. It stops at "--", after
  // which --help is a name.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      PrintHelp(info, operand);
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", info.name, info.version);
      return 0;
    }
  }
  bool options_end = false;  // after "--", a name may begin with '-'
  for (int i = 1; i < argc; ++i) {
    std::string error;
    // An empty argument has the terminating null as its first character, so it counts as an
    // operand, not an option.
    const bool option = !options_end && argv[i][0] == '-';
    if (option && std::string_view(argv[i]) == "--") {
      options_end = true;
    } else if (option && TakeWindowOption(argv[i], window, error)) {
      if (!error.empty()) {
        ReportError(info.name, error);
        return 2;
      }
    } else if (operand.take && !option && place != nullptr) {
      ReportError(info.name,
                  "one pack at a time: '" + std::string(argv[i]) + "' is a second (try --help)");
      return 2;
    } else if (operand.take && !option) {
      // place points into argv, not at a copy; it must come in null, or the first operand is
      // refused as a second.
      place = argv[i];
    } else {
      ReportError(info.name, "unknown argument '" + std::string(argv[i]) + "' (try --help)");
      return 2;
    }
  }
  std::string error;
  // Waits for the end, so --aspect=4:3 may come before --window.
  if (!CheckWindowRequest(window, error)) {
    ReportError(info.name, error);
    return 2;
  }
  return -1;
}

// Returns true for an option it knows even when the value is bad, with error saying why; false
// leaves error alone and means the option is not one of these.
bool TakeWindowOption(std::string_view arg, WindowRequest& request, std::string& error) {
  if (arg == "--window") {
    request.window = true;
  } else if (arg == "--aspect=4:3" || arg == "--aspect=square") {
    request.aspect = arg == "--aspect=4:3" ? window::Aspect::kFourThree : window::Aspect::kSquare;
    request.aspect_chosen = true;
  } else if (arg.starts_with("--aspect")) {
    error = "--aspect is 4:3 or square, as in --aspect=4:3";
  } else if (arg.starts_with("--graphics")) {
    static constexpr struct {
      std::string_view name;
      Graphics graphics;
    } kChoices[] = {{"auto", Graphics::kAuto},
                    {"sixel", Graphics::kSixel},
                    {"kitty", Graphics::kKitty},
                    {"off", Graphics::kOff}};
    constexpr std::string_view kPrefix = "--graphics=";
    const std::string_view value =
        arg.starts_with(kPrefix) ? arg.substr(kPrefix.size()) : std::string_view();
    // Set first and cleared by a match, so a bare --graphics, whose value is empty, or an unknown
    // choice keeps the message.
    error = "--graphics is auto, sixel, kitty or off, as in --graphics=auto";
    for (const auto& choice : kChoices) {
      if (!value.empty() && value == choice.name) {
        request.graphics = choice.graphics;
        request.graphics_chosen = true;
        error.clear();
      }
    }
  } else {
    return false;
  }
  return true;
}

bool CheckWindowRequest(const WindowRequest& request, std::string& error) {
  if (request.aspect_chosen && !request.window) {
    error = "--aspect goes with --window";
    return false;
  }
  // --graphics=off asks for no pixels in the terminal, so it may stand beside --window.
  if (request.graphics_chosen && request.graphics != Graphics::kOff && request.window) {
    error = "--graphics is for the terminal: a window draws the VGA's pixels already";
    return false;
  }
  return true;
}

}  // namespace pc::start
