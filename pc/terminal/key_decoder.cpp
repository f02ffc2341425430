#include "pc/terminal/key_decoder.h"

#include <algorithm>

#include "pc/cp437.h"

namespace pc::terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kMaxParams = 16;
// Larger than any key's number; a longer parameter is clamped to it instead of overflowing.
constexpr int kMaxNumber = 10'000;
// The kitty protocol's keys are Unicode code points and its own above them.
constexpr int kMaxKittyNumber = 0x10FFFF + 1;
constexpr Key kShiftTab{0, 15};
constexpr Key kF11{0, 133};
constexpr Key kF12{0, 134};

void PushKey(std::vector<KeyEvent>& out, Key key) {
  out.push_back(KeyEvent{KeyEvent::Kind::kKey, key});
}

// The key of a "CSI n ~" sequence (VT220, xterm, rxvt's ^ $ @ for the modifiers).
bool TildeKey(int n, Key& key) {
  switch (n) {
    case 1:
    case 7: key = ExtendedKey(kScanHome); return true;
    case 2: key = ExtendedKey(kScanIns); return true;
    case 3: key = ExtendedKey(kScanDel); return true;
    case 4:
    case 8: key = ExtendedKey(kScanEnd); return true;
    case 5: key = ExtendedKey(kScanPgUp); return true;
    case 6: key = ExtendedKey(kScanPgDn); return true;
    case 23: key = kF11; return true;
    case 24: key = kF12; return true;
    default: break;
  }
  // F1 to F5 are 11 to 15 and F6 to F10 are 17 to 21, with a gap at 16: 15 gives 59 + 4 = 63, F5,
  // and 18 gives 64 + 1 = 65, F7.
  if (n >= 11 && n <= 15) {
    key = ExtendedKey(static_cast<std::uint8_t>(kScanF1 + n - 11));
    return true;
  }
  if (n >= 17 && n <= 21) {
    key = ExtendedKey(static_cast<std::uint8_t>(kScanF6 + n - 17));
    return true;
  }
  return false;
}

// Final bytes that xterm sends after CSI or SS3 alike.
bool CursorKey(std::uint8_t final_byte, Key& key) {
  switch (final_byte) {
    case 'A': key = ExtendedKey(kScanUp); return true;
    case 'B': key = ExtendedKey(kScanDown); return true;
    case 'C': key = ExtendedKey(kScanRight); return true;
    case 'D': key = ExtendedKey(kScanLeft); return true;
    case 'H': key = ExtendedKey(kScanHome); return true;
    case 'F': key = ExtendedKey(kScanEnd); return true;
    case 'P': key = ExtendedKey(kScanF1); return true;
    case 'Q': key = ExtendedKey(kScanF2); return true;
    case 'R': key = ExtendedKey(kScanF3); return true;
    case 'S': key = ExtendedKey(kScanF4); return true;
    default: return false;
  }
}

// A key of the kitty keyboard protocol, "CSI code ; modifiers u": Esc, and the keys that
// Ctrl or Alt would make ambiguous, as one sequence each.
void KittyKey(int code, int modifiers, std::vector<KeyEvent>& out) {
  const int mods = modifiers > 0 ? modifiers - 1 : 0;
  const bool alt = (mods & 2) != 0, ctrl = (mods & 4) != 0;
  if (code == 27 || code == 13 || code == 9) {
    PushKey(out, CharKey(static_cast<std::uint8_t>(code)));
  } else if (code == 127 || code == 8) {
    PushKey(out, CharKey(8));
  } else if (code == 57414) {
    PushKey(out, CharKey(13));  // keypad Enter
  } else if (ctrl && !alt && code >= 0x40 && code < 0x80) {
    const auto control = static_cast<std::uint8_t>(code & 0x1F);
    if (control == 3) {
      out.push_back(KeyEvent{KeyEvent::Kind::kBreak, {}});
    } else if (control == 26) {
      out.push_back(KeyEvent{KeyEvent::Kind::kStop, {}});
    } else if (control != 0) {
      PushKey(out, CharKey(control));
    }
  } else if (alt && !ctrl && code > 0x20 && code < 0x80) {
    if (const Key key = AltKey(static_cast<std::uint8_t>(code)); key != Key{}) PushKey(out, key);
  } else if (!ctrl && !alt && code >= 0x20 && code < 0xE000) {
    if (const int c = UnicodeToCp437(static_cast<char32_t>(code)); c >= 0)
      PushKey(out, CharKey(static_cast<std::uint8_t>(c)));
  }
  // Keys of the protocol's own range (keypad, media, lone modifiers) have no DOS key.
}

}  // namespace

