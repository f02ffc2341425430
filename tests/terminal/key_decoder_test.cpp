#include "pc/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/cp437.h"

namespace pc::terminal {
namespace {

constexpr std::uint64_t kAfterTimeout = KeyDecoder::kEscTimeoutUs + 1;

KeyEvent K(Key key) { return KeyEvent{KeyEvent::Kind::kKey, key}; }
KeyEvent X(std::uint8_t scan) { return K(ExtendedKey(scan)); }
KeyEvent C(std::uint8_t ch) { return K(CharKey(ch)); }
const KeyEvent kBreak{KeyEvent::Kind::kBreak, {}};

// Everything the bytes give once the decoder has had its time.
std::vector<KeyEvent> Decode(const std::string& bytes) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed(bytes, 0, out);
  d.Tick(kAfterTimeout, out);
  EXPECT_FALSE(d.pending());
  return out;
}

TEST(KeyDecoder, NamedKeysInEveryVariant) {
  struct Case {
    const char* bytes;
    std::uint8_t scan;
  };
  const Case cases[] = {
      // arrows: xterm, application mode, with modifiers, rxvt's shifted
      {"\x1b[A", kScanUp},
      {"\x1b[B", kScanDown},
      {"\x1b[C", kScanRight},
      {"\x1b[D", kScanLeft},
      {"\x1bOA", kScanUp},
      {"\x1bOB", kScanDown},
      {"\x1bOC", kScanRight},
      {"\x1bOD", kScanLeft},
      {"\x1b[1;5A", kScanUp},
      {"\x1b[1;2D", kScanLeft},
      {"\x1b[a", kScanUp},
      {"\x1bO5C", kScanRight},
      // Home and End
      {"\x1b[H", kScanHome},
      {"\x1b[F", kScanEnd},
      {"\x1bOH", kScanHome},
      {"\x1bOF", kScanEnd},
      {"\x1b[1~", kScanHome},
      {"\x1b[4~", kScanEnd},
      {"\x1b[7~", kScanHome},
      {"\x1b[8~", kScanEnd},
      {"\x1b[1;3H", kScanHome},
      {"\x1b[7^", kScanHome},
      // the editing block
      {"\x1b[2~", kScanIns},
      {"\x1b[3~", kScanDel},
      {"\x1b[5~", kScanPgUp},
      {"\x1b[6~", kScanPgDn},
      {"\x1b[3;5~", kScanDel},
      {"\x1b[5;2~", kScanPgUp},
      // function keys: SS3, VT220, xterm's modified, the linux console
      {"\x1bOP", kScanF1},
      {"\x1bOQ", kScanF2},
      {"\x1bOR", kScanF3},
      {"\x1bOS", kScanF4},
      {"\x1b[11~", kScanF1},
      {"\x1b[12~", kScanF2},
      {"\x1b[13~", kScanF3},
      {"\x1b[14~", kScanF4},
      {"\x1b[15~", kScanF5},
      {"\x1b[17~", kScanF6},
      {"\x1b[18~", kScanF7},
      {"\x1b[19~", kScanF8},
      {"\x1b[20~", kScanF9},
      {"\x1b[21~", kScanF10},
      {"\x1b[1;2P", kScanF1},
      {"\x1b[15;5~", kScanF5},
      {"\x1b[[A", kScanF1},
      {"\x1b[[B", kScanF2},
      {"\x1b[[C", kScanF3},
      {"\x1b[[D", kScanF4},
      {"\x1b[[E", kScanF5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(c.bytes), std::vector<KeyEvent>{X(c.scan)}) << "bytes " << c.bytes + 1;
  }
}

TEST(KeyDecoder, PlainKeysAndControls) {
  EXPECT_EQ(Decode("\r"), std::vector<KeyEvent>{C(13)});
  // Ctrl-J is its own key, as on a PC: a pasted CR LF is one Enter.
  EXPECT_EQ(Decode("\n"), std::vector<KeyEvent>{K(Key{10, 36})});
  EXPECT_EQ(Decode("one\r\ntwo\r"),
            (std::vector<KeyEvent>{C('o'), C('n'), C('e'), C(13), K(Key{10, 36}), C('t'), C('w'),
                                   C('o'), C(13)}));
  EXPECT_EQ(Decode("\x7f"), std::vector<KeyEvent>{C(8)});
  EXPECT_EQ(Decode("\x08"), std::vector<KeyEvent>{C(8)});
  EXPECT_EQ(Decode("\t"), std::vector<KeyEvent>{C(9)});
  EXPECT_EQ(Decode("\x03"), std::vector<KeyEvent>{kBreak});
  EXPECT_EQ(Decode("a\x1a"), (std::vector<KeyEvent>{C('a'), KeyEvent{KeyEvent::Kind::kStop, {}}}));
  EXPECT_EQ(Decode("aZ1 "), (std::vector<KeyEvent>{C('a'), C('Z'), C('1'), C(' ')}));
  EXPECT_EQ(Decode("\x1b[Z"), std::vector<KeyEvent>{K(Key{0, 15})});  // Shift-Tab
}

TEST(KeyDecoder, LoneEscOnlyAfterItsTimeout) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed("\x1b", 1000, out);
  d.Tick(1000 + KeyDecoder::kEscTimeoutUs - 1, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.deadline_us(), 1000 + KeyDecoder::kEscTimeoutUs);
  d.Tick(d.deadline_us(), out);
  EXPECT_EQ(out, std::vector<KeyEvent>{C(27)});

