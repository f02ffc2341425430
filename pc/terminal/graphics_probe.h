// What a terminal can draw besides text, asked of the terminal itself: pixels as sixel images
// (a Primary Device Attributes reply that lists them), the kitty graphics and keyboard
// protocols (their queries answered), and the size of its cells in pixels. The device
// attributes query goes last: nearly every terminal answers it, and in order, so its reply
// ends the wait for the others; one that answers nothing is given up on after a short time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc::terminal {

// What the user asked for; kAuto takes what the terminal says it can do.
enum class GraphicsChoice { kOff, kAuto, kSixel, kKitty };
// What the backend draws with.
enum class GraphicsProtocol { kText, kSixel, kKitty };

// The queries, in the order the replies are read.
inline constexpr char kProbeQueries[] =
    "\x1b[14t\x1b[16t"                            // text area and cell in pixels
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
    "\x1b[?u"                                     // kitty keyboard
    "\x1b[c";                                     // device attributes, answered by all

struct TerminalAbilities {
  bool answered = false;  // the device attributes reply came
  bool sixel = false;
  bool kitty_graphics = false;
  bool kitty_keyboard = false;
  int area_w = 0, area_h = 0;  // the text area in pixels (0: not said)
  int cell_w = 0, cell_h = 0;  // one cell in pixels (0: not said)
};

// Reads the terminal's replies out of `bytes`; what is not a reply (keys typed meanwhile) is
// appended to `other`, in order. An unfinished reply at the end is left in `rest`.
TerminalAbilities ReadReplies(std::string_view bytes, std::string& other, std::string& rest);

// Whether the environment says the program runs inside a terminal multiplexer (tmux, screen),
// which keeps graphics of its own panes to itself.
bool InsideMultiplexer();

// Asks the terminal on `in_fd`/`out_fd` (already raw) and waits at most `timeout_us` for the
// answer. Keys typed meanwhile are returned in `typed`, to be decoded as keys.
TerminalAbilities ProbeTerminal(int in_fd, int out_fd, std::uint64_t timeout_us,
                                std::string& typed);

// The protocol `choice` comes to on a terminal with `abilities` (kAuto: kitty's, which keeps
// every colour, before sixel; text when neither, or inside a multiplexer).
GraphicsProtocol ChooseProtocol(GraphicsChoice choice, const TerminalAbilities& abilities,
                                bool multiplexer);

}  // namespace pc::terminal
