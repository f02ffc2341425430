// The viewer's own options: the scene's other files (--all-files), playback at a modem's pace
// (--baud), the SAUCE view, and one file given alone.
#include <gtest/gtest.h>

#include "support/zip_writer.h"
#include "viewer_support.h"

namespace {

using namespace viewer_test;
using artshow::Catalogue;

// A rig whose options are set for one test and put back after it.
struct OptionsRig : ViewerRig {
  explicit OptionsRig(artshow::ViewerOptions options) { artshow::Options = options; }
  ~OptionsRig() { artshow::Options = {}; }
  OptionsRig(const OptionsRig&) = delete;
  OptionsRig& operator=(const OptionsRig&) = delete;
  const pc::Tone* Closing() const {
    for (const pc::Tone& t : hm.backend.tones())
      if (t.hz == 3000) return &t;
    return nullptr;
  }
  std::string Status() const {
    std::string row = s.Row(47);
    const std::size_t a = row.find_first_not_of(' ');
    return a == std::string::npos ? "" : row.substr(a, row.find_last_not_of(' ') - a + 1);
  }
};

constexpr artshow::ViewerOptions kAllFiles{true, 0};

std::vector<std::string> Names(int category) {
  std::vector<std::string> out;
  for (int i = 1; i <= Catalogue.FileCount[category]; ++i)
    out.push_back(Catalogue.FileNames[category][i]);
  return out;
}

std::string Status(int percent, int top, int last) {
  return std::to_string(percent) + "%" + std::string(25, ' ') + "Line " + std::to_string(top) +
         "/" + std::to_string(last);
}

TEST(AllFiles, EachNameInItsCategoryAfterTheGroupsOwnAndNoneWithoutTheOption) {
  struct Case {
    const char* name;
    int category;  // with --all-files; 0: listed nowhere
  };
  const Case cases[] = {
      {"A.ICE", 1}, {"B.PCB", 1},       {"C.AVT", 1},    {"D.BIN", 1},   {"E.XB", 1},
      {"F.ADF", 1}, {"G.IDF", 1},       {"H.TND", 1},    {"I.ASC", 5},   {"J.TXT", 5},
      {"K.DIZ", 6}, {"FILE_ID.DIZ", 6}, {"READ.1ST", 6}, {"READ.ME", 6}, {"JOIN.NOW", 6},
      {"L.DOC", 6}, {"M.EXE", 0},       {"N.ZIP", 0},    {"XB", 0},
  };
  for (const bool all : {false, true}) {
    OptionsRig r({all, 0});
    r.dir.Write("OWN.ANS", "x");
    r.dir.Write("OWN.NFO", "x");
    r.dir.Write("OWN.SDL", "x");
    for (const Case& c : cases) r.dir.Write(c.name, "x");
    artshow::StartUp();
    std::array<std::vector<std::string>, artshow::kCategoryCount + 1> expected;
    expected[1] = {"OWN.ANS"};
    expected[5] = {"OWN.SDL"};
    expected[6] = {"OWN.NFO"};
    for (const Case& c : cases) {
      EXPECT_EQ(artshow::CategoryOf(c.name), all ? c.category : 0) << c.name;
      if (all && c.category != 0) expected[c.category].push_back(c.name);
    }
    for (int c = 1; c <= artshow::kCategoryCount; ++c) {
      // Within one pattern the folder's order decides; the patterns' order is fixed.
      std::vector<std::string> names = Names(c);
      if (!expected[c].empty()) {
        ASSERT_FALSE(names.empty()) << c;
        EXPECT_EQ(names.front(), expected[c].front()) << c;
      }
      std::sort(names.begin(), names.end());
      std::sort(expected[c].begin(), expected[c].end());
      EXPECT_EQ(names, expected[c]) << "category " << c << (all ? " with" : " without");
    }
  }
}

// A full category takes the group's own files first; the others that find no slot are left out.
TEST(AllFiles, AFullCategoryKeepsTheGroupsOwnFiles) {
  OptionsRig r(kAllFiles);
  for (int i = 1; i <= 49; ++i) r.dir.Write("N" + std::to_string(i) + ".NFO", "x");
  r.dir.Write("FILE_ID.DIZ", "x");
  artshow::StartUp();
  EXPECT_EQ(Catalogue.FileCount[artshow::kInfoCategory], 49);
  for (const std::string& name : Names(artshow::kInfoCategory))
    EXPECT_EQ(artshow::ExtensionOf(name), "NFO");
}

TEST(AllFiles, StreamsPlayAsAnsiIceShowsBrightBackgrounds) {
  struct Case {
    const char* name;
    bool blinking_while_shown;
  };
  for (const Case& c : {Case{"ART.ICE", false}, Case{"ART.PCB", true}, Case{"ART.AVT", true}}) {
    OptionsRig r(kAllFiles);
    r.dir.Write(c.name, "\x1b[0;5;44mshown\r\n");
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Then([&] {
      EXPECT_NE(r.Closing(), nullptr) << c.name;
      EXPECT_EQ(r.s.Text(1, 1, 5), "shown") << c.name;
      EXPECT_EQ(r.hm.machine.video().blink_enabled(), c.blinking_while_shown) << c.name;
    });
    r.hm.backend.Type("x");
    r.hm.backend.Then([&] {
      EXPECT_EQ(Beeps(r.hm), 0) << c.name;
      EXPECT_TRUE(r.hm.machine.video().blink_enabled());
      EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
    });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input) << c.name;
  }
}