  // A sequence split across reads within the timeout is still one key.
  out.clear();
  d.Feed("\x1b[", 5000, out);
  d.Feed("1", 6000, out);
  d.Feed("5~", 7000, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{X(kScanF5)});

  // Bytes that come after the timeout do not join the Esc before them.
  out.clear();
  d.Feed("\x1b", 10000, out);
  d.Feed("[A", 10000 + kAfterTimeout, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{C(27), C('['), C('A')}));

  // An arrow that a slow link splits after its Esc, 60 ms apart, is still the arrow.
  out.clear();
  d.Feed("\x1b", 1'000'000, out);
  d.Tick(1'060'000, out);
  d.Feed("[A", 1'060'000, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{X(kScanUp)});

  // A key typed after an Esc, later than one write of the terminal could be, is no Alt.
  out.clear();
  d.Feed("\x1b", 2'000'000, out);
  d.Feed("m", 2'000'000 + KeyDecoder::kAltWindowUs + 1, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{C(27), C('m')}));
}

TEST(KeyDecoder, EscAndACharacterAtOnceIsAlt) {
  // Alt and a key: 0 and its Alt scan code; Alt-Space is still a blank.
  struct Case {
    char ch;
    Key key;
  };
  const Case cases[] = {
      {'x', {0, 45}},  {'X', {0, 45}},  {'m', {0, 50}},    {'q', {0, 16}},   {'p', {0, 25}},
      {'a', {0, 30}},  {'l', {0, 38}},  {'z', {0, 44}},    {'1', {0, 120}},  {'0', {0, 129}},
      {'!', {0, 120}}, {'-', {0, 130}}, {'=', {0, 131}},   {'+', {0, 131}},  {']', {0, 27}},
      {';', {0, 39}},  {'\'', {0, 40}}, {'`', {0, 41}},    {'\\', {0, 43}},  {',', {0, 51}},
      {'.', {0, 52}},  {'?', {0, 53}},  {'\x7f', {0, 14}}, {' ', {' ', 57}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Decode(std::string("\x1b") + c.ch), std::vector<KeyEvent>{K(c.key)})
        << "Alt-" << c.ch;
  }
}

TEST(KeyDecoder, EscFollowedByKeysAndBrokenSequences) {
  // Two Escs are two keys; Esc and a control or a character of no Alt key are both delivered.
  EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<KeyEvent>{C(27), C(27)}));
  EXPECT_EQ(Decode("\x1b\xc3\xab"), (std::vector<KeyEvent>{C(27), C(0x89)}));
  EXPECT_EQ(Decode("\x1b\r"), (std::vector<KeyEvent>{C(27), C(13)}));
  // Truncated sequences vanish whole, also when the next key follows at once.
  EXPECT_TRUE(Decode("\x1b[").empty());
  EXPECT_TRUE(Decode("\x1b[1;5").empty());
  EXPECT_TRUE(Decode("\x1bO").empty());
  EXPECT_EQ(Decode("\x1b[1;\x1b[B"), std::vector<KeyEvent>{X(kScanDown)});
  // Unknown and private sequences, and overlong ones, leave no stray characters.
  EXPECT_TRUE(Decode("\x1b[99~").empty());
  EXPECT_TRUE(Decode("\x1b[E").empty());
  EXPECT_TRUE(Decode("\x1b[<0;10;5M").empty());
  EXPECT_TRUE(Decode("\x1b[?1;2c").empty());
  EXPECT_TRUE(Decode("\x1b[200~").empty());
  EXPECT_TRUE(Decode("\x1b[" + std::string(100, '1') + "~").empty());
  EXPECT_TRUE(Decode("\x1b[99999999999~").empty());  // a number past any integer
  EXPECT_EQ(Decode("\x1b[9999999999999;5A"), std::vector<KeyEvent>{X(kScanUp)});
  EXPECT_TRUE(Decode("\x1b[1 q").empty());
  EXPECT_TRUE(Decode("\x1bOz").empty());
  EXPECT_EQ(Decode("\x1b[[Zq"), std::vector<KeyEvent>{C('q')});
  // Garbage bytes that cannot start a character are dropped.
  EXPECT_EQ(Decode("\x80\xff\xc0\xc1"
                   "a"),
            std::vector<KeyEvent>{C('a')});
}

