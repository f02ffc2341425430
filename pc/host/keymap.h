// A PC keyboard for hosts that report physical keys (a window, a browser): the key pressed and
// the modifiers held become the (character, scan code) the BIOS would put in its buffer. Pure:
// a backend maps its own key codes to `PcKey` and feeds the result to the keyboard.
#pragma once

#include <cstdint>

#include "pc/keyboard.h"

namespace pc::host {

// The keys of a US PC keyboard, numbered by the scan code each sends; the grey keys that send
// E0 first have 0x80 added, so every key has a number of its own.
// clang-format off
enum class PcKey : std::uint8_t {
  kNone = 0,
  kEsc = 0x01,
  k1 = 0x02, k2, k3, k4, k5, k6, k7, k8, k9, k0,
  kMinus = 0x0C, kEquals, kBackspace, kTab,
  kQ = 0x10, kW, kE, kR, kT, kY, kU, kI, kO, kP, kLeftBracket, kRightBracket, kEnter,
  kA = 0x1E, kS, kD, kF, kG, kH, kJ, kK, kL, kSemicolon, kQuote, kBackquote,
  kBackslash = 0x2B, kZ, kX, kC, kV, kB, kN, kM, kComma, kPeriod, kSlash,
  kKpMultiply = 0x37,
  kSpace = 0x39,
  kF1 = 0x3B, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10,
  kKp7 = 0x47, kKp8, kKp9, kKpMinus, kKp4, kKp5, kKp6, kKpPlus, kKp1, kKp2, kKp3, kKp0, kKpPeriod,
  kNonUsBackslash = 0x56,  // the 102nd key, beside the left Shift
  kF11 = 0x57, kF12,
  kKpEnter = 0x80 | 0x1C,
  kKpDivide = 0x80 | 0x35,
  kHome = 0x80 | 0x47, kUp, kPgUp,
  kLeft = 0x80 | 0x4B,
  kRight = 0x80 | 0x4D,
  kEnd = 0x80 | 0x4F, kDown, kPgDn, kIns, kDel,
  kPause = 0xFF,  // Ctrl with it is Break
};
// clang-format on

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;  // the left Alt; AltGr belongs to the host's text input
  bool caps_lock = false;
  bool num_lock = false;
};

struct KeyAction {
  enum class Kind {
    kNone,              // nothing for the program (a modifier alone, Ctrl with a digit)
    kKey,               // `key` goes into the buffer
    kText,              // a character key: its character comes from the host's text input,
                        // which knows the layout; `key` is what a US layout would give
    kBreak,             // Ctrl-C or Ctrl-Break
    kToggleFullScreen,  // Alt+Enter
  };
  Kind kind = Kind::kNone;
  Key key{};
  bool operator==(const KeyAction&) const = default;
};

// What pressing `key` with `mods` does, as the BIOS's keyboard handler translates it (the
// extended keys with character 0, as the classic BIOS function gives them).
KeyAction Translate(PcKey key, Modifiers mods);

// A character the host's text input typed (a Unicode code point) as the key to buffer: its code
// page 437 code, with the scan code of its US key, else of `pressed`, the key that typed it.
// False when code page 437 has no such character or it is a control.
bool TextKey(char32_t cp, PcKey pressed, Key& out);

}  // namespace pc::host