// PCBoard's and Avatar's own codes are played as the colours and moves they mean.
TEST(AllFiles, PcBoardAndAvatarCodesPlayAsTheirColours) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {Case{"ART.PCB", "@X1Eab@X07@X4Fc\r\n"}, Case{"ART.AVT",
                                                                     "\x16\x01\x1e"
                                                                     "ab\x16\x01\x4f"
                                                                     "c\r\n"}}) {
    OptionsRig r(kAllFiles);
    r.dir.Write(c.name, c.bytes);
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(1, 1, 3), "abc") << c.name;
      EXPECT_EQ(r.s.Attr(1, 1), 0x1E) << c.name;
      EXPECT_EQ(r.s.Attr(1, 3), 0x4F) << c.name;
    });
    r.hm.backend.Type("x");
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input) << c.name;
  }
}

// Cell art is shown whole in its own colours from its top, scrolled with the cursor keys; any
// other key ends it with the closing beep, as playback ends. A file not of its kind beeps.
TEST(AllFiles, CellArtIsShownWholeAndScrolled) {
  // 30 rows of 100 columns, each row's cells its number; the record gives the width.
  std::string bin;
  for (int row = 0; row < 30; ++row)
    for (int col = 0; col < 100; ++col)
      bin +=
          std::string{static_cast<char>('A' + row % 26), static_cast<char>(col < 80 ? 0x1F : 0x4E)};
  Fields f;
  f.data_type = 5;
  f.file_type = 50;
  f.flags = 0;
  const std::string bin_file = bin + "\x1a" + Record(f);
  std::string xbin = std::string("XBIN\x1a\x02\x00\x01\x00\x10\x09", 11);  // palette, non-blink
  for (int i = 0; i < 16; ++i) xbin += std::string{static_cast<char>(63 - i), 0, 0};
  xbin += "X\x01Y\x82";
  struct Case {
    const char* name;
    std::string bytes;
  };
  {
    OptionsRig r(kAllFiles);
    r.dir.Write("ART.BIN", bin_file);
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(1, 1, 3), "AAA");
      EXPECT_EQ(r.s.Text(25, 1, 1), "Y");
      EXPECT_EQ(r.s.Attr(1, 80), 0x1F);
      EXPECT_EQ(r.hm.machine.video().blink_enabled(), true);
      EXPECT_EQ(r.Closing(), nullptr);
    });
    for (int i = 0; i < 3; ++i) Key(r.hm, pc::kScanRight);  // no further than its right edge
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Attr(1, 60), 0x1F);
      EXPECT_EQ(r.s.Attr(1, 61), 0x4E);
      EXPECT_EQ(r.s.Attr(1, 80), 0x4E);
    });
    Key(r.hm, pc::kScanDown);
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 1), "B"); });
    Key(r.hm, pc::kScanEnd);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(1, 1, 1), "F");
      EXPECT_EQ(r.s.Text(25, 1, 1), "D");  // its 30th row at the bottom
    });
    Key(r.hm, pc::kScanPgDn);
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 1), "F"); });
    Key(r.hm, pc::kScanHome);
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 1), "A"); });
    Esc(r.hm);
    r.hm.backend.Then([&] { EXPECT_NE(r.Closing(), nullptr); });
    r.hm.backend.Type("x");
    r.hm.backend.Then([&] {
      EXPECT_EQ(Beeps(r.hm), 0);
      EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
    });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  }
  for (const Case& c : {Case{"ART.XB", xbin}, Case{"BAD.XB", "XBIM"}}) {
    // Its own palette and iCE colours while shown, the machine's after; a bad file beeps.
    const bool bad = c.bytes.size() < 8;
    OptionsRig r(kAllFiles);
    r.dir.Write(c.name, c.bytes);
    Enter(r.hm);
    r.hm.backend.Type("1");
    pc::Palette& palette = r.hm.machine.video().palette();
    r.hm.backend.Then([&] {
      if (bad) {
        EXPECT_EQ(Beeps(r.hm), 1);
        return;
      }
      EXPECT_EQ(r.s.Text(1, 1, 2), "XY");
      EXPECT_EQ(r.s.Attr(1, 2), 0x82);
      EXPECT_FALSE(r.hm.machine.video().blink_enabled());
      EXPECT_EQ(palette.Dac(palette.Register(1)).r, 62);
    });
    if (!bad) {
      r.hm.backend.Type("q");
      r.hm.backend.Type("x");
    }
    r.hm.backend.Then([&] {
      EXPECT_TRUE(r.hm.machine.video().blink_enabled());
      EXPECT_EQ(palette.Dac(palette.Register(1)), (pc::Rgb6{0, 0, 42}));
      EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
    });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input) << c.name;
  }
}