// When an Esc grows into a sequence, Byte passes the old pending_since_us_, so the 40 ms run from
// the Esc and not from the latest byte.
void KeyDecoder::Start(State state, std::uint64_t now_us) {
  state_ = state;
  pending_since_us_ = now_us;
  params_.clear();
  private_marker_ = false;
  overflow_ = false;
}

void KeyDecoder::Feed(std::string_view bytes, std::uint64_t now_us, std::vector<KeyEvent>& out) {
  // Whatever was pending before these bytes arrived has had its time.
  Tick(now_us, out);
  now_us_ = now_us;
  for (char c : bytes) Byte(static_cast<std::uint8_t>(c), out);
}

void KeyDecoder::Tick(std::uint64_t now_us, std::vector<KeyEvent>& out) {
  if (state_ == State::kGround || now_us < deadline_us()) return;
  // A lone Esc is the key; the start of a sequence or of a character is dropped whole.
  if (state_ == State::kEsc) PushKey(out, CharKey(kEsc));
  if (state_ == State::kApcStart) PushKey(out, AltKey('_'));
  state_ = State::kGround;
}

void KeyDecoder::Ground(std::uint8_t b, std::vector<KeyEvent>& out) {
  if (b == kEsc) {
    Start(State::kEsc, now_us_);
  } else if (b == 3) {
    out.push_back(KeyEvent{KeyEvent::Kind::kBreak, {}});
  } else if (b == 26) {
    out.push_back(KeyEvent{KeyEvent::Kind::kStop, {}});
  } else if (b == 0x7F || b == 8) {
    PushKey(out, CharKey(8));
  } else if (b == 13) {
    PushKey(out, CharKey(13));
  } else if (b == 0) {
    PushKey(out, ExtendedKey(3));  // Ctrl-@, as the BIOS gives it
  } else if (b < 0x80) {
    PushKey(out, CharKey(b));
  } else if (b >= 0xC2 && b <= 0xF4) {
    Start(State::kUtf8, now_us_);
    utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8_min_ = utf8_left_ == 3 ? 0x10000 : utf8_left_ == 2 ? 0x800 : 0x80;
    utf8_cp_ = b & (0x3F >> utf8_left_);
  }
  // Other bytes at or above 80h cannot start a character and are dropped.
}

