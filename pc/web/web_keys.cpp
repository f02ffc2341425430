#include "pc/web/web_keys.h"

#include <array>

#include "pc/cp437.h"

namespace pc::web {
namespace {

struct Extended {
  std::string_view code;
  std::uint8_t scan;
};

// The keys with no character, and their scan codes on an enhanced keyboard.
constexpr std::array<Extended, 20> kExtended = {{
    {"F1", kScanF1},
    {"F2", kScanF2},
    {"F3", kScanF3},
    {"F4", kScanF4},
    {"F5", kScanF5},
    {"F6", kScanF6},
    {"F7", kScanF7},
    {"F8", kScanF8},
    {"F9", kScanF9},
    {"F10", kScanF10},
    {"F11", 133},
    {"F12", 134},
    {"ArrowUp", kScanUp},
    {"ArrowDown", kScanDown},
    {"ArrowLeft", kScanLeft},
    {"ArrowRight", kScanRight},
    {"Home", kScanHome},
    {"End", kScanEnd},
    {"PageUp", kScanPgUp},
    {"PageDown", kScanPgDn},
}};

// Shift, Ctrl and Alt with F1-F10 give their own scan codes (84, 94, 104 onwards); F11 and F12
// theirs (135, 137, 139 onwards).
std::uint8_t ShiftedFunctionScan(std::uint8_t scan, const WebKeyEvent& e) {
  if (scan >= kScanF1 && scan <= kScanF10) {
    const int n = scan - kScanF1;
    if (e.alt) return static_cast<std::uint8_t>(104 + n);
    if (e.ctrl) return static_cast<std::uint8_t>(94 + n);
    if (e.shift) return static_cast<std::uint8_t>(84 + n);
  } else if (scan == 133 || scan == 134) {
    const int n = scan - 133;
    if (e.alt) return static_cast<std::uint8_t>(139 + n);
    if (e.ctrl) return static_cast<std::uint8_t>(137 + n);
    if (e.shift) return static_cast<std::uint8_t>(135 + n);
  }
  return scan;
}

WebKey Plain(Key key) { return WebKey{WebKey::Kind::kKey, key}; }

}  // namespace

std::optional<WebKey> TranslateWebKey(const WebKeyEvent& e) {
  for (const Extended& x : kExtended)
    if (x.code == e.code) return Plain(ExtendedKey(ShiftedFunctionScan(x.scan, e)));
  if (e.code == "Insert" || (e.code == "Numpad0" && e.typed == 0))
    return Plain(ExtendedKey(kScanIns));
  if (e.code == "Delete" || (e.code == "NumpadDecimal" && e.typed == 0))
    return Plain(ExtendedKey(kScanDel));
  if (e.code == "Enter" || e.code == "NumpadEnter") return Plain(CharKey(13));
  if (e.code == "Escape") return Plain(CharKey(27));
  if (e.code == "Backspace") return Plain(CharKey(8));
  if (e.code == "Tab") return Plain(e.shift ? ExtendedKey(15) : CharKey(9));
  if (e.code == "Pause" && e.ctrl) return WebKey{WebKey::Kind::kBreak, {}};

  if (e.typed == 0) return std::nullopt;
  if (e.ctrl && !e.alt) {
    // Ctrl and a letter is its control character; Ctrl-C is the break, as on the terminal.
    char32_t c = e.typed;
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c == 'C') return WebKey{WebKey::Kind::kBreak, {}};
    if (c >= 'A' && c <= 'Z') return Plain(CharKey(static_cast<std::uint8_t>(c - 'A' + 1)));
    return std::nullopt;
  }
  const int ch = UnicodeToCp437(e.typed);
  if (ch <= 0) return std::nullopt;
  if (e.alt && !e.ctrl) {
    const Key alt = AltKey(static_cast<std::uint8_t>(ch));
    if (alt == Key{}) return std::nullopt;
    return Plain(alt);
  }
  return Plain(CharKey(static_cast<std::uint8_t>(ch)));
}

}  // namespace pc::web
