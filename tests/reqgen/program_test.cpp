// The whole program on the headless machine: start-up, menu, information pages, requests, exit.
#include <gtest/gtest.h>

#include "reqgen/reqgen.h"
#include "reqgen/settings.h"
#include "reqgen/util.h"
#include "support/fault_drive.h"

using reqgen_test::Fixture;
using reqgen_test::ToMenu;

namespace {

// Text attributes of a menu row, with the background in the high four bits and the text colour in
// the low four.
constexpr std::uint8_t kNormal = 0x05, kHighlight = 0x4F;

// Which of the four menu rows shows the highlight, 0 when none or several do.
int Highlighted(const pc::Screen& s) {
  // Becomes -1 at the second highlighted row and stays there, so two bars at once are reported as
  // 0, just like none. The items stand on rows 18 to 21.
  int found = 0;
  for (int i = 1; i <= 4; ++i) {
    const std::uint8_t a = s.Attr(17 + i, 27);
    if (a == kHighlight) found = found ? -1 : i;
  }
  return found < 0 ? 0 : found;
}

TEST(StartUp, FadesBuildsTheTitleAndPulsesUntilAKey) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  // The DOS screen the program is started from, in its own colours.
  hm.console().Write("C:\\ART>reqgen");
  // The pauses add up on the simulated clock, so each check below sees the start-up at a fixed
  // moment: 1000, 4900, 5400 and 7400 ms.
  hm.backend.Pause(1000);
  hm.backend.Then([&] {
    // Half-way through the fade: the old screen is still there, darker.
    EXPECT_EQ(hm.screen.Text(1, 1, 13), "C:\\ART>reqgen");
    const pc::Rgb6 grey =
        hm.machine.video().palette().Dac(hm.machine.video().palette().Register(7));
    // The fade darkens the palette and not the cells, which is why the text above is still
    // readable. Light grey, colour 7, is 42 at full strength, so a value strictly between 0 and 42
    // proves the fade is under way.
    EXPECT_GT(grey.r, 0);
    EXPECT_LT(grey.r, 42);
    EXPECT_FALSE(hm.screen.cursor_visible());
  });
  hm.backend.Pause(3900);
  hm.backend.Then([&] {
    // The title stands and the default palette is back; the credit line comes next.
    EXPECT_EQ(hm.screen.Text(2, 22, 33), "StATiC DeLiRiUM Request Generator");
    EXPECT_EQ(hm.screen.Attr(2, 22), 0x0F);
    EXPECT_EQ(hm.screen.Text(3, 32, 12), "Version 1.08");
    EXPECT_EQ(hm.screen.Attr(3, 32), 0x0F);
    EXPECT_EQ(hm.machine.video().palette().Dac(hm.machine.video().palette().Register(7)),
              (pc::Rgb6{42, 42, 42}));
  });
  hm.backend.Pause(500);
  hm.backend.Then([&] { EXPECT_EQ(hm.screen.Text(4, 28, 19), std::string(kCreditLine)); });
  hm.backend.Pause(2000);
  hm.backend.Then([&] {
    // 1000 + 3900 + 500 + 2000 = 7400 ms, which the whole-number division turns into 7.
    EXPECT_EQ(hm.machine.NowUs() / 1000000, 7u);
    EXPECT_EQ(hm.screen.Text(22, 15, 52), std::string(kPulseLine));
    EXPECT_EQ(hm.screen.Row(24), std::string(80, ' '));
    EXPECT_FALSE(hm.screen.cursor_visible());
  });
  hm.backend.Type("x");
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(13, 7, 12), "S t a t i c ");
    EXPECT_EQ(hm.screen.Text(18, 27, 27), std::string(MenuItems[0]));
    EXPECT_EQ(Highlighted(hm.screen), 1);
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(hm.screen.Attr(17 + i, 27), kNormal);
    EXPECT_FALSE(hm.screen.cursor_visible());
    EXPECT_EQ(hm.machine.keyboard().size(), 0u);  // the key that ended the pulse was dropped
    // The shimmer has not run: its state is as the program started.
    EXPECT_EQ(Shimmer.ShimmerEnabled, 0);
    EXPECT_EQ(Shimmer.ShimmerLetter + Shimmer.ShimmerPhase + Shimmer.ShimmerTick, 0);
    EXPECT_EQ(Shimmer.ShimmerText, "");
  });
  // Nothing above has run so far: the script only queues keys, pauses and checks, and they take
  // effect while the program reads and waits. Running out of input is the expected end here, as
  // the menu is still waiting for a key.
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

