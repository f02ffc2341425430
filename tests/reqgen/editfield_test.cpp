// The field editor, the initials reader, the prompt line and the group-name shimmer.
#include <gtest/gtest.h>

#include "reqgen/reqgen.h"
#include "reqgen/util.h"

namespace {

// Key codes as the editor reads them: an extended key is 0 and its scan code.
std::string X(std::uint8_t scan) { return std::string{'\0', static_cast<char>(scan)}; }

// One row of the table: the keys go in one at a time and the outcome is read after a final Enter.
// The keys are a std::string because X() puts a 0 byte inside them, where a C string would end.
struct StepCase {
  const char* what;
  int width;
  std::string keys;  // Enter is added
  std::string result;
  int cursor;  // C after the last key
};

TEST(FieldStep, KeySequences) {
  using namespace pc;
  // The cursor counts from 0 and stops on the last position of a full field. With width 5, "abcde"
  // leaves it at 4, so f and then g each replace the last character, giving "abcdg". In insert
  // mode a full field drops its last character instead: "abcd" in width 4, two steps left to 1,
  // then x gives "axbc" with the cursor at 2.
  const StepCase cases[] = {
      {"untouched", 5, "", "", 0},
      {"full field", 5, "abcde", "abcde", 4},
      {"past full replaces the last", 5, "abcdefg", "abcdg", 4},
      {"home insert in a full field drops the last", 5, "abcde" + X(kScanHome) + "x", "xabcd", 1},
      {"home insert", 5, "abc" + X(kScanHome) + "x", "xabc", 1},
      {"overwrite after Ins", 5, "abc" + X(kScanIns) + X(kScanHome) + "x", "xbc", 1},
      {"Ins twice is insert again", 5, "abc" + X(kScanIns) + X(kScanIns) + X(kScanHome) + "x",
       "xabc", 1},
      {"right at the end", 5, "abc" + X(kScanRight), "abc", 3},
      {"left at the start", 5, "abc" + X(kScanHome) + X(kScanLeft), "abc", 0},
      {"end after home", 5, "abc" + X(kScanHome) + X(kScanEnd), "abc", 3},
      {"backspace at the start", 5, "abc" + X(kScanHome) + "\b", "abc", 0},
      {"backspace after the last", 5, "abc\b", "ab", 2},
      {"backspace inside", 5, "abc" + X(kScanLeft) + X(kScanLeft) + "\b", "bc", 0},
      {"del on the last", 5, "abc" + X(kScanLeft) + X(kScanDel), "ab", 2},
      {"del after the last", 5, "abc" + X(kScanDel), "abc", 3},
      {"del inside", 5, "abcd" + X(kScanHome) + X(kScanRight) + X(kScanDel), "acd", 1},
      {"keys that do nothing", 5,
       "ab" + X(kScanUp) + X(kScanDown) + X(kScanPgUp) + X(kScanPgDn) + X(kScanF1) + X(kScanF10) +
           "\x1b\t\x01",
       "ab", 2},
      {"codes 28-31 and 127-255 are characters", 8, "\x1c\x1f\x7f\x80\xff", "\x1c\x1f\x7f\x80\xff",
       5},
      {"a typed blank at the end stays", 5, "ab ", "ab ", 3},
      {"leading and inner blanks stay", 8, " a  b", " a  b", 5},
      {"overwrite in the middle", 5, "abcd" + X(kScanIns) + X(kScanLeft) + X(kScanLeft) + "xy",
       "abxy", 4},
      {"width one", 1, "ab", "b", 0},
      {"insert in the middle of a full field", 4, "abcd" + X(kScanLeft) + X(kScanLeft) + "x",
       "axbc", 2},
  };
  for (const StepCase& c : cases) {
    FieldState f = StartField("", c.width);
    const std::string keys = c.keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto code = static_cast<std::uint8_t>(keys[i]);
      // A 0 takes the next byte with it as its scan code, so an extended key is one step and not
      // two. Each 0 in a row must therefore be followed by a scan code, or the index runs past the
      // string.
      const std::uint8_t scan = code == 0 ? static_cast<std::uint8_t>(keys[++i]) : 0;
      // Keys without effect, such as Esc, Tab or F1, must also answer with a redraw; Enter alone
      // ends the field.
      EXPECT_EQ(FieldStep(f, code, scan), FieldKey::kRedraw) << c.what;
    }
    EXPECT_EQ(FieldStep(f, 13, 0), FieldKey::kEnter) << c.what;
    // The result must tell typed blanks from the unused rest of the field: "ab " comes back with
    // its blank, while an untouched field comes back empty.
    EXPECT_EQ(FieldResult(f), c.result) << c.what;
    EXPECT_EQ(f.C, c.cursor) << c.what;
    EXPECT_EQ(static_cast<int>(f.T.size()), c.width) << c.what;
  }
}

