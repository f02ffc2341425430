/*
 * Finds out what the terminal can do by writing queries and sorting what comes back into replies
 * and typed keys, then picks how to draw. ProbeTerminal hands all the bytes read so far to
 * ReadReplies after each read; that cuts them into escape sequences and lets TakeCsi recognise the
 * CSI ones. ChooseProtocol weighs the resulting abilities against the user's choice.
 */
#include "pc/terminal/graphics_probe.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace pc::terminal {
namespace {

// The numbers of a reply's parameters, split at ';' (at most four are looked at).
struct Numbers {
  int n[4] = {0, 0, 0, 0};
  int count = 0;
};

// An empty number before a ';' counts as 0, but one at the end is not counted: "4;600;" gives 4
// and 600 with count 2.
Numbers Split(std::string_view params) {
  Numbers out;
  int value = 0;
  bool any = false;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      // Stops growing past 100000, so the largest value is 1000009 and a long run of digits cannot
      // overflow.
      value = value > 100'000 ? value : value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      if (out.count < 4) out.n[out.count++] = value;
      value = 0;
      any = false;
    }
  }
  if (any && out.count < 4) out.n[out.count++] = value;
  return out;
}

// Takes the CSI reply with parameters `params` and final byte `final_byte`; false when it is
// not one of the replies asked for (a key, then).
bool TakeCsi(std::string_view params, char final_byte, TerminalAbilities& a) {
  if (final_byte == 'c' && params.starts_with('?')) {
    a.answered = true;
    // The first number is the terminal's class; after it come its features, 4 for sixel.
    for (std::size_t at = 0; (at = params.find(";4", at)) != std::string_view::npos; at += 2)
      if (at + 2 == params.size() || params[at + 2] == ';') a.sixel = true;
    return true;
  }
  if (final_byte == 'u' && params.starts_with('?')) {
    a.kitty_keyboard = true;
    return true;
  }
  if (final_byte == 't' && !params.starts_with('?')) {
    const Numbers n = Split(params);
    // Three numbers with a zero size are taken as a reply but set nothing; any other count is left
    // as a key. 4;600;800 sets height 600 and width 800.
    if (n.count != 3 || n.n[1] <= 0 || n.n[2] <= 0) return n.count == 3;
    if (n.n[0] == 4) {
      a.area_h = n.n[1];
      a.area_w = n.n[2];
      return true;
    }
    if (n.n[0] == 6) {
      a.cell_h = n.n[1];
      a.cell_w = n.n[2];
      return true;
    }
  }
  return false;
}

}  // namespace

// Appends to other without clearing it, while rest is emptied first. A sequence cut short at the
// end goes to rest and ends the parse, so a caller can add more bytes and parse again.
TerminalAbilities ReadReplies(std::string_view bytes, std::string& other, std::string& rest) {
  TerminalAbilities a;
  rest.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      other += bytes[i++];
      continue;
    }
    if (i + 1 >= bytes.size()) {
      rest.assign(bytes.substr(i));
      return a;
    }
    if (bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      // The first byte outside 0x20 to 0x3F is taken as the final byte: ESC [ A has final A, which
      // TakeCsi refuses, so all three bytes go to other.
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) < 0x40)
        ++j;
      if (j >= bytes.size()) {
        rest.assign(bytes.substr(i));
        return a;
      }
      if (!TakeCsi(bytes.substr(i + 2, j - i - 2), bytes[j], a))
        other.append(bytes.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (bytes[i + 1] == '_') {
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) {
        rest.assign(bytes.substr(i));
        return a;
      }
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (body.starts_with('G')) {
        const std::size_t semi = body.find(';');
        if (semi != std::string_view::npos && body.substr(semi + 1) == "OK")
          a.kitty_graphics = true;
      }
      i = end + 2;
      continue;
    }
    other += bytes[i++];
  }
  return a;
}

// TERM is compared by prefix, so screen-256color counts; an empty TMUX or STY counts as unset.
bool InsideMultiplexer() {
  const char* tmux = std::getenv("TMUX");
  const char* sty = std::getenv("STY");
  const char* term = std::getenv("TERM");
  return (tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0') ||
         (term != nullptr &&
          (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0));
}

TerminalAbilities ProbeTerminal(int in_fd, int out_fd, std::uint64_t timeout_us,
                                std::string& typed) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::microseconds(timeout_us);
  std::size_t done = 0;
  const std::size_t size = sizeof kProbeQueries - 1;
  while (done < size) {
    const ssize_t n = write(out_fd, kProbeQueries + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  std::string got;
  TerminalAbilities a;
  std::string other, rest;
  for (;;) {
    // Counted from one fixed deadline, so interruptions and partial reads do not extend the wait;
    // less than a millisecond left rounds down to 0 and ends it.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) break;
    pollfd fd{in_fd, POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[1024];
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    // All of got is parsed again from its start, so keys found in the last round must go or they
    // would be there twice.
    other.clear();
    a = ReadReplies(got, other, rest);
    if (a.answered) break;
  }
  // A reply cut off by the timeout is dropped rather than read as keys.
  typed = std::move(other);
  return a;
}

GraphicsProtocol ChooseProtocol(GraphicsChoice choice, const TerminalAbilities& abilities,
                                bool multiplexer) {
  switch (choice) {
    case GraphicsChoice::kOff: return GraphicsProtocol::kText;
    case GraphicsChoice::kSixel: return GraphicsProtocol::kSixel;
    case GraphicsChoice::kKitty: return GraphicsProtocol::kKitty;
    case GraphicsChoice::kAuto: break;
  }
  // A forced choice has already returned without a look at the abilities; kAuto alone gives way to
  // a multiplexer and prefers kitty to sixel.
  if (multiplexer) return GraphicsProtocol::kText;
  if (abilities.kitty_graphics) return GraphicsProtocol::kKitty;
  if (abilities.sixel) return GraphicsProtocol::kSixel;
  return GraphicsProtocol::kText;
}

}  // namespace pc::terminal