TEST(StartUp, KeysTypedDuringTheTitleNeverReachTheMenu) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  // Both keys are waiting before the title starts. In the menu, Enter would open the ANSI request
  // and Esc would end the program, so a highlight on item 1 and a run that is out of input show
  // that neither arrived.
  hm.backend.TypeAhead("\r\x1b");
  hm.backend.Then([&] { EXPECT_EQ(Highlighted(hm.screen), 1) << hm.screen.Dump(); });
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

TEST(Menu, WrapsAndIgnoresOtherKeys) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  std::vector<int> seen;
  // Queues a check that records the highlight at this point of the script. The vector is filled
  // during RunProgram, so it can be compared only afterwards.
  auto note = [&] { hm.backend.Then([&] { seen.push_back(Highlighted(hm.screen)); }); };
  hm.backend.Press(pc::kScanUp);
  note();
  hm.backend.Press(pc::kScanDown);
  note();
  hm.backend.Press(pc::kScanDown);
  note();
  for (std::uint8_t scan : {pc::kScanLeft, pc::kScanRight, pc::kScanHome, pc::kScanF1}) {
    hm.backend.Press(scan);
    note();
  }
  // The H is the code Up sends after its 0. Typed on its own it must not move the highlight.
  hm.backend.Type("3qH ");
  note();
  hm.backend.Press(pc::kScanDown);
  hm.backend.Press(pc::kScanDown);
  note();
  hm.backend.Press(pc::kScanDown);
  note();
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
  // Up from item 1 wraps to 4 and Down wraps back to 1, then on to 2. The four ignored keys and
  // the typed characters leave five more 2s, two steps down give 4, and a last one wraps to 1.
  EXPECT_EQ(seen, (std::vector<int>{4, 1, 2, 2, 2, 2, 2, 2, 4, 1}));
}

TEST(Menu, EscEndsOnTheExitScreenFromAnyItem) {
  // Zero to three steps down start Esc from each of the four items, every time on a fresh machine.
  for (int downs = 0; downs < 4; ++downs) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    ToMenu(hm);
    for (int i = 0; i < downs; ++i) hm.backend.Press(pc::kScanDown);
    hm.backend.Type("\x1b");
    const auto r = test::RunProgram(ReqGenMain);
    // An assertion that stops the test, since the screen checks below mean nothing if the program
    // did not end normally.
    ASSERT_EQ(r.exit_code, 0) << downs;
    EXPECT_EQ(hm.screen.Text(1, 1, 33), "Static Delirium Request Generator");
    EXPECT_EQ(hm.screen.Text(2, 1, 19), std::string(kCreditLine));
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(hm.screen.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{5, 1}));
    EXPECT_TRUE(hm.screen.cursor_visible());
    EXPECT_EQ(hm.screen.mode(), pc::kMode80x25);
  }
}

TEST(Menu, EnterOnExitToDosEnds) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  // One step up from item 1 wraps to item 4, the exit.
  hm.backend.Press(pc::kScanUp);
  hm.backend.Type("\r");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{5, 1}));
}

