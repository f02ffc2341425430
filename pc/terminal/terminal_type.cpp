#include "pc/terminal/terminal_type.h"

#include <term.h>

#include <cstdint>
#include <cstring>

namespace pc::terminal {

bool CanPlaceCursor(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  // A terminal of its own, so that the program's screen is never touched here.
  TERMINAL* saved = cur_term;
  int found = 0;
  if (setupterm(term, -1, &found) != 0) {
    set_curterm(saved);
    return true;
  }
  char cup_name[] = "cup", hc_name[] = "hc", gn_name[] = "gn";
  const char* cup = tigetstr(cup_name);
  // (char*)-1 is a capability the entry cancels.
  const bool can = cup != nullptr && reinterpret_cast<std::intptr_t>(cup) != -1 &&
                   tigetflag(hc_name) <= 0 && tigetflag(gn_name) <= 0;
  del_curterm(set_curterm(saved));
  return can;
}

}  // namespace pc::terminal
