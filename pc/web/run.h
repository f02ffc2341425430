// The programs' start in a web browser: the machine on the page's backend. The page gives the
// arguments (a pack to open) and is told how the program ended.
#pragma once

#include "pc/terminal/run.h"

namespace pc::web {

// The same description and operand as on the terminal. An operand the program refuses ends it
// with code 2 and the message shown on the page; ProgramExit gives its code.
int RunInBrowser(int argc, char** argv, const terminal::ProgramInfo& info, void (*program)(),
                 const terminal::ProgramOperand& operand = {nullptr, nullptr});

}  // namespace pc::web