// Past 32 KB and 1000 lines, with header lines dropped wherever they stand, lines cut at the
// window and printed whole, the SAUCE record left out; in a folder and inside a ZIP archive.
TEST(AllFiles, ReaderTakesTextsOfAnySize) {
  std::string text;
  for (int i = 1; i <= 6000; ++i) {
    if (i % 1000 == 0) text += Header("Me", "gone") + "\r\n";
    text += "Line " + std::to_string(i) + " " + std::string(i == 5000 ? 300 : 20, '.') + "\r\n";
  }
  text += "\x1a" + Record(Fields{});
  ASSERT_GT(text.size(), 32768u);
  for (const bool zipped : {false, true}) {
    SCOPED_TRACE(zipped ? "in a ZIP archive" : "in a folder");
    OptionsRig r(kAllFiles);
    if (zipped)
      ASSERT_NE(test::MountZip(r.dir, r.hm, test::MakeZip({{"BIG.TXT", text}})), nullptr);
    else
      r.dir.Write("BIG.TXT", text);
    Right(r.hm, 4);
    Enter(r.hm);
    r.hm.backend.Type("1x");  // the reader ignores the x: what follows waits for the window
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.Status(), Status(0, 1, 5956));
      EXPECT_EQ(r.s.Text(45, 1, 8), "Line 45 ");
    });
    for (int i = 0; i < 111; ++i) Key(r.hm, pc::kScanPgDn);
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 10), "Line 4996 "); });
    for (int i = 0; i < 4; ++i) Key(r.hm, pc::kScanDown);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(1, 1, 10), "Line 5000 ");
      EXPECT_EQ(r.s.Text(1, 71, 10), std::string(10, '.'));
      EXPECT_EQ(r.s.Text(2, 1, 10), "Line 5001 ");
    });
    for (int i = 0; i < 30; ++i) Key(r.hm, pc::kScanPgDn);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.Status(), Status(100, 5956, 5956));
      EXPECT_EQ(r.s.Text(45, 1, 10), "Line 6000 ");
    });
    Key(r.hm, pc::kScanUp);
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(45, 1, 10), "Line 5999 "); });
    Key(r.hm, pc::kScanF1);
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
    std::string job;
    for (int i = 1; i <= 6000; ++i) {
      // The printer starts a new line after its 80th column by itself.
      std::string line = "Line " + std::to_string(i) + " " + std::string(i == 5000 ? 300 : 20, '.');
      for (; line.size() > 80; line.erase(0, 80)) job += line.substr(0, 80) + "\r\n";
      job += line + "\r\n";
    }
    job += "\x0c\r\n";
    const std::vector<std::string>& jobs = r.hm.machine.dos().printer().jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0], job);
  }
}

