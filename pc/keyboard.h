// The BIOS keyboard buffer: DOS keys as (character, scan code) pairs. An extended key has the
// character 0 and its scan code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

// clang-format off
inline constexpr std::uint8_t kScanF1 = 59, kScanF2 = 60, kScanF3 = 61, kScanF4 = 62, kScanF5 = 63,
                              kScanF6 = 64, kScanF7 = 65, kScanF8 = 66, kScanF9 = 67, kScanF10 = 68;
inline constexpr std::uint8_t kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75,
                              kScanRight = 77, kScanEnd = 79, kScanDown = 80, kScanPgDn = 81,
                              kScanIns = 82, kScanDel = 83;
// clang-format on

inline constexpr Key ExtendedKey(std::uint8_t scan) { return Key{0, scan}; }
// A character key with the scan code a US keyboard gives it (programs look only at `ch`).
Key CharKey(std::uint8_t ch);
// The key Alt and `ch`'s key give on an enhanced keyboard: 0 and the Alt scan code (shifted
// characters count as their key). Alt-Space stays a blank; a character without one gives {0, 0}.
Key AltKey(std::uint8_t ch);

class Keyboard {
 public:
  // Larger than the BIOS's 15 keys, so that a paste into a form is not cut short.
  static constexpr std::size_t kCapacity = 256;

  // Returns false, and drops the key, when the buffer is full (the BIOS beeps then).
  bool Push(Key key);
  bool Empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  Key Peek() const { return keys_[head_]; }
  Key Pop();
  void Flush() { head_ = count_ = 0; }

 private:
  std::array<Key, kCapacity> keys_{};
  std::size_t head_ = 0, count_ = 0;
};

}  // namespace pc