TEST(Menu, StartedOnAFiftyLineScreenEndsOnTwentyFive) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  // Takes effect at once, before the program starts, unlike the queued keys below.
  hm.machine.console().TextMode(pc::kMode80x50);
  ToMenu(hm);
  hm.backend.Type("\x1b");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(hm.screen.mode(), pc::kMode80x25);
  EXPECT_EQ(hm.screen.rows(), 25);
}

TEST(Information, TwoPagesThenTheMenuOnItemThree) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Press(pc::kScanDown);
  hm.backend.Press(pc::kScanDown);
  hm.backend.Type("\r");
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(7, 23, 33), "Static Delirium Request Generator");
    // Row 21 held the fourth menu item, so a blank row shows that the menu has been cleared away.
    EXPECT_EQ(hm.screen.Row(21), std::string(80, ' '));
    EXPECT_FALSE(hm.screen.cursor_visible());
  });
  hm.backend.Type("a");
  hm.backend.Then([&] { EXPECT_EQ(hm.screen.Text(5, 18, 26), "What's new in Version 1.08"); });
  hm.backend.Type("b");
  // The menu comes back on the item it was left from and not on the first.
  hm.backend.Then([&] { EXPECT_EQ(Highlighted(hm.screen), 3); });
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

TEST(Information, AnArrowsSecondCodeClosesTheSecondPage) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Press(pc::kScanDown);
  hm.backend.Press(pc::kScanDown);
  hm.backend.Type("\r");
  // This check has to stand before the arrow, since that single key press closes both pages.
  hm.backend.Then(
      [&] { EXPECT_EQ(hm.screen.Text(7, 23, 33), "Static Delirium Request Generator"); });
  // Its 0 closes the first page; the held 80 survives the flush and closes the second at once.
  hm.backend.Press(pc::kScanDown);
  hm.backend.Then([&] {
    EXPECT_EQ(Highlighted(hm.screen), 3);
    EXPECT_EQ(hm.screen.Text(18, 27, 27), std::string(MenuItems[0]));
  });
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

// The ANSI request of the fixture, key by key.
void TypeAnsiRequest(test::HeadlessMachine& hm) {
  auto& b = hm.backend;
  b.Type("\r");  // Request an ANSI
  b.Then([&] {
    EXPECT_EQ(hm.screen.mode(), pc::kMode40x25);
    // The brackets enclose columns 19 and 20, the two cells for the initials.
    EXPECT_EQ(hm.screen.Char(15, 18), '>');
    EXPECT_EQ(hm.screen.Char(15, 21), '<');
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{15, 19}));
    EXPECT_TRUE(hm.screen.cursor_visible());
  });
  b.Type("a");
  b.Press(pc::kScanF1);  // F1's scan code 59 is ';', which is no letter
  b.Type("b\r");
  // The 24 answers and the 10 notes below make 34 fields, each ended by its own Enter. An empty
  // string is a field left blank and still needs that Enter, so the number and order of the
  // entries must match the form.
  const char* answers[24] = {"Nightcrawler",
                             "John Q. Sysop",
                             "555-0147 after 6pm",
                             "The Cathode Garden",
                             "3",
                             "(555) 010-2001 node 1",
                             "(555) 010-2002 nodes 2-3",
                             "USR HST 14.4, 2400 x2",
                             "Nightcrawler - SysOp",
                             "Vex - CoSysOp",
                             "",
                             "Static Delirium - member board",
                             "ACiD - dist site",
                             "",
                             "",
                             "",
                             "FidoNet 1:555/42",
                             "",
                             "",
                             "840",
                             "14",
                             "212/35",
                             "Renegade 04-05",
                             "None"};
  for (const char* a : answers) b.Type(std::string(a) + "\r");
  // The notes cover blanks at the end of a line, bytes above 127 and empty lines between filled
  // ones. Each must take exactly one field, so that the last text lands in the tenth.
  const char* notes[10] = {"Please use blues and greys, my board's colours.",
                           "Ends with blanks   ",
                           "Caf\x82 \xB0\xB1\xB2",
                           "",
                           "",
                           "",
                           "",
                           "",
                           "",
                           "The last line."};
  for (const char* n : notes) b.Type(std::string(n) + "\r");
}