TEST(FieldStep, AnInitialTextAsLongAsTheFieldTakesNoCharacter) {
  FieldState f = StartField("abc", 3);
  EXPECT_EQ(f.C, 3);
  FieldStep(f, 'x', 0);  // handled, nothing typed; the redraw puts the cursor on position 3
  EXPECT_EQ(FieldResult(f), "abc");
  EXPECT_EQ(f.C, 2);
  // The cursor now stands on the last of positions 0 to 2, so the same key replaces the c.
  FieldStep(f, 'x', 0);
  EXPECT_EQ(FieldResult(f), "abx");
}

TEST(EditField, TheRedrawCoversTheFieldAndNoMore) {
  test::HeadlessMachine hm;
  ResetGlobals();
  pc::Console& con = hm.console();
  // The marker fills columns 13 and 14, directly behind a field of width 3 at columns 10 to 12. A
  // redraw one cell too wide would wipe its first character.
  con.GotoXY(13, 5);
  con.Write("<-");
  con.GotoXY(10, 5);
  hm.backend.Press(pc::kScanLeft);
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(5, 10, 5), "abc<-");
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{5, 12}));
  });
  hm.backend.Type("\r");
  // An initial text longer than the field is shown cut to "abc" but comes back whole when nothing
  // is typed.
  EXPECT_EQ(EditField("abcdef", 3), "abcdef");
}

TEST(EditField, TypesAtTheCursorInTheCurrentColourAndReturnsTheText) {
  test::HeadlessMachine hm;
  ResetGlobals();
  pc::Console& con = hm.console();
  con.GotoXY(19, 4);
  con.TextColor(11);
  hm.backend.Type("Nite");
  hm.backend.Press(pc::kScanLeft);
  hm.backend.Press(pc::kScanLeft);
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(4, 19, 20), "Nite                ");
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{4, 21}));
  });
  // Two steps left from behind "Nite" put the cursor between i and t, column 21, so the two
  // letters go in there: "Ni" + "gh" + "te".
  hm.backend.Type("gh\r");
  EXPECT_EQ(EditField("", 20), "Nighte");
  EXPECT_EQ(hm.screen.Text(4, 19, 21), "Nighte               ");
  EXPECT_EQ(hm.screen.Attr(4, 38), 0x0B);
  EXPECT_EQ(hm.screen.Char(4, 39), ' ');
  EXPECT_EQ(hm.screen.Attr(4, 39), 0x07);  // the field's width and no more
  // Enter leaves the cursor behind the whole text, 19 + 6 = 25, and not at column 23, where the
  // last letter was typed.
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{4, 25}));
}

TEST(EditField, EveryFieldStartsInInsertMode) {
  test::HeadlessMachine hm;
  ResetGlobals();
  hm.backend.Type("abc");
  // Switches the first field to overwrite. If the mode outlived that field, the x typed at the
  // start of the second would give "xbc" and not "xabc".
  hm.backend.Press(pc::kScanIns);
  hm.backend.Type("\r");
  hm.backend.Type("abc");
  hm.backend.Press(pc::kScanHome);
  hm.backend.Type("x\r");
  hm.console().GotoXY(3, 11);
  EXPECT_EQ(EditField("", 74), "abc");
  hm.console().GotoXY(3, 12);
  EXPECT_EQ(EditField("", 74), "xabc");
}

