// The file list: paging, the shared first row, digit choices, beeps and leaving.
#include <gtest/gtest.h>

#include "viewer_support.h"

namespace {

using namespace viewer_test;

struct Viewer : ViewerRig {
  // Files named 001.ext, 002.ext, ... so that the list shows which entries it holds.
  void Files(int count, const std::string& ext) {
    for (int i = 1; i <= count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%03d.%s", i, ext.c_str());
      dir.Write(name, Header("Artist " + std::to_string(i), "Piece number " + std::to_string(i)) +
                          "\r\n");
    }
  }
  // A beep that follows another waits for it, and the script goes on meanwhile: give it time.
  void Settle() { hm.backend.Pause(100); }
};

TEST(FileList, ShowsTitleHelpAndFieldsAtTheirPlaces) {
  Viewer r;
  r.dir.Write("ONE.ANS", Header("Pixel Queen", std::string(45, 'D')) + "\r\n");
  Enter(r.hm);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
    EXPECT_EQ(r.s.Attr(18, 39), 0x0C);
    EXPECT_EQ(r.s.Text(41, 16, 50), "0-9 = View  ESC = Return to menu  \x18 = Up  \x19 = Down");
    EXPECT_EQ(r.s.Attr(41, 16), 0x0F);
    EXPECT_EQ(r.s.Text(24, 10, 12), "ONE.ANS     ");
    EXPECT_EQ(r.s.Text(24, 22, 1), "\xb3");
    EXPECT_EQ(r.s.Text(24, 23, 18), "Pixel Queen       ");
    EXPECT_EQ(r.s.Text(24, 41, 1), "\xb3");
    EXPECT_EQ(r.s.Text(24, 42, 30), std::string(30, 'D'));  // cut at the field's end
    EXPECT_EQ(r.s.Text(24, 72, 1), "1");
    EXPECT_EQ(r.s.Attr(24, 42), 0x70);
    EXPECT_EQ(r.s.Text(25, 10, 12), std::string(12, ' '));
  });
  Esc(r.hm);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(18, 36, 11), std::string(11, ' '));
    EXPECT_EQ(r.s.Text(41, 16, 50), std::string(50, ' '));
    EXPECT_EQ(r.s.Text(24, 10, 12), std::string(12, ' '));
    EXPECT_EQ(r.s.Attr(2, 5), 0x70);  // highlight back on the menu bar
  });
  test::RunProgram(artshow::ArtShowMain);
}

// A folder's files stand in name order, whatever order they were made in and the host lists
// them in; upper and lower case sort together, as DOS names do.
TEST(FileList, AFoldersFilesStandInNameOrder) {
  Viewer r;
  for (const char* name : {"zed.ans", "MID.ANS", "b.ans", "long name.ans", "Alpha.ans", "c.ANS"})
    r.dir.Write(name, "art\r\n");
  Enter(r.hm);
  r.hm.backend.Then([&] {
    const char* want[] = {"ALPHA.ANS", "B.ANS", "C.ANS", "LONGNA~1.ANS", "MID.ANS", "ZED.ANS"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.s.Text(24 + i, 10, 12), Padded(want[i], 12)) << i;
  });
  Esc(r.hm);
  test::RunProgram(artshow::ArtShowMain);
}

TEST(FileList, TitlesOfEveryCategory) {
  Viewer r;
  const std::pair<int, const char*> titles[] = {{39, "ANSis"},       {39, "Logos"},
                                                {39, "VGAs"},        {39, "RIPs"},
                                                {36, "Literatures"}, {36, "Info Files"}};
  for (int c = 0; c < 6; ++c) {
    if (c > 0) Right(r.hm);
    Enter(r.hm);
    r.hm.backend.Then([&, c] {
      const std::string t = titles[c].second;
      EXPECT_EQ(r.s.Text(18, titles[c].first, static_cast<int>(t.size())), t);
    });
    Esc(r.hm);
  }
  test::RunProgram(artshow::ArtShowMain);
}