TEST(Request, AnsiRequestTypedAsKeysMatchesTheFixture) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  TypeAnsiRequest(hm);
  // Runs while the upload notice is up, so the request must already be complete on disk under its
  // final name, with the temporary file gone, before any further key is pressed.
  hm.backend.Then([&] {
    EXPECT_EQ(dir.Read("AB-ANSI.REQ"), Fixture("AB-ANSI.REQ"));
    EXPECT_FALSE(dir.Exists("AB-ANSI.$$$"));
    EXPECT_FALSE(hm.screen.cursor_visible());
    EXPECT_EQ(hm.screen.Text(4, 26, 41), "Please upload your request form(s) to the");
  });
  hm.backend.Type("\x1b");  // any key, Esc too, closes the notice
  hm.backend.Then([&] { EXPECT_EQ(Highlighted(hm.screen), 1); });
  // The Esc before this one only closed the notice; this one reaches the menu and ends the
  // program.
  hm.backend.Type("\x1b");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(RequestAnswers.Initials, "AB");
}

TEST(Request, VgaRequestWithEditingMatchesTheFixture) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  auto& b = hm.backend;
  b.Press(pc::kScanDown);
  b.Type("\r");
  // The initials become 7Z: the digit stands, the Enter after it does nothing, and the small z is
  // raised to a capital. They also form the name of the file read below.
  b.Type("7");
  b.Type("\r");  // one character: Enter is ignored
  b.Type("z\r");
  b.Then([&] {
    EXPECT_EQ(hm.screen.mode(), pc::kMode80x25);
    EXPECT_EQ(hm.screen.Text(2, 12, 32), "Static Delirium VGA Request Form");
    EXPECT_EQ(hm.screen.Text(23, 3, 11), "Your Handle");
    EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{4, 19}));
  });
  // The word is built out of order. "elo", one step left and l give "ello", H at the start gives
  // "Hello", and the exclamation mark added at the end is taken off again by the backspace.
  b.Type("elo");
  b.Press(pc::kScanLeft);
  b.Type("l");
  b.Press(pc::kScanHome);
  b.Type("H");
  b.Press(pc::kScanEnd);
  b.Type("!");
  b.Type("\b");
  b.Press(pc::kScanUp);  // there is no way back to an earlier field
  b.Type("\x1b\t\r");
  b.Then([&] {
    EXPECT_EQ(hm.screen.Text(4, 19, 20), "Hello               ");
    EXPECT_EQ(hm.screen.Attr(4, 19), 0x0B);
  });
  // The handle was the first of the 34 fields, so 33 are left to pass over.
  for (int i = 0; i < 33; ++i) b.Type("\r");
  b.Then([&] { EXPECT_EQ(dir.Read("7Z-VGA.REQ"), Fixture("7Z-VGA.REQ")); });
  b.Type(" ");
  b.Then([&] { EXPECT_EQ(Highlighted(hm.screen), 2); });
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

TEST(Request, ASecondRequestReplacesTheFirstAndStartsAfresh) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  TypeAnsiRequest(hm);
  hm.backend.Type(" ");
  // The same initials, every answer empty: nothing of the first request survives.
  hm.backend.Type("\rab\r");
  hm.backend.Then([&] {
    // The shimmer starts again from the first letter.
    EXPECT_EQ(Shimmer.ShimmerLetter, 1);
    EXPECT_LE(Shimmer.ShimmerTick, 2);
  });
  // One Enter for each of the 34 fields, the last of which has the file written.
  for (int i = 0; i < 34; ++i) hm.backend.Type("\r");
  hm.backend.Type(" ");
  hm.backend.Type("\x1b");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 0);
  const std::string file = dir.Read("AB-ANSI.REQ");
  // The fixture's only answer is "Hello", so an empty request of the same layout differs from it
  // by the title and those five characters.
  EXPECT_EQ(file.size(), Fixture("7Z-VGA.REQ").size() - 14 - 5);  // shorter title, no "Hello"
  EXPECT_NE(file.find("Handle              : \r\n"), std::string::npos);
  EXPECT_EQ(file.find("Nightcrawler"), std::string::npos);
  // The last note is empty, yet its line is still written and ends in a blank before the line end.
  EXPECT_EQ(file.substr(file.size() - 3), " \r\n");
}

