/*
 * Runs a table of browser key events through TranslateWebKey and compares the results with the
 * keys a DOS program expects. An event carries the key's position name, the character it typed or
 * 0, and the Shift, Ctrl and Alt flags in that order. The result is empty, a break, or a key with
 * a character or a scan code.
 */
#include "pc/web/web_keys.h"

#include <gtest/gtest.h>

namespace {

using pc::web::WebKey;
using pc::web::WebKeyEvent;

struct Case {
  WebKeyEvent event;
  std::optional<pc::Key> key;  // nullopt: no key; {0, 0} stands for the break below
  bool brk = false;
};

TEST(WebKeys, PageEventsGiveTheKeysAPcKeyboardGives) {
  const pc::Key none{};
  // The character decides between rows with the same position name: Numpad0 with '0' is the digit,
  // and without a character it is Insert. Ctrl with a letter gives its place in the alphabet, Z
  // being 26 with or without Shift, while Ctrl with a digit gives nothing.
  const Case cases[] = {
      {{"KeyA", U'a'}, pc::CharKey('a')},
      {{"KeyA", U'A', true}, pc::CharKey('A')},
      {{"Digit2", U'2'}, pc::CharKey('2')},
      {{"Space", U' '}, pc::CharKey(' ')},
      {{"Quote", U'\u00e9'}, pc::CharKey(0x82)},  // a character of code page 437
      {{"KeyE", U'\u20ac'}, std::nullopt},        // one it does not have
      {{"Enter", 0}, pc::CharKey(13)},
      {{"NumpadEnter", 0}, pc::CharKey(13)},
      {{"Escape", 0}, pc::CharKey(27)},
      {{"Backspace", 0}, pc::CharKey(8)},
      {{"Tab", 0}, pc::CharKey(9)},
      {{"Tab", 0, true}, pc::ExtendedKey(15)},
      {{"F1", 0}, pc::ExtendedKey(pc::kScanF1)},
      {{"F10", 0}, pc::ExtendedKey(pc::kScanF10)},
      {{"F1", 0, true}, pc::ExtendedKey(84)},
      {{"F1", 0, false, true}, pc::ExtendedKey(94)},
      {{"F1", 0, false, false, true}, pc::ExtendedKey(104)},
      {{"F12", 0}, pc::ExtendedKey(134)},
      {{"ArrowUp", 0}, pc::ExtendedKey(pc::kScanUp)},
      {{"PageDown", 0}, pc::ExtendedKey(pc::kScanPgDn)},
      {{"Home", 0}, pc::ExtendedKey(pc::kScanHome)},
      {{"Insert", 0}, pc::ExtendedKey(pc::kScanIns)},
      {{"Delete", 0}, pc::ExtendedKey(pc::kScanDel)},
      {{"Numpad0", U'0'}, pc::CharKey('0')},  // Num Lock on: the digit
      {{"Numpad0", 0}, pc::ExtendedKey(pc::kScanIns)},
      {{"KeyA", U'a', false, true}, pc::CharKey(1)},  // Ctrl-A
      {{"KeyZ", U'Z', true, true}, pc::CharKey(26)},
      {{"KeyC", U'c', false, true}, none, true},  // Ctrl-C is the break
      {{"Pause", 0, false, true}, none, true},
      {{"KeyX", U'x', false, false, true}, pc::AltKey('x')},
      {{"ShiftLeft", 0, true}, std::nullopt},
      {{"Digit1", U'1', false, true}, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<WebKey> got = pc::web::TranslateWebKey(c.event);
    SCOPED_TRACE(std::string(c.event.code));
    // Tested before the key, because a break row carries a placeholder key that must not be
    // compared.
    if (c.brk) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(got->kind, WebKey::Kind::kBreak);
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
