// Which terminal types can show the machine, by the terminfo database the system has.
#include "pc/terminal/terminal_type.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalType, OnlyTypesThatPlaceTheCursor) {
  const struct {
    const char* term;
    bool can;
  } cases[] = {
      {nullptr, false},
      {"", false},
      {"dumb", false},
      {"xterm", true},
      {"vt100", true},  // cursor addressing without an alternate screen is enough
      {"linux", true},
      {"no-such-terminal-type", true},  // unknown here, likely an ANSI terminal elsewhere
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pc::terminal::CanPlaceCursor(c.term), c.can) << (c.term ? c.term : "(unset)");
  }
}

}  // namespace
