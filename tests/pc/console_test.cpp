/*
 * Drives the console of a headless machine and checks what reaches the screen, the keyboard and
 * the machine clock. Most tests use test::HeadlessMachine, whose backend scripts keys, pauses and
 * breaks and whose screen reads back cells. GotoXY takes the column first, while the screen's
 * readers take the row first; both count from 1.
 */
#include "pc/console.h"

#include <gtest/gtest.h>

#include "support/harness.h"

namespace {

TEST(Console, StartAttributeIsTheCellUnderTheCursorWithoutBlink) {
  pc::HeadlessBackend backend;
  pc::Machine m(backend);
  // Byte 1 is the attribute of the first cell. It must be set before Init, which reads it and
  // clears the blink bit 80h: 9Eh becomes 1Eh.
  m.video().Page(0)[1] = 0x9E;  // blinking yellow on blue at row 1, column 1
  m.console().Init();
  EXPECT_EQ(m.console().start_attr(), 0x1E);
  EXPECT_EQ(m.console().text_attr(), 0x1E);
}

TEST(Console, WriteInTheBottomRightCornerDoesNotScroll) {
  test::HeadlessMachine hm;
  auto& con = hm.console();
  con.SetTextAttr(0x1F);
  con.GotoXY(1, 1);
  con.Write("top");
  con.GotoXY(1, 25);
  // The 80th character leaves the wrap pending, so row 1 must still hold its text afterwards.
  con.Write(std::string(80, '='));
  EXPECT_EQ(hm.screen.Text(1, 1, 3), "top");
  EXPECT_EQ(hm.screen.Row(25), std::string(80, '='));
  EXPECT_EQ(hm.screen.Attr(25, 80), 0x1F);
  // The next character wraps, and on the last row that scrolls.
  con.Write("!");
  EXPECT_EQ(hm.screen.Row(24), std::string(80, '='));
  EXPECT_EQ(hm.screen.Char(25, 1), '!');
}

TEST(Console, WriteLnAfterAFullRowMovesOneRowOnly) {
  test::HeadlessMachine hm;
  hm.console().GotoXY(1, 3);
  // The pending wrap and the line end together count as one move: row 3 to 4, not 5.
  hm.console().WriteLn(std::string(80, 'x'));
  EXPECT_EQ(hm.console().WhereY(), 4);
  EXPECT_EQ(hm.console().WhereX(), 1);
}

TEST(Console, ControlBytes) {
  test::HeadlessMachine hm;
  auto& con = hm.console();
  con.GotoXY(5, 2);
  // The c overwrites the b after the backspace, the > lands in column 1 after the CR, and the LF
  // keeps the column, so 01h lands in row 3, column 2.
  con.Write("ab\bc\r>\n\x01");
  EXPECT_EQ(hm.screen.Text(2, 1, 6), ">   ac");
  EXPECT_EQ(hm.screen.Char(3, 2), 0x01);
  con.Write("\a");
  ASSERT_EQ(hm.backend.tones().size(), 1u);
}

TEST(Console, GotoOutsideTheScreenIsIgnored) {
  test::HeadlessMachine hm;
  hm.console().GotoXY(10, 10);
  // A bad coordinate drops the whole move: the valid row 1 is not taken either.
  hm.console().GotoXY(81, 1);
  hm.console().GotoXY(1, 0);
  EXPECT_EQ(hm.console().WhereX(), 10);
  EXPECT_EQ(hm.console().WhereY(), 10);
}

TEST(Console, ExtendedKeyHoldsItsScanCodeAcrossTheDosFlush) {
  test::HeadlessMachine hm;
  hm.machine.keyboard().Push(pc::ExtendedKey(pc::kScanUp));
  hm.machine.keyboard().Push(pc::CharKey('a'));
  auto& con = hm.console();
  // An extended key takes two reads, 0 and then the scan code. The flush discards the waiting 'a'
  // but not this second half.
  EXPECT_EQ(con.ReadKey(), 0);
  hm.machine.dos().FlushKeyboard();
  EXPECT_TRUE(con.KeyPressed());
  EXPECT_EQ(con.ReadKey(), pc::kScanUp);
  EXPECT_TRUE(hm.machine.keyboard().Empty());
}

TEST(Console, KeyTestThatFindsNothingCostsAMillisecond) {
  test::HeadlessMachine hm;
  hm.backend.Pause(50);
  hm.backend.Type("k");
  int tests = 0;
  while (!hm.console().KeyPressed()) ++tests;
  EXPECT_EQ(tests, 50);
  EXPECT_EQ(hm.machine.NowUs(), 50'000u);
  EXPECT_EQ(hm.console().ReadKey(), 'k');
}

TEST(Console, TextModeResetsTheAttributeAndRemembersTheMode) {
  test::HeadlessMachine hm;
  auto& con = hm.console();
  con.SetTextAttr(0x4F);
  // 259 is mode 3 with 256 added for the 50-row form.
  con.TextMode(pc::kMode80x50);
  EXPECT_EQ(con.LastMode(), 259);
  EXPECT_EQ(con.text_attr(), con.start_attr());
  EXPECT_EQ(hm.screen.rows(), 50);
  con.TextMode(0x13);
  EXPECT_EQ(con.LastMode(), 3);
}

TEST(Console, CtrlBreakEndsAtTheNextKeyReadWithCaretC) {
  test::HeadlessMachine hm;
  hm.backend.Type("x");
  hm.backend.CtrlBreak();
  auto& con = hm.console();
  auto r = test::RunProgram([&] {
    EXPECT_EQ(con.ReadKey(), 'x');
    con.GotoXY(1, 5);
    while (!con.KeyPressed()) {
    }
    con.ReadKey();
    ADD_FAILURE() << "the break was not acted on";
  });
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(hm.screen.Text(5, 1, 2), "^C");
  EXPECT_EQ(hm.screen.cursor(), (pc::CursorPos{6, 1}));
}

TEST(Console, DelayRunsOnTheMachineClock) {
  test::HeadlessMachine hm;
  // Delay takes milliseconds, NowUs gives microseconds.
  hm.console().Delay(1200);
  EXPECT_EQ(hm.machine.NowUs(), 1'200'000u);
}

}  // namespace