TEST(FileList, ScrollsToTheLimitWithBeepsAtBothEnds) {
  Viewer r;
  r.Files(25, "ANS");
  std::vector<int> first;
  std::vector<int> beeps;
  std::string last_page_end;
  auto look = [&] {
    r.Settle();
    r.hm.backend.Then([&] {
      first.push_back(artshow::State.ListFirst);
      beeps.push_back(Beeps(r.hm));
    });
  };
  Enter(r.hm);
  look();
  Key(r.hm, pc::kScanUp);  // at 1: beep
  look();
  for (int i = 0; i < 15; ++i) Key(r.hm, pc::kScanDown);
  look();
  r.hm.backend.Then([&] { last_page_end = r.s.Text(33, 10, 12); });
  Key(r.hm, pc::kScanDown);  // past the limit: beep, stays at 16
  look();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(33, 10, 12), last_page_end);
    EXPECT_NE(last_page_end, std::string(12, ' '));
    EXPECT_EQ(r.s.Text(33, 10, 12), artshow::Catalogue.FileNames[1][25] + std::string(5, ' '));
  });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(first, (std::vector<int>{1, 1, 16, 16}));
  EXPECT_EQ(beeps, (std::vector<int>{0, 1, 1, 2}));
  for (const pc::Tone& t : r.hm.backend.tones()) EXPECT_EQ(t.length_us, pc::kTickUs);
}

TEST(FileList, FirstRowIsSharedAcrossCategories) {
  Viewer r;
  r.Files(30, "ANS");
  r.Files(5, "LGO");
  std::vector<std::string> rows;
  auto look = [&] {
    r.Settle();
    r.hm.backend.Then([&] { rows.push_back(r.s.Text(24, 10, 12)); });
  };
  Enter(r.hm);
  for (int i = 0; i < 19; ++i) Key(r.hm, pc::kScanDown);  // ListFirst 20
  Esc(r.hm);
  Right(r.hm);
  Enter(r.hm);  // LOGO with 5 files, still at 20: blank
  look();
  r.hm.backend.Type("3");  // a blank row: clears, beeps, back
  look();
  Key(r.hm, pc::kScanUp);  // 19
  look();
  Key(r.hm, pc::kScanDown);  // 20 is above the limit 1: straight down to 1 with a beep
  look();
  test::RunProgram(artshow::ArtShowMain);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], std::string(12, ' '));
  EXPECT_EQ(rows[1], std::string(12, ' '));
  EXPECT_EQ(rows[2], std::string(12, ' '));
  EXPECT_EQ(rows[3].substr(3, 4), ".LGO");
  EXPECT_EQ(Beeps(r.hm), 2);
}

// From the end of a full ANSi list into INFO, whose table ends at slot 50: every row lies past
// it, is blank, and its digit only beeps.
TEST(FileList, FirstRowBeyondASmallerCategorysSlots) {
  Viewer r;
  r.Files(160, "ANS");
  r.Files(3, "NFO");
  Enter(r.hm);
  for (int i = 0; i < 139; ++i) Key(r.hm, pc::kScanDown);  // 140, the limit of 149 names
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(33, 10, 7), artshow::Catalogue.FileNames[1][149]); });
  Esc(r.hm);
  Right(r.hm, 5);
  Enter(r.hm);
  r.hm.backend.Then([&] {
    for (int row = 24; row <= 33; ++row) {
      EXPECT_EQ(r.s.Text(row, 10, 12), std::string(12, ' ')) << row;
      EXPECT_EQ(r.s.Text(row, 23, 18), std::string(18, ' ')) << row;
    }
  });
  for (char d : std::string("190")) {
    r.hm.backend.Type(std::string(1, d));
    r.Settle();
  }
  Key(r.hm, pc::kScanDown);  // straight down to the limit 1
  r.Settle();
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(24, 10, 7), artshow::Catalogue.FileNames[6][1]); });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(Beeps(r.hm), 4);  // three digits and the jump down
}