void KeyDecoder::Byte(std::uint8_t b, std::vector<KeyEvent>& out) {
  switch (state_) {
    case State::kGround: Ground(b, out); return;
    case State::kEsc:
      if (b == '[') {
        Start(State::kCsi, pending_since_us_);
      } else if (b == 'O') {
        Start(State::kSs3, pending_since_us_);
      } else if (b == '_' && now_us_ - pending_since_us_ <= kAltWindowUs) {
        Start(State::kApcStart, pending_since_us_);  // Alt-_, or a graphics answer
      } else if (const Key alt = AltKey(b);
                 alt != Key{} && now_us_ - pending_since_us_ <= kAltWindowUs) {
        PushKey(out, alt);
        state_ = State::kGround;
      } else {
        // Esc and then a key typed after it: both, in order.
        PushKey(out, CharKey(kEsc));
        state_ = State::kGround;
        Ground(b, out);
      }
      return;
    case State::kCsi:
      if (b == '[' && params_.empty() && !private_marker_ && !overflow_) {
        state_ = State::kCsiLinux;
      } else if (b >= 0x30 && b <= 0x3F) {
        if (b >= '<') private_marker_ = true;
        if (params_.size() < kMaxParams) {
          params_.push_back(static_cast<char>(b));
        } else {
          overflow_ = true;
        }
      } else if (b >= 0x20 && b <= 0x2F) {
        overflow_ = true;  // intermediates: nothing a key sends
      } else if (b >= 0x40 && b <= 0x7E) {
        state_ = State::kGround;
        FinishCsi(b, out);
      } else {
        state_ = State::kGround;
        Ground(b, out);
      }
      return;
    case State::kCsiLinux:
      state_ = State::kGround;
      if (b >= 'A' && b <= 'E') {
        PushKey(out, ExtendedKey(static_cast<std::uint8_t>(kScanF1 + b - 'A')));
      } else if (b < 0x20 || b >= 0x80) {
        Ground(b, out);
      }
      return;
    case State::kSs3:
      if ((b >= '0' && b <= '9') || b == ';') return;  // a modifier, dropped
      state_ = State::kGround;
      if (b >= 0x40 && b <= 0x7E) {
        FinishSs3(b, out);
      } else if (b < 0x20 || b >= 0x80) {
        Ground(b, out);
      }
      return;
    case State::kApcStart:
      if (b == 'G') {
        Start(State::kApc, pending_since_us_);
        apc_esc_ = false;
      } else {
        PushKey(out, AltKey('_'));
        state_ = State::kGround;
        Ground(b, out);
      }
      return;
    case State::kApc:
      if (apc_esc_ && b == '\\') state_ = State::kGround;
      apc_esc_ = b == kEsc;
      return;
    case State::kUtf8:
      if ((b & 0xC0) != 0x80) {
        state_ = State::kGround;
        Ground(b, out);
        return;
      }
      utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
      if (--utf8_left_ > 0) return;
      state_ = State::kGround;
      if (utf8_cp_ < utf8_min_ || utf8_cp_ > 0x10FFFF || (utf8_cp_ >= 0xD800 && utf8_cp_ <= 0xDFFF))
        return;
      if (const int code = UnicodeToCp437(utf8_cp_); code >= 0)
        PushKey(out, CharKey(static_cast<std::uint8_t>(code)));
      return;
  }
}

void KeyDecoder::FinishCsi(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  if (private_marker_ || overflow_) return;
  if (final_byte == 'u') {
    // The code and the modifiers; what follows a ':' in either (alternate keys, the kind of
    // event) is not asked for, and dropped.
    int numbers[2] = {0, 1};
    int at = 0;
    bool skip = false;
    for (char c : params_) {
      if (c == ';') {
        if (++at > 1) break;
        numbers[at] = 0;
        skip = false;
      } else if (c == ':') {
        skip = true;
      } else if (!skip && c >= '0' && c <= '9') {
        numbers[at] = std::min(kMaxKittyNumber, numbers[at] * 10 + (c - '0'));
      }
    }
    KittyKey(numbers[0], numbers[1], out);
    return;
  }
  int n = 0;
  bool have_n = false;
  for (char c : params_) {
    if (c == ';') break;
    if (c < '0' || c > '9') return;
    n = std::min(kMaxNumber, n * 10 + (c - '0'));
    have_n = true;
  }
  Key key{};
  bool known = false;
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
    known = have_n && TildeKey(n, key);
  } else if (final_byte == 'Z') {
    key = kShiftTab;
    known = true;
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    known = CursorKey(static_cast<std::uint8_t>(final_byte - 'a' + 'A'), key);  // rxvt's Shift
  } else {
    known = CursorKey(final_byte, key);
  }
  if (known) PushKey(out, key);
}

void KeyDecoder::FinishSs3(std::uint8_t final_byte, std::vector<KeyEvent>& out) {
  Key key{};
  if (final_byte == 'M') {
    PushKey(out, CharKey(13));  // keypad Enter
  } else if (CursorKey(final_byte, key)) {
    PushKey(out, key);
  }
}

}  // namespace pc::terminal
