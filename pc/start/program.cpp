/*
 * Turns a command line into one run of the machine: arguments first, then the operand, then the
 * window or the terminal, so a refused argument or operand ends with its exit code before a
 * session exists.
 */
#include "pc/start/program.h"

#include <string>

#include "pc/start/session.h"
#include "pc/start/starts.h"

namespace pc::start {

int RunProgramMain(int argc, char** argv, const ProgramInfo& info, void (*program)(),
                   const ProgramOperand& operand) {
  WindowRequest window;
  const char* place = nullptr;
  if (const int code = ReadArguments(argc, argv, info, operand, window, place); code >= 0)
    return code;
  std::function<void(Machine&)> setup;
  if (std::string error; !TakeOperand(operand, place, setup, error)) {
    ReportError(info.name, error);
    return 2;
  }
  return RunMachine(info.name, window, [program, &setup](Machine& machine) {
    // With no operand given setup stays empty, and calling an empty std::function would throw.
    if (setup) setup(machine);
    program();
  });
}

int RunMachine(const char* name, const WindowRequest& request,
               const std::function<void(Machine&)>& body) {
  if (request.window) return RunMachineInWindow(name, request, body);
  return RunMachineOnTerminal(name, request.graphics, body);
}

}  // namespace pc::start
