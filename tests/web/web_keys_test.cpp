#include "pc/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

using pc::web::WebKey;
using pc::web::WebKeyEvent;

struct Case {
  std::string_view code;
  char32_t typed;
  const char* mods;            // S Shift, C Ctrl, A Alt, L Caps Lock, N Num Lock
  std::optional<pc::Key> key;  // nullopt: nothing for the program
  WebKey::Kind kind = WebKey::Kind::kKey;
};

WebKeyEvent Event(const Case& c) {
  WebKeyEvent e{c.code, c.typed, {}};
  for (const char* m = c.mods; *m; ++m) {
    if (*m == 'S') e.mods.shift = true;
    if (*m == 'C') e.mods.ctrl = true;
    if (*m == 'A') e.mods.alt = true;
    if (*m == 'L') e.mods.caps_lock = true;
    if (*m == 'N') e.mods.num_lock = true;
  }
  return e;
}

// The table itself is the window's (its own tests); these are the page's names and characters.
TEST(WebKeys, PageEventsGiveTheKeysAPcKeyboardGives) {
  const pc::Key none{};
  const Case cases[] = {
      {"KeyA", U'a', "", pc::Key{'a', 0x1E}},
      {"KeyA", U'A', "S", pc::Key{'A', 0x1E}},
      {"KeyQ", U'a', "", pc::Key{'a', 0x1E}},  // a French layout: the character typed counts
      {"Digit2", U'2', "", pc::Key{'2', 0x03}},
      {"Space", U' ', "", pc::Key{' ', 0x39}},
      {"Quote", U'\u00e9', "", pc::Key{0x82, 0x28}},  // a character of code page 437
      {"KeyE", U'\u20ac', "", std::nullopt},          // one it does not have
      {"Enter", 0, "", pc::Key{13, 0x1C}},
      {"NumpadEnter", 0, "", pc::Key{13, 0x1C}},
      {"Escape", 0, "", pc::Key{27, 0x01}},
      {"Backspace", 0, "", pc::Key{8, 0x0E}},
      {"Tab", 0, "", pc::Key{9, 0x0F}},
      {"F1", 0, "", pc::ExtendedKey(pc::kScanF1)},
      {"F10", 0, "", pc::ExtendedKey(pc::kScanF10)},
      {"F1", 0, "S", pc::ExtendedKey(84)},
      {"F1", 0, "C", pc::ExtendedKey(94)},
      {"F1", 0, "A", pc::ExtendedKey(104)},
      {"ArrowUp", 0, "", pc::ExtendedKey(pc::kScanUp)},
      {"PageDown", 0, "", pc::ExtendedKey(pc::kScanPgDn)},
      {"Home", 0, "", pc::ExtendedKey(pc::kScanHome)},
      {"Insert", 0, "", pc::ExtendedKey(pc::kScanIns)},
      {"Delete", 0, "", pc::ExtendedKey(pc::kScanDel)},
      {"Numpad0", U'0', "N", pc::Key{'0', 0x0B}},  // Num Lock on: the digit, as typed text
      {"Numpad8", 0, "", pc::ExtendedKey(pc::kScanUp)},
      {"KeyA", U'a', "C", pc::Key{1, 0x1E}},  // Ctrl-A
      {"KeyC", U'c', "C", none, WebKey::Kind::kBreak},
      {"Pause", 0, "C", none, WebKey::Kind::kBreak},
      {"Enter", 0, "A", none, WebKey::Kind::kToggleFullScreen},
      {"KeyX", U'x', "A", pc::AltKey('x')},
      {"ShiftLeft", 0, "S", std::nullopt},
      {"Digit1", U'1', "C", std::nullopt},
      {"Unidentified", U'\u00f1', "", pc::Key{0xA4, 0}},  // a key of its own, typing a character
  };
  for (const Case& c : cases) {
    const std::optional<WebKey> got = pc::web::TranslateWebKey(Event(c));
    SCOPED_TRACE(std::string(c.code) + " " + c.mods);
    if (c.kind != WebKey::Kind::kKey) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->kind, c.kind);
    } else if (!c.key) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->kind, WebKey::Kind::kKey);
      EXPECT_EQ(got->key, *c.key) << int(got->key.ch) << "," << int(got->key.scan);
    }
  }
}

}  // namespace