TEST(EditField, TheShimmerRunsOnlyWhenEnabled) {
  test::HeadlessMachine hm;
  ResetGlobals();
  ResetShimmer();
  hm.console().GotoXY(3, 11);
  // Fifty simulated milliseconds without a key, so that the editor has time in which it could draw
  // the shimmer.
  hm.backend.Pause(50);
  hm.backend.Type("\r");
  EditField("", 74);
  EXPECT_EQ(hm.screen.Row(2), std::string(80, ' '));
  Shimmer.ShimmerEnabled = 1;
  hm.backend.Pause(50);
  hm.backend.Type("\r");
  EditField("", 74);
  EXPECT_EQ(hm.screen.Char(2, 60), 'S');
  // One step per key test, and a test that finds nothing costs about 1 ms.
  EXPECT_GE(Shimmer.ShimmerTick, 45);
  EXPECT_LE(Shimmer.ShimmerTick, 55);
}

TEST(EditField, AtLeastOneShimmerStepPerKey) {
  test::HeadlessMachine hm;
  ResetGlobals();
  ResetShimmer();
  Shimmer.ShimmerEnabled = 1;
  // The keys are all waiting from the start, so the editor has no idle time to step in. The three
  // letters and the Enter must still bring one step each, four in all.
  hm.backend.TypeAhead("abc\r");
  hm.console().GotoXY(3, 11);
  EditField("", 74);
  EXPECT_EQ(Shimmer.ShimmerTick, 4);
}

// Counts the program's waits.
struct CountingBackend : pc::HeadlessBackend {
  int idles = 0;
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override {
    ++idles;
    // Counting alone would not do: the base class still has to carry out the wait.
    HeadlessBackend::Idle(deadline_us, wake_on_input);
  }
};

TEST(EditField, TheShimmerWakesOnlyForAChangeAndKeepsItsPace) {
  // The machine is put together by hand here, as it must run on the counting backend. The backend
  // is declared first because the machine refers to it and is destroyed before it.
  CountingBackend backend;
  pc::Machine machine{backend};
  pc::MachineInstall install{machine};
  machine.console().Init();
  ResetGlobals();
  ResetShimmer();
  Shimmer.ShimmerEnabled = 1;
  backend.Pause(1000);
  backend.Type("\r");
  machine.console().GotoXY(3, 11);
  EditField("", 74);
  // Copied before the reset below, which clears the state for the reference run of 1001 plain
  // steps: one before the first key test and 1000 for the pause.
  const ShimmerState after = Shimmer;
  // One step before the key test and one for each millisecond waited, as a test a millisecond.
  ResetShimmer();
  for (int i = 0; i < 1001; ++i) NameShimmer();
  EXPECT_EQ(after.ShimmerLetter, Shimmer.ShimmerLetter);
  EXPECT_EQ(after.ShimmerPhase, Shimmer.ShimmerPhase);
  EXPECT_EQ(after.ShimmerTick, Shimmer.ShimmerTick);
  // A wake-up for each change of colour or letter in that second (about ten), not a thousand
  // key tests.
  EXPECT_LE(backend.idles, 20) << backend.idles;
}

TEST(Shimmer, StepCountsPerLetter) {
  test::HeadlessMachine hm;
  ResetGlobals();
  ResetShimmer();
  std::vector<int> column_of_step;  // which column each step wrote
  std::vector<int> colours_first;   // colours of the first letter's steps
  pc::Video& v = hm.machine.video();
  // Long enough for one full round and the start of the next: the first letter takes 510 steps,
  // the other fourteen 612 each, so letter 1 returns at step 9079 of 9190.
  for (int step = 1; step <= 612 * 15 + 10; ++step) {
    // Marks the attribute of the fifteen cells with a value that is none of the shimmer's colours,
    // so that the cell written by this one step stands out. Cell counts rows and columns from 0;
    // the characters stay untouched for the text check at the end.
    for (int c = 60; c <= 74; ++c) v.Cell(0, 1, c - 1)[1] = 0x70;
    NameShimmer();
    int wrote = 0;
    for (int c = 60; c <= 74; ++c)
      if (v.Cell(0, 1, c - 1)[1] != 0x70) wrote = wrote ? -1 : c;
    // Holds the column written, 0 when the step wrote none and -1 when it wrote several.
    column_of_step.push_back(wrote);
    // The limit keeps out the steps of letter 1's second turn, which the loop also reaches.
    if (wrote == 60 && step <= 510) colours_first.push_back(v.Cell(0, 1, 59)[1]);
    if (step == 510) {
      // A letter that has had its turn is left dark grey.
      EXPECT_EQ(hm.screen.Char(2, 60), 'S');
      EXPECT_EQ(hm.screen.Attr(2, 60), 0x08);
    }
  }
  // 101 steps cyan, 102 each light cyan, white, light cyan, cyan, then one dark grey.
  std::vector<int> expected_first;
  for (auto [colour, n] : {std::pair{3, 101}, {11, 102}, {15, 102}, {11, 102}, {3, 102}, {8, 1}})
    expected_first.insert(expected_first.end(), n, colour);
  EXPECT_EQ(colours_first, expected_first);
  EXPECT_EQ(column_of_step[509], 60);  // step 510
  EXPECT_EQ(column_of_step[510], 61);  // 511: the second letter at last
  // The list counts from 0, so this is step 1122, the last of the second letter's 612 steps (511
  // to 1122); the next entry belongs to the third letter.
  EXPECT_EQ(column_of_step[510 + 611], 61);
  EXPECT_EQ(column_of_step[510 + 612], 62);
  EXPECT_EQ(column_of_step[510 + 612 * 14 - 1], 74);
  EXPECT_EQ(column_of_step[510 + 612 * 14], 60);  // after letter 15 comes letter 1 again
  EXPECT_EQ(hm.screen.Text(2, 60, 15), "Static Delirium");
}