TEST(FileList, DigitsChooseTheirRowsAndVgaOnlyBeeps) {
  Viewer r;
  r.Files(10, "GIF");
  Right(r.hm, 2);
  Enter(r.hm);
  Key(r.hm, pc::kScanDown);  // limit 1: beep
  r.hm.backend.Type("0");    // the tenth file, a picture: beep only
  r.Settle();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.rows(), 50);
    EXPECT_EQ(r.s.Text(18, 39, 4), "VGAs");  // the main screen with the list again
    EXPECT_EQ(r.s.Text(41, 16, 3), "   ");   // the help line is not drawn again
    EXPECT_EQ(r.s.Attr(2, 29), 0x7F);        // nor the highlight
    EXPECT_EQ(r.s.Text(24, 22, 1), "\xb3");
  });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(Beeps(r.hm), 2);
}

TEST(FileList, AnEmptyCategoryBeepsForEveryMoveAndDigit) {
  Viewer r;
  Right(r.hm, 5);  // INFO, with no files
  Enter(r.hm);
  Key(r.hm, pc::kScanUp);
  r.Settle();
  Key(r.hm, pc::kScanDown);
  r.Settle();
  for (char d : std::string("1234567890")) {
    r.hm.backend.Type(std::string(1, d));
    r.Settle();
  }
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(18, 36, 10), "Info Files");
    for (int row = 24; row <= 33; ++row) EXPECT_EQ(r.s.Text(row, 10, 12), std::string(12, ' '));
  });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(Beeps(r.hm), 12);
}

TEST(FileList, ZeroOpensTheTenthRow) {
  Viewer r;
  for (int i = 1; i <= 10; ++i)
    r.dir.Write("P" + std::to_string(i) + ".ANS", "this is piece " + std::to_string(i) + "\r\n");
  std::string tenth;
  Enter(r.hm);
  r.hm.backend.Then([&] { tenth = artshow::Catalogue.FileNames[1][10]; });
  r.hm.backend.Type("0");
  r.hm.backend.Pause(1000);
  r.hm.backend.Then([&] {
    const std::string number = tenth.substr(1, tenth.find('.') - 1);
    EXPECT_EQ(r.s.Text(1, 1, 14 + static_cast<int>(number.size())), "this is piece " + number);
  });
  test::RunProgram(artshow::ArtShowMain);
}

TEST(FileList, FunctionKeysWorkInTheList) {
  Viewer r;
  Enter(r.hm);
  Key(r.hm, pc::kScanF2);
  Key(r.hm, pc::kScanF3);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(46, 30, 3) + r.s.Text(46, 51, 5), "9  80x50"); });
  Key(r.hm, pc::kScanF1);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.page(), 1); });
  r.hm.backend.Type(" ");
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.page(), 0);
    EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
  });
  Key(r.hm, pc::kScanLeft);  // nothing in the list
  Key(r.hm, pc::kScanRight);
  Enter(r.hm);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis"); });
  Esc(r.hm);
  r.hm.backend.Then([&] { EXPECT_EQ(artshow::Settings.SelectedCategory, 1); });
  test::RunProgram(artshow::ArtShowMain);
}

TEST(FileList, ControlBytesInHeadersShowAsGlyphs) {
  Viewer r;
  r.dir.Write("CTL.ANS", Header("\x1b[31m\x07\x08\x0a", "\x0a\x0c\x1b]0;title\x07") + "\r\n");
  Enter(r.hm);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(24, 23, 8), "\x1b[31m\x07\x08\x0a");
    EXPECT_EQ(r.s.Text(24, 42, 12), "\x0a\x0c\x1b]0;title\x07");
    EXPECT_EQ(r.s.Text(24, 72, 1), "1");
  });
  test::RunProgram(artshow::ArtShowMain);
  EXPECT_TRUE(r.hm.backend.tones().empty());  // the BEL was shown, not rung
}

}  // namespace
