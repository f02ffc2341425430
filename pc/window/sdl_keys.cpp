/*
 * Translates what SDL reports about a key press into the PC keyboard's terms: which physical key,
 * and which modifiers were in force. The window backend passes both results to host::Translate,
 * which decides whether the press is a key, text, a break or a full-screen switch. Both functions
 * are plain mappings without state. Keys are told by position, so the user's layout matters only
 * for the text that SDL sends separately.
 */
#include "pc/window/sdl_keys.h"

namespace pc::window {

using host::PcKey;

PcKey PcKeyOf(SDL_Scancode s) {
  // Letters and digits lie in runs in both numberings, but in a different order.
  static constexpr PcKey kLetters[26] = {
      PcKey::kA, PcKey::kB, PcKey::kC, PcKey::kD, PcKey::kE, PcKey::kF, PcKey::kG,
      PcKey::kH, PcKey::kI, PcKey::kJ, PcKey::kK, PcKey::kL, PcKey::kM, PcKey::kN,
      PcKey::kO, PcKey::kP, PcKey::kQ, PcKey::kR, PcKey::kS, PcKey::kT, PcKey::kU,
      PcKey::kV, PcKey::kW, PcKey::kX, PcKey::kY, PcKey::kZ};
  // SDL counts letters alphabetically, so SDL_SCANCODE_C is index 2 and gives kC wherever PcKey
  // puts it.
  if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
  // SDL puts 0 after 9, so this run is ten long; PcKey must keep the same order from k1 on, as
  // SDL_SCANCODE_0 lands on k1 + 9.
  if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
    return static_cast<PcKey>(static_cast<int>(PcKey::k1) + (s - SDL_SCANCODE_1));
  // Needs kF1 to kF10 to be consecutive in PcKey; F11 and F12 are outside the run and have cases
  // of their own below.
  if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
    return static_cast<PcKey>(static_cast<int>(PcKey::kF1) + (s - SDL_SCANCODE_F1));
  switch (s) {
    case SDL_SCANCODE_RETURN: return PcKey::kEnter;
    case SDL_SCANCODE_ESCAPE: return PcKey::kEsc;
    case SDL_SCANCODE_BACKSPACE: return PcKey::kBackspace;
    case SDL_SCANCODE_TAB: return PcKey::kTab;
    case SDL_SCANCODE_SPACE: return PcKey::kSpace;
    case SDL_SCANCODE_MINUS: return PcKey::kMinus;
    case SDL_SCANCODE_EQUALS: return PcKey::kEquals;
    case SDL_SCANCODE_LEFTBRACKET: return PcKey::kLeftBracket;
    case SDL_SCANCODE_RIGHTBRACKET: return PcKey::kRightBracket;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return PcKey::kBackslash;
    case SDL_SCANCODE_SEMICOLON: return PcKey::kSemicolon;
    case SDL_SCANCODE_APOSTROPHE: return PcKey::kQuote;
    case SDL_SCANCODE_GRAVE: return PcKey::kBackquote;
    case SDL_SCANCODE_COMMA: return PcKey::kComma;
    case SDL_SCANCODE_PERIOD: return PcKey::kPeriod;
    case SDL_SCANCODE_SLASH: return PcKey::kSlash;
    case SDL_SCANCODE_NONUSBACKSLASH: return PcKey::kNonUsBackslash;
    case SDL_SCANCODE_F11: return PcKey::kF11;
    case SDL_SCANCODE_F12: return PcKey::kF12;
    case SDL_SCANCODE_PAUSE: return PcKey::kPause;
    case SDL_SCANCODE_INSERT: return PcKey::kIns;
    case SDL_SCANCODE_HOME: return PcKey::kHome;
    case SDL_SCANCODE_PAGEUP: return PcKey::kPgUp;
    case SDL_SCANCODE_DELETE: return PcKey::kDel;
    case SDL_SCANCODE_END: return PcKey::kEnd;
    case SDL_SCANCODE_PAGEDOWN: return PcKey::kPgDn;
    case SDL_SCANCODE_RIGHT: return PcKey::kRight;
    case SDL_SCANCODE_LEFT: return PcKey::kLeft;
    case SDL_SCANCODE_DOWN: return PcKey::kDown;
    case SDL_SCANCODE_UP: return PcKey::kUp;
    // Keypad keys keep codes of their own, so that Enter and keypad Enter, say, can be told apart.
    case SDL_SCANCODE_KP_DIVIDE: return PcKey::kKpDivide;
    case SDL_SCANCODE_KP_MULTIPLY: return PcKey::kKpMultiply;
    case SDL_SCANCODE_KP_MINUS: return PcKey::kKpMinus;
    case SDL_SCANCODE_KP_PLUS: return PcKey::kKpPlus;
    case SDL_SCANCODE_KP_ENTER: return PcKey::kKpEnter;
    case SDL_SCANCODE_KP_1: return PcKey::kKp1;
    case SDL_SCANCODE_KP_2: return PcKey::kKp2;
    case SDL_SCANCODE_KP_3: return PcKey::kKp3;
    case SDL_SCANCODE_KP_4: return PcKey::kKp4;
    case SDL_SCANCODE_KP_5: return PcKey::kKp5;
    case SDL_SCANCODE_KP_6: return PcKey::kKp6;
    case SDL_SCANCODE_KP_7: return PcKey::kKp7;
    case SDL_SCANCODE_KP_8: return PcKey::kKp8;
    case SDL_SCANCODE_KP_9: return PcKey::kKp9;
    case SDL_SCANCODE_KP_0: return PcKey::kKp0;
    case SDL_SCANCODE_KP_PERIOD: return PcKey::kKpPeriod;
    // Shift, Ctrl and the like end here too: they count only through ModifiersOf.
    default: return PcKey::kNone;
  }
}

host::Modifiers ModifiersOf(Uint16 m) {
  host::Modifiers mods;
  mods.shift = (m & KMOD_SHIFT) != 0;
  // Either Ctrl key counts. The backend's text handler tests the same Ctrl and left Alt to drop
  // text already taken as a key, so a change here needs one there.
  mods.ctrl = (m & KMOD_CTRL) != 0;
  // The right Alt is AltGr on most layouts: what it types comes as text.
  mods.alt = (m & KMOD_LALT) != 0;
  mods.caps_lock = (m & KMOD_CAPS) != 0;
  mods.num_lock = (m & KMOD_NUM) != 0;
  return mods;
}

}  // namespace pc::window
