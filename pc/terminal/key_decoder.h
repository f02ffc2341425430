// The host terminal's key bytes as DOS keys. Pure: bytes and the time they arrived go in, keys
// come out, so tests feed it tables and a clock of their own. Besides the legacy sequences it
// reads the kitty keyboard protocol's "CSI code ; modifiers u", in which Esc is a sequence of
// its own and needs no wait. A terminal's late answer to a graphics question (ESC _ G, up to
// ESC and a backslash) is no key and is dropped whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/keyboard.h"

namespace pc::terminal {

struct KeyEvent {
  // kStop: Ctrl-Z, which stops the program as it stops any on a terminal.
  enum class Kind { kKey, kBreak, kStop } kind = Kind::kKey;
  Key key{};
  bool operator==(const KeyEvent&) const = default;
};

class KeyDecoder {
 public:
  // How long an Esc waits for the rest of a sequence before it counts as the Esc key: long
  // enough that an arrow split by a slow link (ssh over a poor line) stays one key, short
  // enough that a lone Esc still answers at once to a person.
  static constexpr std::uint64_t kEscTimeoutUs = 150'000;
  // An Esc and a character this close together are one write of the terminal: Alt and the
  // key. A person typing Esc and then a key is never this fast.
  static constexpr std::uint64_t kAltWindowUs = 10'000;

  void Feed(std::string_view bytes, std::uint64_t now_us, std::vector<KeyEvent>& out);
  // Settles a pending Esc or partial sequence once its time is up.
  void Tick(std::uint64_t now_us, std::vector<KeyEvent>& out);
  bool pending() const { return state_ != State::kGround; }
  // When Tick has work to do; meaningful only while pending().
  std::uint64_t deadline_us() const { return pending_since_us_ + kEscTimeoutUs; }

 private:
  enum class State { kGround, kEsc, kCsi, kCsiLinux, kSs3, kUtf8, kApcStart, kApc };

  void Byte(std::uint8_t b, std::vector<KeyEvent>& out);
  void Ground(std::uint8_t b, std::vector<KeyEvent>& out);
  void FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out);
  void Start(State state, std::uint64_t now_us);

  State state_ = State::kGround;
  std::uint64_t pending_since_us_ = 0;
  std::uint64_t now_us_ = 0;
  // CSI parameter bytes; only the first number matters, the modifier after ';' is dropped.
  std::string params_;
  bool private_marker_ = false;
  bool overflow_ = false;
  bool apc_esc_ = false;  // an Esc inside an application program command: its end may follow
  char32_t utf8_cp_ = 0;
  int utf8_left_ = 0;
  char32_t utf8_min_ = 0;
};

}  // namespace pc::terminal
