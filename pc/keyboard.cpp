#include "pc/keyboard.h"

namespace pc {

Key CharKey(std::uint8_t ch) {
  // clang-format off
  // Scan codes of the US layout for the characters a test or a host terminal types.
  static constexpr char kRows[][14] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static constexpr std::uint8_t kRowStart[] = {2, 16, 30, 44};
  // clang-format on
  std::uint8_t lower = (ch >= 'A' && ch <= 'Z') ? static_cast<std::uint8_t>(ch + 32) : ch;
  for (int r = 0; r < 4; ++r)
    for (int i = 0; kRows[r][i]; ++i)
      if (static_cast<std::uint8_t>(kRows[r][i]) == lower)
        return Key{ch, static_cast<std::uint8_t>(kRowStart[r] + i)};
  switch (ch) {
    case 8: return Key{ch, 14};
    case 9: return Key{ch, 15};
    case 13: return Key{ch, 28};
    case 27: return Key{ch, 1};
    case ' ': return Key{ch, 57};
    default: return Key{ch, 0};
  }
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