// A small text shows and prints the same with the option as without it.
TEST(AllFiles, ReaderShowsASmallTextAsWithoutTheOption) {
  const std::string text = Header("Me", "gone") + "\r\nfirst\r\n" + std::string(100, 'L') +
                           "\r\n\x01\x1b[31mraw\r\nlast";
  std::vector<std::string> screens, jobs;
  for (const bool all : {false, true}) {
    OptionsRig r({all, 0});
    r.dir.Write("P.SDL", text);
    Right(r.hm, 4);
    Enter(r.hm);
    r.hm.backend.Type("1x");
    r.hm.backend.Then([&] { screens.push_back(Snapshot(r.s)); });
    Key(r.hm, pc::kScanF1);
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
    jobs.push_back(r.hm.machine.dos().printer().jobs().at(0));
  }
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(jobs[0], jobs[1]);
}

TEST(AllFiles, SAndADigitShowTheRecordAndItsComments) {
  OptionsRig r(kAllFiles);
  Fields f;
  f.comments = 2;
  r.dir.Write("REC.SDA",
              "art\r\n\x1a"
              "COMNT" +
                  Padded("suggested modem speed 14400", 64) + Padded("greets to all", 64) +
                  Record(f));
  r.dir.Write("NOREC.ANS", "art\r\n");
  Enter(r.hm);
  std::string help_row;
  r.hm.backend.Then([&] { help_row = r.s.Row(41); });
  r.hm.backend.Type("s");
  r.hm.backend.Then([&] { EXPECT_NE(r.s.Row(41).find("SAUCE"), std::string::npos); });
  r.hm.backend.Type("1");
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(1, 1, 8), "REC.SDA ");
    EXPECT_EQ(r.s.Text(3, 1, 21), "title:     Dead World");
    EXPECT_EQ(r.s.Text(4, 1, 17), "author:    Shadow");
    EXPECT_EQ(r.s.Text(14, 1, 13), "comments:  2 ");
    EXPECT_EQ(r.s.Text(15, 1, 29), "  suggested modem speed 14400");
    EXPECT_EQ(r.s.Text(16, 1, 15), "  greets to all");
    EXPECT_EQ(r.s.Attr(1, 1), 0x1F);
    EXPECT_EQ(r.Closing(), nullptr);  // not played
  });
  Esc(r.hm);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis"); });
  r.hm.backend.Type("s2");  // no record: a beep
  r.hm.backend.Then([&] { EXPECT_EQ(Beeps(r.hm), 1); });
  r.hm.backend.Type("sx");  // another key: back to the list, nothing opened
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Row(41), help_row);
    EXPECT_EQ(Beeps(r.hm), 1);
  });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(AllFiles, WithoutTheOptionSIsJustAnotherKey) {
  OptionsRig r({});
  r.dir.Write("ONE.ANS", "art\r\n");
  Enter(r.hm);
  r.hm.backend.Type("s1");  // the digit plays the file
  r.hm.backend.Then([&] { EXPECT_NE(r.Closing(), nullptr); });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

// Ten bits a byte: after T ms at N bits a second, T * N / 10000 bytes have come, give or take
// the step the player writes in; the last byte, then the closing beep, at the file's whole time.
TEST(Baud, PlaybackIsPacedByBytes) {
  for (const std::uint32_t baud : {300u, 2400u, 14400u, 115200u}) {
    OptionsRig r({false, baud});
    std::string art;
    const int lines = 20;
    for (int i = 0; i < lines; ++i) art += std::string(78, static_cast<char>('A' + i)) + "\r\n";
    r.dir.Write("MODEM.ANS", art);
    std::uint64_t start_us = 0;
    Enter(r.hm);
    r.hm.backend.Then([&] { start_us = r.hm.machine.NowUs(); });
    r.hm.backend.Type("1");
    const std::uint64_t total_ms = art.size() * 10 * 1000 / baud;
    const std::uint64_t at_ms = total_ms / 3;
    r.hm.backend.Pause(at_ms);
    r.hm.backend.Then([&] {
      const std::uint64_t elapsed_us = r.hm.machine.NowUs() - start_us;
      std::uint64_t shown = 0;
      for (int row = 1; row <= 25; ++row)
        for (int col = 1; col <= 80; ++col) shown += r.s.Char(row, col) != ' ';
      // Each full row stands for its line end as well.
      shown += 2 * (shown / 78);
      const std::uint64_t arrived = elapsed_us * baud / 10 / 1000000;
      const std::uint64_t step = std::max<std::uint64_t>(1, baud / 10 * 16 / 1000);
      EXPECT_LE(shown, arrived + 3) << baud;  // a row's line end may still be due
      EXPECT_GE(shown + step + 2, arrived) << baud;
      EXPECT_EQ(r.Closing(), nullptr) << baud;
    });
    r.hm.backend.Pause(total_ms);
    r.hm.backend.Then([&] {
      ASSERT_NE(r.Closing(), nullptr) << baud;
      const std::uint64_t took_us = r.Closing()->start_us - start_us;
      const std::uint64_t whole_us = art.size() * 10 * 1000000 / baud;
      EXPECT_LE(took_us, whole_us + 2000) << baud;
      EXPECT_GE(took_us + 2000, whole_us) << baud;
    });
    r.hm.backend.Type("x");
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  }
}

// A key acts inside a line too, which at 300 bits a second takes minutes: Space pauses (and the
// pace starts again after it), any other key stops.
TEST(Baud, KeysActInsideALongLine) {
  OptionsRig r({false, 300});
  r.dir.Write("LONG.ANS", std::string(4000, '#'));
  Enter(r.hm);
  r.hm.backend.Type("1");
  r.hm.backend.Pause(2000);  // 60 bytes
  r.hm.backend.Type(" ");
  std::string paused;
  r.hm.backend.Then([&] { paused = r.s.Dump(); });
  r.hm.backend.Pause(5000);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Dump(), paused); });
  r.hm.backend.Type("\x1b");  // resumes
  r.hm.backend.Pause(1000);   // 30 bytes more
  r.hm.backend.Type("q");     // stops
  r.hm.backend.Then([&] {
    ASSERT_NE(r.Closing(), nullptr);
    const std::string rows = r.s.Row(1) + r.s.Row(2);
    const std::size_t shown = rows.find_first_not_of('#');
    EXPECT_GE(shown, 88u);
    EXPECT_LE(shown, 91u);
  });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(OneFile, HowEachNameIsShown) {
  struct Case {
    const char* name;
    int without, with;  // OneFileDisplay without and with --all-files
  };
  const int play = artshow::kPlayOneFile, read = artshow::kReadOneFile,
            show = artshow::kShowOneCellArt;
  const Case cases[] = {
      {"a.ans", play, play}, {"B.SDA", play, play}, {"C.LGO", play, play}, {"D.SDF", play, play},
      {"E.NFO", read, read}, {"F.DIZ", read, read}, {"G.TXT", read, read}, {"H.ASC", read, read},
      {"I.LIT", read, read}, {"J.SDL", read, read}, {"K.ICE", 0, play},    {"L.PCB", 0, play},
      {"READ.ME", 0, read},  {"M.DOC", 0, read},    {"N.BIN", 0, show},    {"O.XB", 0, show},
      {"P.GIF", 0, 0},       {"Q.RIP", 0, 0},       {"R.ZIP", 0, 0},       {"ANS", 0, 0},
  };
  for (const Case& c : cases) {
    artshow::Options.AllFiles = false;
    EXPECT_EQ(artshow::OneFileDisplay(c.name), c.without) << c.name;
    artshow::Options.AllFiles = true;
    EXPECT_EQ(artshow::OneFileDisplay(c.name), c.with) << c.name;
  }
  artshow::Options = {};
}

