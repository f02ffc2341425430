#include "pc/terminal/terminal_type.h"

#include <term.h>

#include <cstdint>
#include <cstring>

#include "pc/host/shared_library.h"

namespace pc::terminal {

bool CanPlaceCursor(const char* term) {
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) return false;
  // Without terminfo nothing is known against the terminal: as for a type it does not know.
  host::SharedLibrary tinfo(SD_TINFO_SONAME);
  decltype(&setupterm) setup = nullptr;
  decltype(&set_curterm) set = nullptr;
  decltype(&del_curterm) del = nullptr;
  decltype(&tigetstr) get_string = nullptr;
  decltype(&tigetflag) get_flag = nullptr;
  if (!tinfo.Get("setupterm", setup) || !tinfo.Get("set_curterm", set) ||
      !tinfo.Get("del_curterm", del) || !tinfo.Get("tigetstr", get_string) ||
      !tinfo.Get("tigetflag", get_flag))
    return true;
  // A terminal of its own, so that the program's screen is never touched here.
  TERMINAL* saved = set(nullptr);  // put back on either way out below
  int found = 0;
  if (setup(term, -1, &found) != 0) {
    set(saved);
    return true;
  }
  char cup_name[] = "cup", hc_name[] = "hc", gn_name[] = "gn";
  const char* cup = get_string(cup_name);
  // (char*)-1 is a capability the entry cancels.
  const bool can = cup != nullptr && reinterpret_cast<std::intptr_t>(cup) != -1 &&
                   get_flag(hc_name) <= 0 && get_flag(gn_name) <= 0;
  del(set(saved));
  return can;
}

}  // namespace pc::terminal
