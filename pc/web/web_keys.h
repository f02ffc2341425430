// The page's keyboard events as PC keys, through the keyboard table the window uses: the key's
// place on the keyboard (the event's `code`, such as "KeyA", "ArrowUp" or "F1") to a PC key,
// and the character the layout typed (the event's `key`) for the character keys.
#pragma once

#include <optional>
#include <string_view>

#include "pc/host/keymap.h"
#include "pc/keyboard.h"

namespace pc::web {

struct WebKeyEvent {
  std::string_view code;  // KeyboardEvent.code
  char32_t typed = 0;     // KeyboardEvent.key when it is one character, else 0
  host::Modifiers mods;
};

// The PC key at the place a KeyboardEvent.code names; kNone for one the PC keyboard lacks.
host::PcKey PcKeyOfCode(std::string_view code);

struct WebKey {
  enum class Kind { kKey, kBreak, kToggleFullScreen } kind = Kind::kKey;
  Key key{};
};

// The DOS key, a Ctrl-Break, Alt+Enter's full screen, or nothing for a key the program does not
// get (a lone modifier, a character outside code page 437).
std::optional<WebKey> TranslateWebKey(const WebKeyEvent& e);

}  // namespace pc::web