TEST(OneFile, APiecePlaysAsChosenFromItsListThenTheProgramEnds) {
  OptionsRig r({});
  r.dir.Write("OTHER.ANS", "not this one\r\n");
  r.dir.Write("long name.ans", "\x1b[1;33mpiece\r\n");
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(1, 1, 5), "piece");
    EXPECT_EQ(r.s.rows(), 25);
    ASSERT_NE(r.Closing(), nullptr);
  });
  r.hm.backend.Type("x");
  const auto result = test::RunProgram([] { artshow::ShowOneFile("long name.ans"); });
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_FALSE(result.out_of_input);
}

TEST(OneFile, ATextOpensInTheReaderThenTheProgramEnds) {
  OptionsRig r({});
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "Line " + std::to_string(i) + "\r\n";
  r.dir.Write("FILE_ID.DIZ", text);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.rows(), 50);
    EXPECT_EQ(r.s.Text(1, 1, 7), "Line 1 ");
    EXPECT_EQ(r.Status(), Status(1, 1, 56));
  });
  Key(r.hm, pc::kScanPgDn);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(45, 1, 8), "Line 90 "); });
  Esc(r.hm);
  const auto result = test::RunProgram([] { artshow::ShowOneFile("FILE_ID.DIZ"); });
  EXPECT_EQ(result.exit_code, 0);
}

}  // namespace
