/*
 * Turns a pressed key and its modifiers into a buffer entry by looking up a table built at compile
 * time. BuildTable fills one row for each known key, with a word for each modifier state;
 * Translate picks the word and decides whether it counts as a key or as text. For text, the host's
 * own character then goes through TextKey, which finds a scan code to go with it.
 */
#include "pc/host/keymap.h"

#include <array>

#include "pc/cp437.h"

namespace pc::host {
namespace {

// One key's four BIOS words, scan code << 8 | character; 0 where the BIOS gives nothing.
struct Row {
  // The type decides which locks count in Translate: Caps Lock for kLetter, Num Lock for kKeypad,
  // neither for the others.
  std::uint16_t normal, shift, ctrl, alt;
  enum Type : std::uint8_t { kOther, kChar, kLetter, kKeypad } type;
};

// W(0x1E, 'a') is 0x1E61. A word with character 0 is still not empty as long as its scan code is
// not 0.
constexpr std::uint16_t W(int scan, int ch) { return static_cast<std::uint16_t>(scan << 8 | ch); }

constexpr std::array<Row, 256> BuildTable() {
  // Zeroed first, so a key that is never set yields no action in any modifier state.
  std::array<Row, 256> t{};
  auto set = [&t](PcKey k, std::uint16_t n, std::uint16_t s, std::uint16_t c, std::uint16_t a,
                  Row::Type type) {
    t[static_cast<int>(k)] = Row{n, s, c, a, type};
  };
  set(PcKey::kEsc, W(1, 27), W(1, 27), W(1, 27), W(1, 0), Row::kOther);
  // The digit row: shifted characters, the two Ctrl codes it has, Alt's own scan codes.
  constexpr char kDigits[] = "1234567890-=";
  constexpr char kShifted[] = "!@#$%^&*()_+";
  for (int i = 0; i < 12; ++i) {
    // The row's scan codes run from 2 for '1' to 13 for '=', in the order of both strings, which
    // must stay aligned. Alt's codes run beside them from 0x78 to 0x83.
    const int scan = 2 + i;
    std::uint16_t ctrl = 0;
    // Ctrl-2 gives character 0 with scan code 3, so the word is 0x0300 and not the 0 that means
    // nothing.
    if (kDigits[i] == '2') ctrl = W(scan, 0);
    if (kDigits[i] == '6') ctrl = W(scan, 0x1E);
    if (kDigits[i] == '-') ctrl = W(scan, 0x1F);
    set(static_cast<PcKey>(scan), W(scan, kDigits[i]), W(scan, kShifted[i]), ctrl, W(0x78 + i, 0),
        Row::kChar);
  }
  set(PcKey::kBackspace, W(14, 8), W(14, 8), W(14, 0x7F), W(14, 0), Row::kOther);
  set(PcKey::kTab, W(15, 9), W(15, 0), W(0x94, 0), W(0xA5, 0), Row::kOther);
  set(PcKey::kEnter, W(28, 13), W(28, 13), W(28, 10), W(28, 0), Row::kOther);
  set(PcKey::kSpace, W(57, ' '), W(57, ' '), W(57, ' '), W(57, ' '), Row::kChar);
  constexpr const char* kLetterRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr int kLetterStart[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; kLetterRows[r][i] != 0; ++i) {
      const int scan = kLetterStart[r] + i;
      // ASCII arithmetic gives the other columns: 'q' is 0x71, less 32 is 'Q' (0x51), less 96 is
      // Ctrl-Q (0x11). This holds for lower case letters only.
      const int ch = static_cast<unsigned char>(kLetterRows[r][i]);
      set(static_cast<PcKey>(scan), W(scan, ch), W(scan, ch - 32), W(scan, ch - 96), W(scan, 0),
          Row::kLetter);
    }
  }
  struct Punct {
    PcKey key;
    char normal, shifted;
    int ctrl;  // -1: none
  };
  constexpr Punct kPunct[] = {
      {PcKey::kLeftBracket, '[', '{', 0x1B}, {PcKey::kRightBracket, ']', '}', 0x1D},
      {PcKey::kSemicolon, ';', ':', -1},     {PcKey::kQuote, '\'', '"', -1},
      {PcKey::kBackquote, '`', '~', -1},     {PcKey::kBackslash, '\\', '|', 0x1C},
      {PcKey::kComma, ',', '<', -1},         {PcKey::kPeriod, '.', '>', -1},
      {PcKey::kSlash, '/', '?', -1},         {PcKey::kNonUsBackslash, '\\', '|', 0x1C},
  };
  for (const Punct& p : kPunct) {
    const int scan = static_cast<int>(p.key);
    set(p.key, W(scan, p.normal), W(scan, p.shifted), p.ctrl < 0 ? 0 : W(scan, p.ctrl), W(scan, 0),
        Row::kChar);
  }
  for (int i = 0; i < 10; ++i) {
    // F1 to F10 take a consecutive block for each modifier state: F10 is 0x44 plain, 0x5D with
    // Shift, 0x67 with Ctrl and 0x71 with Alt.
    const int f = 0x3B + i;
    set(static_cast<PcKey>(f), W(f, 0), W(0x54 + i, 0), W(0x5E + i, 0), W(0x68 + i, 0),
        Row::kOther);
  }
  set(PcKey::kF11, W(0x85, 0), W(0x87, 0), W(0x89, 0), W(0x8B, 0), Row::kOther);
  set(PcKey::kF12, W(0x86, 0), W(0x88, 0), W(0x8A, 0), W(0x8C, 0), Row::kOther);

