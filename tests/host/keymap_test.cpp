#include "pc/host/keymap.h"

#include <gtest/gtest.h>

namespace pc::host {
namespace {

using Kind = KeyAction::Kind;

Modifiers Mods(const char* held) {
  Modifiers m;
  for (const char* c = held; *c; ++c) {
    m.shift |= *c == 's';
    m.ctrl |= *c == 'c';
    m.alt |= *c == 'a';
    m.caps_lock |= *c == 'L';
    m.num_lock |= *c == 'N';
  }
  return m;
}

// What the BIOS buffers for each key and modifier: (character, scan code) as a PC gives them.
TEST(KeyMap, KeysAsThePcGivesThem) {
  struct Case {
    PcKey key;
    const char* mods;
    Kind kind;
    std::uint8_t ch, scan;
  };
  const Case cases[] = {
      // Letters: text without Ctrl/Alt (US fallback in `key`), Ctrl codes, Alt as 0 + scan.
      {PcKey::kA, "", Kind::kText, 'a', 0x1E},
      {PcKey::kA, "s", Kind::kText, 'A', 0x1E},
      {PcKey::kA, "L", Kind::kText, 'A', 0x1E},
      {PcKey::kA, "sL", Kind::kText, 'a', 0x1E},
      {PcKey::kQ, "c", Kind::kKey, 0x11, 0x10},
      {PcKey::kM, "a", Kind::kKey, 0, 0x32},
      {PcKey::kX, "ca", Kind::kKey, 0, 0x2D},
      // The digit row.
      {PcKey::k1, "", Kind::kText, '1', 2},
      {PcKey::k2, "s", Kind::kText, '@', 3},
      {PcKey::k2, "c", Kind::kKey, 0, 3},
      {PcKey::k6, "c", Kind::kKey, 0x1E, 7},
      {PcKey::k5, "c", Kind::kNone, 0, 0},
      {PcKey::k1, "a", Kind::kKey, 0, 0x78},
      {PcKey::k0, "a", Kind::kKey, 0, 0x81},
      {PcKey::kEquals, "a", Kind::kKey, 0, 0x83},
      {PcKey::kSlash, "s", Kind::kText, '?', 0x35},
      // Controls.
      {PcKey::kEsc, "", Kind::kKey, 27, 1},
      {PcKey::kEnter, "", Kind::kKey, 13, 28},
      {PcKey::kEnter, "c", Kind::kKey, 10, 28},
      {PcKey::kKpEnter, "", Kind::kKey, 13, 28},
      {PcKey::kTab, "", Kind::kKey, 9, 15},
      {PcKey::kTab, "s", Kind::kKey, 0, 15},
      {PcKey::kBackspace, "", Kind::kKey, 8, 14},
      {PcKey::kBackspace, "c", Kind::kKey, 0x7F, 14},
      {PcKey::kSpace, "", Kind::kText, ' ', 57},
      {PcKey::kSpace, "a", Kind::kKey, ' ', 57},
      // Function keys in all four planes, F11/F12 with their own codes.
      {PcKey::kF1, "", Kind::kKey, 0, 59},
      {PcKey::kF10, "s", Kind::kKey, 0, 0x5D},
      {PcKey::kF3, "c", Kind::kKey, 0, 0x60},
      {PcKey::kF2, "a", Kind::kKey, 0, 0x69},
      {PcKey::kF11, "", Kind::kKey, 0, 0x85},
      {PcKey::kF12, "a", Kind::kKey, 0, 0x8C},
      // Cursor keys, grey and on the keypad (Num Lock, and Shift turning it back).
      {PcKey::kUp, "", Kind::kKey, 0, 72},
      {PcKey::kPgDn, "", Kind::kKey, 0, 81},
      {PcKey::kDel, "", Kind::kKey, 0, 83},
      {PcKey::kHome, "c", Kind::kKey, 0, 0x77},
      {PcKey::kLeft, "a", Kind::kKey, 0, 0x9B},
      {PcKey::kKp8, "", Kind::kKey, 0, 72},
      {PcKey::kKp8, "N", Kind::kText, '8', 72},
      {PcKey::kKp8, "sN", Kind::kKey, 0, 72},
      {PcKey::kKp8, "s", Kind::kText, '8', 72},
      {PcKey::kKpPeriod, "", Kind::kKey, 0, 83},
      {PcKey::kKpMinus, "", Kind::kText, '-', 0x4A},
      // The host's own: Break, full screen; modifiers alone give nothing.
      {PcKey::kC, "c", Kind::kBreak, 0, 0},
      {PcKey::kPause, "c", Kind::kBreak, 0, 0},
      {PcKey::kEnter, "a", Kind::kToggleFullScreen, 0, 0},
      {PcKey::kNone, "s", Kind::kNone, 0, 0},
  };
  for (const Case& c : cases) {
    const KeyAction got = Translate(c.key, Mods(c.mods));
    EXPECT_EQ(got, (KeyAction{c.kind, Key{c.ch, c.scan}}))
        << "key " << static_cast<int>(c.key) << " mods '" << c.mods << "'";
  }
}

TEST(KeyMap, TypedTextAsCodePage437) {
  struct Case {
    char32_t cp;
    PcKey pressed;
    bool ok;
    std::uint8_t ch, scan;
  };
  const Case cases[] = {
      {U'z', PcKey::kY, true, 'z', 0x2C},     // a German layout: the US key's scan code
      {U'\u00E9', PcKey::k2, true, 0x82, 3},  // é on a French layout's 2
      {U'\u00FC', PcKey::kLeftBracket, true, 0x81, 0x1A},
      {U'\u00A3', PcKey::k3, true, 0x9C, 4},   // £
      {U'\u20AC', PcKey::kE, false, 0, 0},     // € has no code in 437
      {U'\u263A', PcKey::kNone, false, 0, 0},  // a glyph of a control code is no character
      {U'\t', PcKey::kTab, false, 0, 0},
  };
  for (const Case& c : cases) {
    Key k;
    EXPECT_EQ(TextKey(c.cp, c.pressed, k), c.ok) << static_cast<std::uint32_t>(c.cp);
    if (c.ok) {
      EXPECT_EQ(k, (Key{c.ch, c.scan})) << static_cast<std::uint32_t>(c.cp);
    }
  }
}

}  // namespace
}  // namespace pc::host
