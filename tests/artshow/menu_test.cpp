// The main screen's menu bar, settings and help screen.
#include <gtest/gtest.h>

#include "viewer_support.h"

namespace {

using namespace viewer_test;

using Viewer = ViewerRig;

// The item whose text is black on the grey bar.
int Highlighted(const pc::Screen& s) {
  // Gives 0 when no item is highlighted and -1 when more than one is. Once -1 is set it stays,
  // because a further match finds a value other than 0.
  int found = 0;
  for (int item = 1; item <= 7; ++item) {
    const int col = artshow::kArtCategories[item].menu_column;
    if (s.Attr(2, col) == 0x70) found = found == 0 ? item : -1;
  }
  return found;
}

TEST(MenuBar, StartsOnAnsiAndStopsAtBothEnds) {
  Viewer r;
  std::vector<int> seen;
  // Queues a look instead of taking it: the lambda runs inside RunProgram, after the keys queued
  // before it, so the order of these calls is the order of the script.
  auto look = [&] { r.hm.backend.Then([&] { seen.push_back(Highlighted(r.s)); }); };
  look();
  Key(r.hm, pc::kScanLeft);
  look();
  for (int i = 0; i < 8; ++i) {
    Right(r.hm);
    look();
  }
  Key(r.hm, pc::kScanLeft);
  look();
  const auto result = test::RunProgram(artshow::ArtShowMain);
  // No key here leaves the viewer, so the run ends when the script has nothing more to give.
  EXPECT_TRUE(result.out_of_input);
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 7, 7, 6}));
}

TEST(MenuBar, ItemColoursAndTheVgaRipMessages) {
  Viewer r;
  std::vector<std::string> message;
  // 23 columns are the full length of either message, so an item without one must show 23 blanks,
  // with no letters left over.
  auto look = [&] { r.hm.backend.Then([&] { message.push_back(r.s.Text(8, 30, 23)); }); };
  Right(r.hm, 2);  // VGA
  look();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Attr(8, 30), 0x0C);
    EXPECT_EQ(r.s.Attr(2, 5), 0x7F);   // ANSi white on grey again
    EXPECT_EQ(r.s.Attr(2, 40), 0x78);  // RIP always dimmed
    EXPECT_EQ(r.s.Attr(2, 29), 0x70);
  });
  Right(r.hm);  // RIP
  look();
  Right(r.hm);  // LIT
  look();
  // Two steps with no look between them: the RIP message is drawn on the way and must be fully
  // replaced by the VGA one.
  Key(r.hm, pc::kScanLeft);
  Key(r.hm, pc::kScanLeft);  // back over RIP to VGA
  look();
  Key(r.hm, pc::kScanLeft);  // LOGO
  look();
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(message, (std::vector<std::string>{"VGA support coming soon", "RIP support coming soon",
                                               std::string(23, ' '), "VGA support coming soon",
                                               std::string(23, ' ')}));
}

TEST(MenuBar, SpeedAndResolutionOnTheStatusLine) {
  Viewer r;
  std::vector<std::string> status;
  auto look = [&] {
    // Three columns for the speed, so that going from 10 to 9 also proves the old second digit is
    // wiped.
    r.hm.backend.Then([&] { status.push_back(r.s.Text(46, 30, 3) + "|" + r.s.Text(46, 51, 5)); });
  };
  look();
  Key(r.hm, pc::kScanF2);
  look();
  // Nine more presses after the first: 8, 7, 6, 5, 4, 3, 2, 1 and then round to 10 again.
  for (int i = 0; i < 9; ++i) Key(r.hm, pc::kScanF2);
  look();
  Key(r.hm, pc::kScanF3);
  look();
  Key(r.hm, pc::kScanF3);
  look();
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Attr(46, 30), 0x70); });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(status, (std::vector<std::string>{"10 |80x25", "9  |80x25", "10 |80x25", "10 |80x50",
                                              "10 |80x25"}));
}

TEST(MenuBar, KeysThatMeanNothingAreDropped) {
  Viewer r;
  std::string before;
  r.hm.backend.Then([&] { before = r.s.Dump(); });
  Key(r.hm, pc::kScanUp);
  Key(r.hm, pc::kScanDown);
  // The literal is split because the a would otherwise be read as a third hex digit of the escape.
  r.hm.backend.Type(
      "5\x1b"
      "a");
  Key(r.hm, pc::kScanF4);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Dump(), before); });
  test::RunProgram(artshow::ArtShowMain);
  // Dropped means silent too: on the menu bar these keys give no beep, while in the file list a
  // digit on a blank row does.
  EXPECT_TRUE(r.hm.backend.tones().empty());
}

TEST(Help, ShowsOnTheSecondPageAndRestoresTheScreenExactly) {
  Viewer r;
  std::vector<std::uint8_t> before;
  // Copies the 8000 bytes of page 0, a character and an attribute for each of 80 x 50 cells. It
  // has to be a copy, as a pointer into video memory would show later changes and compare equal to
  // itself.
  auto snapshot = [&] {
    const std::uint8_t* p = r.hm.machine.video().Page(0);
    return std::vector<std::uint8_t>(p, p + 80 * 50 * 2);
  };
  Right(r.hm, 2);  // VGA: its message must survive the help
  r.hm.backend.Then([&] { before = snapshot(); });
  Key(r.hm, pc::kScanF1);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.page(), 1);
    EXPECT_EQ(r.s.Text(2, 29, 3), "VGA");  // the menu bar stays visible above
    EXPECT_EQ(r.s.Text(22, 6, 22), "\xc0\xc4View ANSi selection ");
    EXPECT_EQ(r.s.Text(20, 40, 13), "(*.SDL/*.LGO)");
    EXPECT_EQ(r.s.Text(46, 37, 13), "F3 Resolution");
    EXPECT_EQ(r.s.Attr(9, 2), 0x7F);  // the grey band
  });
  // F2 is chosen because it would lower the speed to 9 on the menu bar; the status line still
  // reading 10 shows that the help used up the key.
  Key(r.hm, pc::kScanF2);  // any key ends the help and does nothing else
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.page(), 0);
    EXPECT_TRUE(snapshot() == before);
    EXPECT_EQ(r.s.Text(46, 30, 3), "10 ");
  });
  test::RunProgram(artshow::ArtShowMain);
}

// The message on the menu bar does not block the category: its files are listed like others, with
// the name padded to the twelve columns of its field.
TEST(MenuBar, EnterOnVgaStillOpensItsList) {
  Viewer r;
  r.dir.Write("PIC.GIF", "GIF89a");
  Right(r.hm, 2);
  Enter(r.hm);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(18, 39, 4), "VGAs");
    EXPECT_EQ(r.s.Text(24, 10, 12), "PIC.GIF     ");
  });
  test::RunProgram(artshow::ArtShowMain);
}

}  // namespace