TEST(KeyDecoder, Utf8BecomesCodePage437) {
  EXPECT_EQ(Decode("Zo\xc3\xab"), (std::vector<KeyEvent>{C('Z'), C('o'), C(0x89)}));
  EXPECT_EQ(Decode("\xe2\x96\x91"), std::vector<KeyEvent>{C(0xB0)});  // light shade
  EXPECT_EQ(Decode("\xe2\x98\xba"), std::vector<KeyEvent>{C(0x01)});  // smiling face
  // No glyph in the code page, a four-byte emoji, an overlong form, a surrogate: dropped.
  EXPECT_TRUE(Decode("\xe2\x82\xac").empty());
  EXPECT_EQ(Decode("\xf0\x9f\x98\x80!"), std::vector<KeyEvent>{C('!')});
  EXPECT_TRUE(Decode("\xe0\x80\xab").empty());
  EXPECT_TRUE(Decode("\xed\xa0\x80").empty());
  // Cut short by another key: the partial character goes, the key stays.
  EXPECT_EQ(Decode("\xc3"
                   "a"),
            std::vector<KeyEvent>{C('a')});
  EXPECT_EQ(Decode("\xe2\x96\x1b[A"), std::vector<KeyEvent>{X(kScanUp)});
  EXPECT_TRUE(Decode("\xc3").empty());
}

}  // namespace
}  // namespace pc::terminal

namespace pc::terminal {
namespace {

TEST(KeyDecoder, KittyProtocolKeys) {
  const KeyEvent kStop{KeyEvent::Kind::kStop, {}};
  struct Case {
    const char* bytes;
    std::vector<KeyEvent> keys;
  };
  const Case cases[] = {
      {"\x1b[27u", {C(27)}},
      {"\x1b[27;1u", {C(27)}},
      {"\x1b[27;3u", {C(27)}},  // Alt-Esc is still Esc
      {"\x1b[13u", {C(13)}},
      {"\x1b[57414u", {C(13)}},  // keypad Enter
      {"\x1b[9;2u", {C(9)}},
      {"\x1b[127u", {C(8)}},
      // Ctrl and a letter: the control character, Ctrl-C the break and Ctrl-Z the stop
      {"\x1b[99;5u", {kBreak}},
      {"\x1b[122;5u", {kStop}},
      {"\x1b[97;5u", {C(1)}},
      {"\x1b[91;5u", {C(27)}},  // Ctrl-[
      {"\x1b[49;5u", {}},       // Ctrl-1: no DOS key
      // Alt and a key: its Alt scan code
      {"\x1b[120;3u", {K(AltKey('x'))}},
      {"\x1b[49;3u", {K(AltKey('1'))}},
      // plain and shifted text, in code page 437
      {"\x1b[97u", {C('a')}},
      {"\x1b[65;2u", {C('A')}},
      {"\x1b[233u", {C(0x82)}},  // é
      // alternate keys and event kinds after ':' are dropped, the key kept
      {"\x1b[97:65;5:1u", {C(1)}},
      // the protocol's own keys (a lone Shift, media keys) and nonsense: nothing
      {"\x1b[57441;2u", {}},
      {"\x1b[99999999999u", {}},
      {"\x1b[;5u", {}},
      // the reply to the protocol's query is no key
      {"\x1b[?1u", {}},
  };
  for (const Case& c : cases) {
    const std::string bytes = c.bytes;
    EXPECT_EQ(Decode(bytes), c.keys) << bytes.substr(1);
  }
}

TEST(KeyDecoder, KittysEscActsAtOnce) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed("\x1b[27u", 1000, out);
  EXPECT_EQ(out, std::vector<KeyEvent>{C(27)});
  EXPECT_FALSE(d.pending());
  // and an Esc followed at once by an arrow is both keys, with no Alt guessed
  out.clear();
  d.Feed("\x1b[27u\x1b[A", 2000, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{C(27), X(kScanUp)}));
}

}  // namespace
}  // namespace pc::terminal

namespace pc::terminal {
namespace {

TEST(KeyDecoder, ALateGraphicsAnswerIsNoKey) {
  // The answer to the kitty graphics question, come after the wait for it: nothing, and the
  // keys around it kept.
  EXPECT_EQ(Decode("a\x1b_Gi=31;OK\x1b\\b"), (std::vector<KeyEvent>{C('a'), C('b')}));
  EXPECT_EQ(Decode("\x1b_Gi=31;ENOENT:no \x1b [x]\x1b\\\x1b[A"), std::vector<KeyEvent>{X(kScanUp)});
  // Alt-_ is still Alt-_, alone or before another key
  EXPECT_EQ(Decode("\x1b_"), std::vector<KeyEvent>{K(AltKey('_'))});
  EXPECT_EQ(Decode("\x1b_x"), (std::vector<KeyEvent>{K(AltKey('_')), C('x')}));
  // and Esc, then '_' typed later, both keys
  KeyDecoder d;
  std::vector<KeyEvent> out;
  d.Feed("\x1b", 0, out);
  d.Feed("_G", KeyDecoder::kAltWindowUs + 1, out);
  EXPECT_EQ(out, (std::vector<KeyEvent>{C(27), C('_'), C('G')}));
}

}  // namespace
}  // namespace pc::terminal
