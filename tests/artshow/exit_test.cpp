// The closing show and the credit left on the DOS screen.
#include <gtest/gtest.h>

#include "viewer_support.h"

namespace {

using namespace viewer_test;

TEST(Exit, WipesEveryRowAndLeavesTheCreditOnTwentyFiveRows) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  pc::Screen& s = hm.screen;
  std::uint64_t chosen_us = 0;
  Right(hm, 2);  // the VGA message too must go
  hm.backend.Then([&] { chosen_us = hm.machine.NowUs(); });
  ExitViewer(hm);
  // Looks in the middle of the show: the script runs during its pauses.
  hm.backend.Pause(1300);
  hm.backend.Then([&] {
    EXPECT_EQ(s.rows(), 50);
    for (int row = 1; row <= 50; ++row) {
      if (row == 25) continue;
      EXPECT_EQ(s.Row(row), std::string(80, ' ')) << row;
    }
  });
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(s.rows(), 25);
  EXPECT_EQ(s.Text(1, 1, 10), "Coded by: ");
  EXPECT_EQ(s.Attr(1, 1), 0x0A);
  EXPECT_EQ(s.Attr(1, 11), 0x08);
  EXPECT_NE(s.Char(1, 11), ' ');
  EXPECT_EQ(s.Text(2, 1, 10), std::string(10, ' '));
  EXPECT_EQ(s.Attr(2, 11), 0x08);
  for (int col = 11; col <= 16; ++col) EXPECT_NE(s.Char(2, col), ' ');
  EXPECT_EQ(s.Row(3), std::string(80, ' '));
  EXPECT_EQ(s.cursor().row, 4);
  EXPECT_EQ(s.cursor().col, 1);
  EXPECT_EQ(hm.console().text_attr(), 0x0F);
  EXPECT_EQ(hm.machine.video().scroll_count(), 0u);
  // 25 steps of 100, 38 of 75, then 300 + 450 + 450 + 300 counts.
  const std::uint64_t counts = 25 * 100 + 38 * 75 + 300 + 450 + 450 + 300;
  EXPECT_EQ(hm.machine.NowUs() - chosen_us, counts * artshow::kExitCountUs);
}

TEST(Exit, TheLineShrinksToADotThatFades) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  pc::Screen& s = hm.screen;
  std::vector<std::string> middle;
  std::vector<int> attrs;
  ExitViewer(hm);
  // A look is taken at the start of the next pause after it falls due, and sees what was
  // drawn just before that pause. In counts: the wipe takes 2500, the shrinking 2850, then the
  // pauses of 300, 450, 450 and 300 follow the line, the dash and the two dots.
  const std::uint64_t ms_per_1000_counts = artshow::kExitCountUs;
  auto at = [&](std::uint64_t counts) {
    hm.backend.Pause(counts * ms_per_1000_counts / 1000);
    hm.backend.Then([&] {
      middle.push_back(s.Row(25));
      attrs.push_back(s.Attr(25, 40));
    });
  };
  at(5300);  // the single line character
  at(300);   // the dash
  at(450);   // the light grey dot
  at(450);   // the dark grey dot
  test::RunProgram(artshow::ArtShowMain);
  ASSERT_EQ(middle.size(), 4u);
  const std::string blank40(39, ' ');
  EXPECT_EQ(middle[0], blank40 + "\xc4" + std::string(40, ' '));
  EXPECT_EQ(middle[1], blank40 + "-" + std::string(40, ' '));
  EXPECT_EQ(middle[2], blank40 + "\xf9" + std::string(40, ' '));
  EXPECT_EQ(middle[3], blank40 + "\xfa" + std::string(40, ' '));
  EXPECT_EQ(attrs, (std::vector<int>{0x0F, 0x0F, 0x07, 0x08}));
}

TEST(Exit, CtrlBreakOnTheMenuBarEndsWith255) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  hm.backend.CtrlBreak();
  EXPECT_EQ(test::RunProgram(artshow::ArtShowMain).exit_code, 255);
}

// Keys typed ahead faster than the viewer reads them fill the buffer and the rest are dropped;
// a Ctrl-C after ten thousand of them ends the viewer at once, not once it has read them.
TEST(Exit, CtrlBreakBehindTenThousandTypedAheadKeysActsAtOnce) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  std::uint64_t typed_us = 0;
  hm.backend.Then([&] { typed_us = hm.machine.NowUs(); });
  hm.backend.Burst(std::string(10'000, '6'));
  hm.backend.CtrlBreak();
  EXPECT_EQ(test::RunProgram(artshow::ArtShowMain).exit_code, 255);
  EXPECT_LT(hm.machine.NowUs() - typed_us, 100'000u);
}

}  // namespace