TEST(Shimmer, Colours) {
  const std::uint8_t expected[] = {3, 11, 15, 11, 3, 8};
  // Phases count from 1, the array from 0.
  for (std::uint16_t p = 1; p <= 6; ++p) EXPECT_EQ(ShimmerColour(p), expected[p - 1]);
}

TEST(ShowPrompt, CoversTheOldPromptOnlyOverItsLength) {
  test::HeadlessMachine hm;
  hm.console().GotoXY(5, 5);
  const std::string long_prompt = "Your Voice Phone Number (include best time to call)";
  ShowPrompt(long_prompt);
  ShowPrompt("Your Handle");
  // The new prompt has 11 characters and the old one 51, so the last 40 of the old one must still
  // be there.
  EXPECT_EQ(hm.screen.Text(23, 3, 51), "Your Handle" + long_prompt.substr(11));
  EXPECT_EQ(hm.screen.Attr(23, 3), 0x0D);
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{5, 5}));
}

struct InitialsCase {
  const char* what;
  std::string keys;
  std::string result;
  std::string shown;
};

TEST(ReadInitials, KeysAndWhatTheyGive) {
  using namespace pc;
  // The arrows give letters because the reader takes the two codes of an extended key one by one:
  // the 0 is ignored, and Up's scan code 72 is the code of H. F1 to F10 and the other arrows work
  // alike where their code is a letter. The punctuation row is split after \x01 because a hex
  // escape would take the following b as another digit.
  const InitialsCase cases[] = {
      {"small letter and digit", "a7\r", "A7", "A7"},
      {"Enter after one is ignored", "a\rb\r", "AB", "AB"},
      {"backspace on the first does nothing", "\ba\bzq\r", "ZQ", "ZQ"},
      {"a third letter is neither shown nor stored", "abc\r", "AB", "AB"},
      {"punctuation and controls",
       "!;:@[`{\x1b\ta\x01"
       "b\r",
       "AB", "AB"},
      {"arrows are letters", X(kScanUp) + X(kScanRight) + "\r", "HM", "HM"},
      {"F7 and F10", X(kScanF7) + X(kScanF10) + "\r", "AD", "AD"},
      {"Left and Down", X(kScanLeft) + X(kScanDown) + "\r", "KP", "KP"},
  };
  for (const InitialsCase& c : cases) {
    test::HeadlessMachine hm;
    hm.console().TextMode(pc::kMode40x25);
    hm.console().GotoXY(19, 15);
    // Extended keys arrive as 0 and their scan code, as the console reads them.
    pc::Keyboard& kb = hm.machine.keyboard();
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (c.keys[i] == '\0') {
        kb.Push(pc::ExtendedKey(static_cast<std::uint8_t>(c.keys[++i])));
      } else {
        kb.Push(pc::CharKey(static_cast<std::uint8_t>(c.keys[i])));
      }
    }
    const std::string got = ReadInitials();
    EXPECT_EQ(got, c.result) << c.what;
    // Three cells are read for two initials, so a third letter shown behind them would fail the
    // check.
    EXPECT_EQ(hm.screen.Text(15, 19, 3), c.shown + " ") << c.what;
  }
}

}  // namespace