TEST(Request, AnsiAndVgaWithTheSameInitialsLieSideBySide) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Type("\rxy\r");
  for (int i = 0; i < 34; ++i) hm.backend.Type("\r");
  hm.backend.Type(" ");
  // The menu is back on item 1 after the ANSI request, so one step down reaches the VGA one. Its
  // file has a suffix of its own, which keeps it from replacing the first.
  hm.backend.Press(pc::kScanDown);
  hm.backend.Type("\rxy\r");
  for (int i = 0; i < 34; ++i) hm.backend.Type("\r");
  hm.backend.Type(" \x1b");
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(dir.Exists("XY-ANSI.REQ"));
  EXPECT_TRUE(dir.Exists("XY-VGA.REQ"));
}

// What the program leaves to say on standard error once the screen is given back: each file it
// wrote, once, however the run ends; nothing when it wrote none.
TEST(Request, TheReportNamesEachFileWrittenOnceWhateverTheEnd) {
  // Expects the highlight on item 1, from where one step down reaches the VGA request. It leaves
  // the menu on the item it used, so a script that goes from VGA back to ANSI has to press Up
  // itself.
  auto empty_request = [](test::HeadlessMachine& hm, bool vga) {
    if (vga) hm.backend.Press(pc::kScanDown);
    hm.backend.Type("\rxy\r");
    for (int i = 0; i < 34; ++i) hm.backend.Type("\r");
    hm.backend.Type(" ");
  };
  const struct {
    const char* what;
    // A plain function pointer, so the scripts cannot capture anything and are handed the request
    // helper as an argument.
    void (*script)(test::HeadlessMachine&, void (*)(test::HeadlessMachine&, bool));
    int exit_code;
    const char* report;
  } cases[] = {
      {"no request", [](test::HeadlessMachine& hm, auto) { hm.backend.Type("\x1b"); }, 0, ""},
      {"ANSI, VGA and ANSI again, then the exit",
       [](test::HeadlessMachine& hm, auto request) {
         request(hm, false);
         request(hm, true);
         hm.backend.Press(pc::kScanUp);
         request(hm, false);
         hm.backend.Type("\x1b");
       },
       0, "reqgen: wrote ./XY-ANSI.REQ\nreqgen: wrote ./XY-VGA.REQ\n"},
      {"a request, then Ctrl-Break",
       [](test::HeadlessMachine& hm, auto request) {
         request(hm, true);
         hm.backend.CtrlBreak();
       },
       255, "reqgen: wrote ./XY-VGA.REQ\n"},
      {"a request, then one that cannot be created",
       [](test::HeadlessMachine& hm, auto request) {
         request(hm, false);
         hm.backend.Press(pc::kScanDown);
         hm.backend.Type("\rxy\r");
         for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
         // The failing drive is mounted only now, after the first request has been written, and
         // just before the 34th Enter that creates the second file.
         hm.backend.Then(
             [&hm] { test::MountFaults(hm.machine.dos()).FailNextCreate(pc::dos::kAccessDenied); });
         hm.backend.Type("\r");
       },
       5, "reqgen: wrote ./XY-ANSI.REQ\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    test::HeadlessMachine hm;
    ToMenu(hm);
    c.script(hm, empty_request);
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // Files are named in the order they were first written, and ANSI written twice appears once.
    // The list must start empty in each run: otherwise the Ctrl-Break case would also name the
    // ANSI file of the case before it.
    EXPECT_EQ(WrittenRequestsReport(), c.report);
  }
}

TEST(Request, KeysTypedAfterTheLastNoteAreDropped) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  hm.backend.Type("\rab\r");
  for (int i = 0; i < 33; ++i) hm.backend.Type("\r");
  // Puts four keys in at once while the last note is being edited. The Enter finishes the note; if
  // x, y or z got through, it would close the upload notice before the next check sees it.
  hm.backend.Then([&] { hm.backend.TypeAhead("\rxyz"); });
  hm.backend.Then(
      [&] { EXPECT_EQ(hm.screen.Text(4, 26, 41), "Please upload your request form(s) to the"); });
  // Up sends two codes: the 0 closes the notice and 72 is left for the menu, which sees no arrow
  // in it without the 0.
  hm.backend.Press(pc::kScanUp);  // its second code reaches the menu and is ignored there
  hm.backend.Then([&] { EXPECT_EQ(Highlighted(hm.screen), 1); });
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_TRUE(r.out_of_input);
}

