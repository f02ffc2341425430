/*
 * Turns a browser keyboard event into what the DOS program or the page must act on. The event's
 * physical key name is looked up in a constant table, and the resulting PC key goes with the
 * modifiers to the shared keymap, which decides between a fixed key, a break, a full-screen
 * request, text or nothing. For text, the character the browser reports is used instead of the
 * key's place, so the user's layout is respected. No state is kept between events, so each call
 * stands alone. An empty result means that the event gives the program nothing.
 */
#include "pc/web/web_keys.h"

#include <array>
#include <utility>

namespace pc::web {
namespace {

using host::PcKey;

// KeyboardEvent.code names the physical key as on a US keyboard, whatever the layout.
constexpr std::array<std::pair<std::string_view, PcKey>, 101> kCodes = {{
    {"Escape", PcKey::kEsc},
    {"Digit1", PcKey::k1},
    {"Digit2", PcKey::k2},
    {"Digit3", PcKey::k3},
    {"Digit4", PcKey::k4},
    {"Digit5", PcKey::k5},
    {"Digit6", PcKey::k6},
    {"Digit7", PcKey::k7},
    {"Digit8", PcKey::k8},
    {"Digit9", PcKey::k9},
    {"Digit0", PcKey::k0},
    {"Minus", PcKey::kMinus},
    {"Equal", PcKey::kEquals},
    {"Backspace", PcKey::kBackspace},
    {"Tab", PcKey::kTab},
    {"KeyQ", PcKey::kQ},
    {"KeyW", PcKey::kW},
    {"KeyE", PcKey::kE},
    {"KeyR", PcKey::kR},
    {"KeyT", PcKey::kT},
    {"KeyY", PcKey::kY},
    {"KeyU", PcKey::kU},
    {"KeyI", PcKey::kI},
    {"KeyO", PcKey::kO},
    {"KeyP", PcKey::kP},
    {"BracketLeft", PcKey::kLeftBracket},
    {"BracketRight", PcKey::kRightBracket},
    {"Enter", PcKey::kEnter},
    {"KeyA", PcKey::kA},
    {"KeyS", PcKey::kS},
    {"KeyD", PcKey::kD},
    {"KeyF", PcKey::kF},
    {"KeyG", PcKey::kG},
    {"KeyH", PcKey::kH},
    {"KeyJ", PcKey::kJ},
    {"KeyK", PcKey::kK},
    {"KeyL", PcKey::kL},
    {"Semicolon", PcKey::kSemicolon},
    {"Quote", PcKey::kQuote},
    {"Backquote", PcKey::kBackquote},
    {"Backslash", PcKey::kBackslash},
    {"KeyZ", PcKey::kZ},
    {"KeyX", PcKey::kX},
    {"KeyC", PcKey::kC},
    {"KeyV", PcKey::kV},
    {"KeyB", PcKey::kB},
    {"KeyN", PcKey::kN},
    {"KeyM", PcKey::kM},
    {"Comma", PcKey::kComma},
    {"Period", PcKey::kPeriod},
    {"Slash", PcKey::kSlash},
    {"NumpadMultiply", PcKey::kKpMultiply},
    {"Space", PcKey::kSpace},
    {"F1", PcKey::kF1},
    {"F2", PcKey::kF2},
    {"F3", PcKey::kF3},
    {"F4", PcKey::kF4},
    {"F5", PcKey::kF5},
    {"F6", PcKey::kF6},
    {"F7", PcKey::kF7},
    {"F8", PcKey::kF8},
    {"F9", PcKey::kF9},
    {"F10", PcKey::kF10},
    {"Numpad7", PcKey::kKp7},
    {"Numpad8", PcKey::kKp8},
    {"Numpad9", PcKey::kKp9},
    {"NumpadSubtract", PcKey::kKpMinus},
    {"Numpad4", PcKey::kKp4},
    {"Numpad5", PcKey::kKp5},
    {"Numpad6", PcKey::kKp6},
    {"NumpadAdd", PcKey::kKpPlus},
    {"Numpad1", PcKey::kKp1},
    {"Numpad2", PcKey::kKp2},
    {"Numpad3", PcKey::kKp3},
    {"Numpad0", PcKey::kKp0},
    {"NumpadDecimal", PcKey::kKpPeriod},
    {"IntlBackslash", PcKey::kNonUsBackslash},
    {"F11", PcKey::kF11},
    {"F12", PcKey::kF12},
    {"NumpadEnter", PcKey::kKpEnter},
    {"NumpadDivide", PcKey::kKpDivide},
    {"Home", PcKey::kHome},
    {"ArrowUp", PcKey::kUp},
    {"PageUp", PcKey::kPgUp},
    {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight},
    {"End", PcKey::kEnd},
    {"ArrowDown", PcKey::kDown},
    {"PageDown", PcKey::kPgDn},
    {"Insert", PcKey::kIns},
    {"Delete", PcKey::kDel},
    {"Pause", PcKey::kPause},
    {"Cancel", PcKey::kPause},  // Ctrl+Pause reports itself so in some browsers
    {"IntlRo", PcKey::kSlash},
    {"IntlYen", PcKey::kBackslash},
    {"NumpadEqual", PcKey::kEquals},
    {"NumpadComma", PcKey::kKpPeriod},
}};

}  // namespace

// A linear scan for an exact, case-sensitive match. Several names may share one key ("Slash" and
// "IntlRo" both give kSlash), so the table can't be inverted to recover a code.
host::PcKey PcKeyOfCode(std::string_view code) {
  for (const auto& [name, key] : kCodes)
    if (name == code) return key;
  return PcKey::kNone;
}

std::optional<WebKey> TranslateWebKey(const WebKeyEvent& e) {
  // An unlisted code such as "ShiftLeft" gives kNone, which must not end the function here: the
  // last test below still needs it to accept typed characters.
  const PcKey pressed = PcKeyOfCode(e.code);
  const host::KeyAction a = host::Translate(pressed, e.mods);
  switch (a.kind) {
    case host::KeyAction::Kind::kKey: return WebKey{WebKey::Kind::kKey, a.key};
    // The key stays empty because WebBackend::Deliver calls RequestBreak for this kind and never
    // reads it.
    case host::KeyAction::Kind::kBreak: return WebKey{WebKey::Kind::kBreak, {}};
    case host::KeyAction::Kind::kToggleFullScreen:
      return WebKey{WebKey::Kind::kToggleFullScreen, {}};
    case host::KeyAction::Kind::kText: {
      // The layout's character, which the event carries with the key.
      Key k;
      // `typed` is 0 when the event's key was a name and not one character; TextKey fills `k` only
      // for the return that follows its success.
      if (e.typed != 0 && host::TextKey(e.typed, pressed, k)) return WebKey{WebKey::Kind::kKey, k};
      return std::nullopt;
    }
    case host::KeyAction::Kind::kNone: break;
  }
  // A key the PC keyboard lacks may still type a character of code page 437.
  Key k;
  // Shift is not tested, since it merely selects another character, while Ctrl or Alt with an
  // unlisted key gives nothing. For example, an empty code with 'a' typed and no modifiers is
  // offered to TextKey if the keymap returned kNone.
  if (pressed == PcKey::kNone && !e.mods.ctrl && !e.mods.alt && e.typed != 0 &&
      host::TextKey(e.typed, pressed, k))
    return WebKey{WebKey::Kind::kKey, k};
  return std::nullopt;
}

}  // namespace pc::web