  // The keypad: digits with Num Lock (typed as text), else the cursor keys; Ctrl's own codes.
  struct Pad {
    PcKey pad, grey;  // grey: the separate key of the same function, kNone for 5
    char digit;
    int ctrl, grey_alt;
  };
  constexpr Pad kPad[] = {
      {PcKey::kKp7, PcKey::kHome, '7', 0x77, 0x97},
      {PcKey::kKp8, PcKey::kUp, '8', 0x8D, 0x98},
      {PcKey::kKp9, PcKey::kPgUp, '9', 0x84, 0x99},
      {PcKey::kKp4, PcKey::kLeft, '4', 0x73, 0x9B},
      {PcKey::kKp5, PcKey::kNone, '5', 0x8F, 0},
      {PcKey::kKp6, PcKey::kRight, '6', 0x74, 0x9D},
      {PcKey::kKp1, PcKey::kEnd, '1', 0x75, 0x9F},
      {PcKey::kKp2, PcKey::kDown, '2', 0x91, 0xA0},
      {PcKey::kKp3, PcKey::kPgDn, '3', 0x76, 0xA1},
      {PcKey::kKp0, PcKey::kIns, '0', 0x92, 0xA2},
      {PcKey::kKpPeriod, PcKey::kDel, '.', 0x93, 0xA3},
  };
  for (const Pad& p : kPad) {
    // For the keypad the normal column holds the digit and the shift column the cursor function,
    // whichever way Num Lock and Shift select them.
    const int scan = static_cast<int>(p.pad);
    // Alt with a keypad digit composes a code on a PC; that is not modelled: it gives nothing.
    set(p.pad, W(scan, p.digit), W(scan, 0), W(p.ctrl, 0), 0, Row::kKeypad);
    // The grey key reports the keypad's scan code, without the 0x80 of its own number. Keypad 5
    // has no such twin, and setting kNone would give a meaning to no key.
    if (p.grey != PcKey::kNone)
      set(p.grey, W(scan, 0), W(scan, 0), W(p.ctrl, 0), W(p.grey_alt, 0), Row::kOther);
  }
  set(PcKey::kKpMultiply, W(0x37, '*'), W(0x37, '*'), W(0x96, 0), W(0x37, 0), Row::kChar);
  set(PcKey::kKpMinus, W(0x4A, '-'), W(0x4A, '-'), W(0x8E, 0), W(0x4A, 0), Row::kChar);
  set(PcKey::kKpPlus, W(0x4E, '+'), W(0x4E, '+'), W(0x90, 0), W(0x4E, 0), Row::kChar);
  set(PcKey::kKpDivide, W(0x35, '/'), W(0x35, '/'), W(0x95, 0), W(0xA4, 0), Row::kChar);
  set(PcKey::kKpEnter, W(28, 13), W(28, 13), W(28, 10), W(0xA6, 0), Row::kOther);
  return t;
}

constexpr std::array<Row, 256> kTable = BuildTable();

Key FromWord(std::uint16_t w) {
  return Key{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

}  // namespace

KeyAction Translate(PcKey key, Modifiers mods) {
  using Kind = KeyAction::Kind;
  // These two combinations are taken before the table is read, so Ctrl-C never arrives as
  // character 3.
  if (mods.ctrl && (key == PcKey::kPause || key == PcKey::kC)) return {Kind::kBreak, {}};
  if (mods.alt && (key == PcKey::kEnter || key == PcKey::kKpEnter))
    return {Kind::kToggleFullScreen, {}};
  const Row& row = kTable[static_cast<int>(key)];
  std::uint16_t word;
  // Alt wins over Ctrl when both are held.
  if (mods.alt) {
    word = row.alt;
  } else if (mods.ctrl) {
    word = row.ctrl;
  } else if (row.type == Row::kKeypad) {
    // Num Lock makes the keypad type digits; Shift turns it back for one key.
    word = mods.num_lock != mods.shift ? row.normal : row.shift;
  } else if (row.type == Row::kLetter) {
    // Caps Lock and Shift cancel each other: with both, A gives 'a'.
    word = mods.caps_lock != mods.shift ? row.shift : row.normal;
  } else {
    word = mods.shift ? row.shift : row.normal;
  }
  if (word == 0) return {};
  const Key k = FromWord(word);
  // The host's text input types characters, so that its layout counts; never with Ctrl or Alt.
  const bool text = !mods.alt && !mods.ctrl && k.ch >= 0x20 && row.type != Row::kOther;
  // Keypad 7 is text when it types '7', but a key when it means Home, since its character is then
  // 0.
  return {text ? Kind::kText : Kind::kKey, k};
}

bool TextKey(char32_t cp, PcKey pressed, Key& out) {
  if (cp < 0x20 || cp == 0x7F) return false;
  const int code = UnicodeToCp437(cp);
  // Tested again after the conversion, so that a negative result never reaches the cast; out is
  // left untouched on failure.
  if (code < 0x20 || code == 0x7F) return false;
  const auto ch = static_cast<std::uint8_t>(code);
  // The character's US key comes first: a 'z' typed with the key at Y's place gets Z's scan code,
  // 0x2C. Codes from 0x80 up have no US key and take that of the pressed one.
  const std::uint8_t us_scan = ch < 0x80 ? CharKey(ch).scan : 0;
  // Drops the grey keys' mark: kKpDivide, 0xB5, becomes 0x35.
  const auto own = static_cast<std::uint8_t>(static_cast<int>(pressed) & 0x7F);
  out = Key{ch, us_scan != 0 ? us_scan : own};
  return true;
}

}  // namespace pc::host
