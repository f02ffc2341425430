// The start of both programs: arguments, the terminal check, the machine on the terminal, and
// an exit code however the program ends.
#pragma once

namespace pc::terminal {

struct ProgramInfo {
  const char* name;     // as in messages: "artshow: ..."
  const char* version;  // e.g. "1.0.0"
  const char* help;     // one paragraph for --help
};

// Runs `program` on the terminal of standard input and output; returns the exit code for main.
// --help and --version print on standard output (0); any other argument is refused (2); no
// terminal is refused (2); ProgramExit gives its code; a run-time error is reported (1).
int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, void (*program)());

}  // namespace pc::terminal