TEST(CtrlBreak, EndsWithCaretCAndCode255WithoutAFile) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ToMenu(hm);
  // Stops in the middle of the first field. The file is written only after the last note, so there
  // must be none.
  hm.backend.Type("\rab\rSomeone");
  hm.backend.CtrlBreak();
  const auto r = test::RunProgram(ReqGenMain);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_FALSE(dir.Exists("AB-ANSI.REQ"));
  // The field starts in column 19 and "Someone" has 7 letters, so the cursor stood at 26 when the
  // break came.
  EXPECT_EQ(hm.screen.Text(4, 26, 2), "^C");
}

// A break whose key a flush dropped still ends the program at the next key read, without
// waiting for another key.
TEST(CtrlBreak, EndsAtTheNextKeyReadWhereverItCame) {
  const struct {
    const char* when;
    std::uint32_t pause_ms;
  } cases[] = {
      {"during the title effects", 2000}, {"while the logo pulses", 9000}, {"in the menu", 11000}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    hm.backend.Pause(c.pause_ms);
    hm.backend.CtrlBreak();
    // No key follows the break in the script. A program that waited for one would run out of input
    // instead of ending with 255.
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, 255) << c.when;
    bool shown = false;
    // Looks for the mark at the very start of a row. Which row depends on where the cursor stood
    // when the break took effect, so all 25 are searched.
    for (int row = 1; row <= 25; ++row) shown = shown || hm.screen.Row(row).find("^C") == 0;
    EXPECT_TRUE(shown) << c.when;
  }
}

// No key is read while the title builds, yet Ctrl-C must not wait for the logo and the menu.
TEST(CtrlBreak, DuringTheTitleEndsThereAndThen) {
  const struct {
    const char* when;
    std::uint32_t pause_ms;
    // What the screen must show when the run ends. The title counts as not begun during the pulse,
    // because by then its text is gone from row 2.
    bool title_begun, logo_shown;
  } cases[] = {{"during the fade", 500, false, false},
               {"during the title effects", 2500, true, false},
               {"while the logo pulses", 9000, false, true}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    hm.backend.Pause(c.pause_ms);
    hm.backend.CtrlBreak();
    const auto r = test::RunProgram(ReqGenMain);
    EXPECT_EQ(r.exit_code, 255) << c.when;
    // Compares two truth values, so a title that is there too early fails just as one that is
    // missing.
    EXPECT_EQ(hm.screen.Text(2, 22, 6) == "StATiC", c.title_begun) << c.when;
    EXPECT_EQ(hm.screen.Text(22, 15, 52) == kPulseLine, c.logo_shown) << c.when;
    // The menu's first item must be absent each time: the break may not be put off until the menu
    // is drawn.
    EXPECT_NE(hm.screen.Text(18, 27, 27), std::string(MenuItems[0])) << c.when;
  }
}

}  // namespace
