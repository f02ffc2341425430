#include "pc/keyboard.h"

#include <string_view>

namespace pc {

Key CharKey(std::uint8_t ch) {
  // clang-format off
  // Scan codes of the US layout for the characters a test or a host terminal types.
  static constexpr char kRows[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr std::uint8_t kRowStart[] = {2, 16, 30, 43};
  // clang-format on
  std::uint8_t lower = (ch >= 'A' && ch <= 'Z') ? static_cast<std::uint8_t>(ch + 32) : ch;
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (static_cast<std::uint8_t>(kRows[r][i]) == lower)
        return Key{ch, static_cast<std::uint8_t>(kRowStart[r] + i)};
  switch (ch) {
    case 8: return Key{ch, 14};
    case 9: return Key{ch, 15};
    case 10: return Key{ch, 36};  // Ctrl-J
    case 13: return Key{ch, 28};
    case 27: return Key{ch, 1};
    case ' ': return Key{ch, 57};
    default: return Key{ch, 0};
  }
}

Key AltKey(std::uint8_t ch) {
  // The shifted characters of the US layout, each above its key's own character.
  static constexpr std::string_view kShifted = "!@#$%^&*()_+{}:\"~|<>?";
  static constexpr std::string_view kBase = "1234567890-=[];'`\\,./";
  if (ch == ' ') return CharKey(ch);
  if (ch == 0x7F) return ExtendedKey(14);  // what terminals send for Alt-Backspace
  if (const auto at = kShifted.find(static_cast<char>(ch)); at != std::string_view::npos)
    ch = static_cast<std::uint8_t>(kBase[at]);
  const std::uint8_t scan = CharKey(ch).scan;
  // Alt with the digit row moves to codes of its own; elsewhere it keeps the key's scan code.
  if (scan >= 2 && scan <= 13) return ExtendedKey(static_cast<std::uint8_t>(scan + 118));
  if ((scan >= 16 && scan <= 27) || (scan >= 30 && scan <= 41) || (scan >= 43 && scan <= 53))
    return ExtendedKey(scan);
  return Key{};
}

bool Keyboard::Push(Key key) {
  if (count_ == kCapacity) return false;
  keys_[(head_ + count_) % kCapacity] = key;
  ++count_;
  return true;
}

Key Keyboard::Pop() {
  if (count_ == 0) return Key{};
  Key k = keys_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  return k;
}

}  // namespace pc
