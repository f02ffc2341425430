// The page's keyboard events as DOS keys: a key's place on the keyboard (the event's `code`,
// such as "ArrowUp" or "F1"), the character it typed, and the modifiers held.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/keyboard.h"

namespace pc::web {

struct WebKeyEvent {
  std::string_view code;  // KeyboardEvent.code
  char32_t typed = 0;     // KeyboardEvent.key when it is one character, else 0
  bool shift = false, ctrl = false, alt = false;
};

struct WebKey {
  enum class Kind { kKey, kBreak } kind = Kind::kKey;
  Key key{};
};

// The DOS key, a Ctrl-Break, or nothing for a key the PC has no key for (a lone modifier, a
// character outside code page 437).
std::optional<WebKey> TranslateWebKey(const WebKeyEvent& e);

}  // namespace pc::web
