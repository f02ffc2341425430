// ANSI playback: pace, pause, cancel, the closing beep and key, and art that is not what it says.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/zip_writer.h"
#include "viewer_support.h"

namespace {

using namespace viewer_test;

struct Viewer : ViewerRig {
  std::uint64_t chosen_at_us = 0;
  // Opens the ANSi list and plays its first file. Script steps are taken during the pauses
  // between lines too, so the next one waits until the piece has surely ended.
  void PlayFirst(std::uint64_t then_wait_ms = 30000) {
    Enter(hm);
    hm.backend.Then([this] { chosen_at_us = hm.machine.NowUs(); });
    hm.backend.Type("1");
    if (then_wait_ms > 0) hm.backend.Pause(then_wait_ms);
  }
  const pc::Tone* Closing() const {
    for (const pc::Tone& t : hm.backend.tones())
      if (t.hz == 3000) return &t;
    return nullptr;
  }
};

std::string Lines(int count) {
  std::string art;
  for (int i = 1; i <= count; ++i)
    art += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\r\n";
  return art;
}

TEST(Playback, EachSpeedPausesItsRoundsAfterEveryLine) {
  const std::pair<int, std::uint64_t> speeds[] = {{1, 20000}, {2, 17500}, {5, 10000},
                                                  {6, 8000},  {9, 2000},  {10, 0}};
  for (auto [speed, rounds] : speeds) {
    Viewer r;
    r.dir.Write("ART.ANS", Lines(12));
    // The speed starts at 10 and each F2 takes one off, so speed 6 needs four presses and speed 10
    // none.
    for (int i = 0; i < 10 - speed; ++i) Key(r.hm, pc::kScanF2);
    r.PlayFirst();
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(12, 1, 7), "line 12");
      EXPECT_EQ(r.s.rows(), 25);
    });
    r.hm.backend.Type("x");
    // The key ends the closing wait, and the main screen with its 50 rows comes back.
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.rows(), 50); });
    test::RunProgram(artshow::ArtShowMain);
    const pc::Tone* closing = r.Closing();
    ASSERT_NE(closing, nullptr) << speed;
    // The times must match exactly, since only the pauses move the machine's clock here. At speed
    // 1 that is 12 times 20000, or 240000 rounds, and at speed 10 the tone follows at once.
    EXPECT_EQ(closing->start_us - r.chosen_at_us, 12 * rounds * artshow::kPlaybackRoundUs) << speed;
    EXPECT_EQ(closing->length_us, pc::kTickUs);
  }
}

// At Speed 10 nothing pauses, the key test included; a key that comes while the file plays still
// stops it at the first look, which is every 64 lines, and no line after that one is shown.
TEST(Playback, SpeedTenKeyTypedWhilePlayingCancelsAtTheLineItWasSeen) {
  Viewer r;
  r.dir.Write("LONG.ANS", Lines(1000));
  r.PlayFirst(0);
  r.hm.backend.Type("x");
  r.hm.backend.Then([&] {
    EXPECT_NE(r.Closing(), nullptr);
    EXPECT_EQ(r.s.Text(1, 1, 8), "line 41 ");
    EXPECT_EQ(r.s.Text(24, 1, 8), "line 64 ");
    EXPECT_EQ(r.s.Text(25, 1, 8), "        ");
  });
  r.hm.backend.Type("q");
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis"); });
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_TRUE(result.out_of_input);
}

TEST(Playback, SpacePausesAnyKeyResumesAnotherCancels) {
  Viewer r;
  r.dir.Write("LONG.ANS", Lines(200));
  for (int i = 0; i < 9; ++i) Key(r.hm, pc::kScanF2);  // Speed 1: 40 ms a line
  r.PlayFirst(0);
  // At 40 ms a line, about five lines are out when the space arrives.
  r.hm.backend.Pause(200);
  r.hm.backend.Type(" ");
  std::string paused;
  r.hm.backend.Pause(1000);
  r.hm.backend.Then([&] { paused = r.s.Dump(); });
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Dump(), paused) << "nothing plays while paused"; });
  r.hm.backend.Type("\x1b");  // ends the pause only
  r.hm.backend.Pause(200);
  // Another 200 ms of playing adds about five lines, so the screen must differ from the paused
  // one.
  r.hm.backend.Then([&] { EXPECT_NE(r.s.Dump(), paused); });
  r.hm.backend.Press(pc::kScanUp);  // an extended key cancels
  r.hm.backend.Then([&] {
    EXPECT_NE(r.Closing(), nullptr);
    EXPECT_EQ(r.s.rows(), 25);  // still the art: the cancelling key did not end the wait
    EXPECT_EQ(r.s.Text(1, 1, 7), "line 1 ");
    EXPECT_EQ(r.s.Text(24, 1, 4), "    ");  // cut short: about ten lines in 400 ms
  });
  r.hm.backend.Type("q");
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.rows(), 50);
    EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis");
    EXPECT_EQ(r.s.Text(24, 10, 8), "LONG.ANS");
    // The list is drawn again after the piece, but its help line is not.
    EXPECT_EQ(r.s.Text(41, 16, 4), "    ");
  });
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_TRUE(result.out_of_input);
}

TEST(Playback, ResolutionTwoPlaysOnFiftyRows) {
  Viewer r;
  r.dir.Write("TALL.ANS", Lines(49));
  Key(r.hm, pc::kScanF3);
  r.PlayFirst();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.rows(), 50);
    EXPECT_EQ(r.s.Text(49, 1, 7), "line 49");
    EXPECT_EQ(r.s.Text(1, 1, 6), "line 1");
  });
  r.hm.backend.Type(" ");
  test::RunProgram(artshow::ArtShowMain);
}

TEST(Playback, LineRuleAndCtrlZ) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;  // rows 1.. of the screen at the closing wait
  };
  const std::vector<Case> cases = {
      {"empty file", "", {""}},
      {"Ctrl-Z first",
       "\x1a"
       "hidden\r\n",
       {""}},
      {"bytes after Ctrl-Z are never shown",
       "shown\r\nalso\x1a"
       "hidden\r\n",
       {"shown", "also", ""}},
      {"no CR at all: line feeds end the lines", "ab\ncd\n", {"ab", "cd", ""}},
      {"one CR keeps the DOS rule: line feeds stay in the line", "ab\ncd\r\n", {"ab", "  cd", ""}},
      {"NULs dropped", std::string("a\0b\r\n", 5), {"ab"}},
      {"header line is black on black",
       Header("Me", "Mine") + "\r\nart\r\n",
       {"SHOWMe                Mine", "art"}},
  };
  for (const Case& c : cases) {
    Viewer r;
    r.dir.Write("CASE.ANS", c.bytes);
    r.PlayFirst();
    r.hm.backend.Then([&] {
      for (std::size_t i = 0; i < c.rows.size(); ++i) {
        std::string row = r.s.Row(static_cast<int>(i) + 1);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, c.rows[i]) << c.what << " row " << i + 1;
      }
      EXPECT_NE(r.Closing(), nullptr) << c.what;
    });
    r.hm.backend.Type("x");
    test::RunProgram(artshow::ArtShowMain);
  }
}

// A piece starts in the driver's power-on colours whatever the main screen left: one that never
// resets them shows as drawn, and a group file, which begins with its header's reset, as ever.
TEST(Playback, StartsInThePowerOnColours) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::pair<int, std::uint8_t>> attrs;  // row and the attribute of its first cell
  };
  const std::vector<Case> cases = {
      {"no sequence at all", "plain\r\ntext\r\n", {{1, 0x07}, {2, 0x07}}},
      {"black on black without a reset",
       "\x1b[40;30mhidden\r\n\x1b[31mred\r\n",
       {{1, 0x00}, {2, 0x04}}},
      {"a group file with its header",
       Header("Me", "Mine") + "\r\n\x1b[1;31mred\r\nstill\r\n",
       {{1, 0x00}, {2, 0x0C}, {3, 0x0C}}},
  };
  for (const Case& c : cases) {
    Viewer r;
    r.dir.Write("CASE.ANS", c.bytes);
    r.PlayFirst();
    r.hm.backend.Then([&] {
      ASSERT_NE(r.Closing(), nullptr) << c.what;
      for (const auto& [row, attr] : c.attrs)
        EXPECT_EQ(r.s.Attr(row, 1), attr) << c.what << ", row " << row;
    });
    r.hm.backend.Type("x");
    test::RunProgram(artshow::ArtShowMain);
  }
}

TEST(Playback, FileRemovedAfterTheScanBeepsAndReturns) {
  Viewer r;
  r.dir.Write("GONE.ANS", "art\r\n");
  r.dir.Write("GONE.SDL", "text\r\n");
  Enter(r.hm);
  // Removed only after the list was opened, so the names are already in the catalogue and the row
  // can still be chosen.
  r.hm.backend.Then([&] {
    std::filesystem::remove(r.dir.path() + "/GONE.ANS");
    std::filesystem::remove(r.dir.path() + "/GONE.SDL");
  });
  r.hm.backend.Type("1");
  r.hm.backend.Pause(100);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.rows(), 50);
    EXPECT_EQ(r.s.Text(24, 10, 8), "GONE.ANS");
  });
  Esc(r.hm);
  // Four steps from ANSi lead to the literature list, where the same loss has to be handled for a
  // text file.
  Right(r.hm, 4);
  Enter(r.hm);
  r.hm.backend.Type("1");
  r.hm.backend.Pause(100);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 36, 11), "Literatures"); });
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_TRUE(result.out_of_input);
  // One beep for each missing file, and no closing tone, because nothing was played.
  EXPECT_EQ(Beeps(r.hm), 2);
  EXPECT_EQ(r.Closing(), nullptr);
}

// What the scan saw of a file is not trusted when it is chosen: a piece or a text swapped for a
// link to an endless device is refused with the beep, as a file that is gone.
TEST(Playback, AFileSwappedForADeviceAfterTheScanIsRefused) {
  struct Case {
    const char* name;
    int list_steps;  // to the right on the menu bar
    const char* list_title;
  };
  const Case cases[] = {{"SWAP.ANS", 0, "ANSis"}, {"SWAP.SDL", 4, "Literatures"}};
  for (const Case& c : cases) {
    Viewer r;
    r.dir.Write(c.name, "art\r\n");
    Right(r.hm, c.list_steps);
    Enter(r.hm);
    r.hm.backend.Then([&] {
      const std::string path = r.dir.path() + "/" + c.name;
      std::filesystem::remove(path);
      std::filesystem::create_symlink("/dev/zero", path);
    });
    r.hm.backend.Type("1");
    r.hm.backend.Pause(100);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.rows(), 50) << c.name;
      EXPECT_NE(r.s.Row(18).find(c.list_title), std::string::npos) << c.name;
    });
    Esc(r.hm);
    const auto result = test::RunProgram(artshow::ArtShowMain);
    EXPECT_TRUE(result.out_of_input) << c.name;
    EXPECT_EQ(Beeps(r.hm), 1) << c.name;
    EXPECT_EQ(r.Closing(), nullptr) << c.name;
  }
}

// A record appended after the scan is found at the size the file has when it is played: it is
// not shown, and its iCE flag turns blinking off.
TEST(Playback, ARecordAppendedAfterTheScanIsTheFilesRecord) {
  Viewer r;
  const std::string art = "\x1b[0;5;44mART\r\n";
  r.dir.Write("GROWN.ANS", art);
  Fields ice;
  ice.title = "Grown title";
  Enter(r.hm);
  r.hm.backend.Then([&] { r.dir.Write("GROWN.ANS", art + "\x1a" + Record(ice)); });
  r.hm.backend.Type("1");
  r.hm.backend.Pause(30000);
  r.hm.backend.Then([&] {
    EXPECT_NE(r.Closing(), nullptr);
    EXPECT_EQ(r.s.Text(1, 1, 3), "ART");
    for (int row = 1; row <= r.s.rows(); ++row)
      EXPECT_EQ(r.s.Row(row).find("SAUCE"), std::string::npos) << row;
    EXPECT_FALSE(r.hm.machine.video().blink_enabled());
  });
  r.hm.backend.Type("x");
  test::RunProgram(artshow::ArtShowMain);
}

// Megabytes of every byte value and not one carriage return: one line, handed over in pieces.
TEST(Playback, BinaryFileWithoutLineEnds) {
  Viewer r;
  std::string junk(8u << 20, '\0');
  // The fixed seed gives the same bytes on every run. The top byte is used because the low bits of
  // such a generator repeat after short cycles.
  std::uint32_t x = 12345;
  for (char& ch : junk) {
    x = x * 1103515245u + 12345u;
    ch = static_cast<char>(x >> 24);
    // A BEL rings for half a second and the next waits for it: one is enough.
    if (ch == '\r' || ch == '\x1a' || ch == '\a') ch = 'x';
  }
  // The first 256 bytes hold each value once, except CR and Ctrl-Z, which could end the line or
  // the file. The single BEL comes from here.
  for (int b = 0; b < 256; ++b)
    junk[static_cast<std::size_t>(b)] = b == '\r' || b == 0x1a ? 'x' : static_cast<char>(b);
  r.dir.Write("BINARY.ANS", junk);
  r.PlayFirst();
  r.hm.backend.Then([&] {
    EXPECT_NE(r.Closing(), nullptr);
    const pc::Screen& s = r.s;
    // Whatever sequences the junk happens to form, the cursor has to stay within the 25 rows of
    // the art screen.
    EXPECT_GE(s.cursor().row, 1);
    EXPECT_LE(s.cursor().row, 25);
  });
  r.hm.backend.Type("x");
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis"); });
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_TRUE(result.out_of_input);
}

TEST(Playback, MalformedAndEnormousEscapeParameters) {
  Viewer r;
  // Twenty nines do not fit even in 64 bits, so the parser has to cope with numbers that overflow
  // while it collects digits.
  std::string art = "\x1b[99999999999999999999;99999999999999999999Hcorner\r\n";
  art += "\x1b[" + std::string(100000, ';') + "31mred\r\n";
  art += "\x1b[" + std::string(50000, '9') + "Cfar\r\n";
  art += "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;1;37;44mbright\r\n";
  art += "\x1b[?\x1b[\x1b\x1b[[[[mplain\r\n";
  // This sequence never gets its final letter before the line end. The text on the next line must
  // still appear in full.
  art += "\x1b[" + std::string(30000, '1') + "\r\nafter a cut sequence\r\n";
  art += "\x1b[6n\x1b]0;title\x07\x1b[?25l\x1b[2;5rend\r\n";
  r.dir.Write("BAD.ANS", art);
  r.PlayFirst();
  r.hm.backend.Then([&] {
    EXPECT_NE(r.Closing(), nullptr);
    std::string all = r.s.Dump();
    EXPECT_NE(all.find("after a cut sequence"), std::string::npos) << all;
    EXPECT_NE(all.find("end"), std::string::npos) << all;
    EXPECT_EQ(r.s.rows(), 25);
  });
  r.hm.backend.Type("x");
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 39, 5), "ANSis"); });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(Playback, CtrlBreakEndsTheViewerAtOnce) {
  Viewer r;
  r.dir.Write("LONG.ANS", Lines(500));
  for (int i = 0; i < 9; ++i) Key(r.hm, pc::kScanF2);
  r.PlayFirst(0);
  // At speed 1 the 500 lines would take 20 seconds, so the break falls well inside the piece.
  r.hm.backend.Pause(300);
  r.hm.backend.CtrlBreak();
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(result.exit_code, 255);
}

TEST(Playback, CtrlBreakInsideAnEndlessLine) {
  Viewer r;
  // Without a CR the 16 MiB are one single line, and at speed 10 there are no pause rounds either.
  // The break must therefore be noticed while the line is being written.
  r.dir.Write("ENDLESS.ANS", std::string(16u << 20, '\xdb'));
  r.PlayFirst(0);
  r.hm.backend.Pause(5);
  r.hm.backend.CtrlBreak();
  const auto result = test::RunProgram(artshow::ArtShowMain);
  EXPECT_EQ(result.exit_code, 255);
  EXPECT_EQ(r.Closing(), nullptr);  // it did not have to play the line to its end
}

// A run of NULs writes nothing, yet the host keeps its turns: Ctrl-C in the middle of 64 MiB of
// them ends the viewer without the run being read to its end.
TEST(Playback, CtrlBreakInsideARunOfNuls) {
  struct Case {
    const char* what;
    std::string head, tail;
  };
  const Case cases[] = {
      {"at the start", "", "art\r\n"},
      {"between lines", "art\r\n", "more\r\n"},
      {"inside a line", "art", " goes on\r\n"},
  };
  for (const Case& c : cases) {
    Viewer r;
    {
      std::ofstream out(r.dir.path() + "/HOLE.ANS", std::ios::binary);
      out << c.head;
      out.seekp(static_cast<std::streamoff>(c.head.size() + (64u << 20)));
      out << c.tail;
    }
    r.PlayFirst(0);
    r.hm.backend.Pause(5);
    r.hm.backend.CtrlBreak();
    const auto result = test::RunProgram(artshow::ArtShowMain);
    EXPECT_EQ(result.exit_code, 255) << c.what;
    EXPECT_EQ(r.Closing(), nullptr) << c.what;
  }
}

// A key is looked at once a line, but a line still being written after a quarter of a second
// (a huge one, or a run of NULs from a sparse file or a tiny archive) lets a key act inside it;
// an ordinary line is written whole whatever comes meanwhile.
TEST(Playback, AKeyActsInsideALineThatRunsTooLong) {
  struct Case {
    const char* what;
    bool zipped;  // a bzip2 entry of a ZIP, else a sparse file
    std::string head;
    std::uint32_t nul_mebibytes;
    std::string tail;
    const char* key;
    bool tail_shown;
  };
  const Case cases[] = {
      {"a bzip2 entry: Esc inside a line", true, "art", 128, " goes on\r\nnext\r\n", "\x1b", false},
      {"a sparse file: Esc between lines", false, "art\r\n", 128, "next\r\n", "\x1b", false},
      {"a sparse file: an ordinary line is written whole", false, "art", 8, " goes on\r\nnext\r\n",
       "\x1b", true},
  };
  for (const Case& c : cases) {
    Viewer r;
    if (c.zipped) {
      ASSERT_NE(test::MountZip(
                    r.dir, r.hm,
                    test::MakeZip({test::Bzip2Zeros("HOLE.ANS", c.head, c.nul_mebibytes, c.tail)})),
                nullptr);
    } else {
      std::ofstream out(r.dir.path() + "/HOLE.ANS", std::ios::binary);
      out << c.head;
      out.seekp(
          static_cast<std::streamoff>(c.head.size() + (std::uint64_t{c.nul_mebibytes} << 20)));
      out << c.tail;
    }
    r.PlayFirst(0);
    r.hm.backend.Pause(5);
    r.hm.backend.Type(c.key);
    r.hm.backend.Then([&] {
      const pc::Tone* closing = r.Closing();
      ASSERT_NE(closing, nullptr) << c.what;
      std::string screen;
      for (int row = 1; row <= r.s.rows(); ++row) screen += r.s.Row(row);
      EXPECT_EQ(
          screen.find("goes on") != std::string::npos || screen.find("next") != std::string::npos,
          c.tail_shown)
          << c.what;
      EXPECT_EQ(screen.find("next") != std::string::npos, false)
          << c.what << ": stopped at the line end";
      EXPECT_LT(closing->start_us - r.chosen_at_us, 400000u) << c.what;
    });
    r.hm.backend.Type("x");
    test::RunProgram(artshow::ArtShowMain);
    EXPECT_NE(r.Closing(), nullptr) << c.what;
  }
}

// Space inside such a line pauses it there; the next key plays on to the end.
TEST(Playback, SpacePausesInsideALineThatRunsTooLong) {
  Viewer r;
  {
    std::ofstream out(r.dir.path() + "/HOLE.ANS", std::ios::binary);
    out << "art";
    out.seekp(static_cast<std::streamoff>(3 + (128u << 20)));
    out << " goes on\r\nnext\r\n";
  }
  r.PlayFirst(0);
  r.hm.backend.Pause(5);
  r.hm.backend.Type(" ");
  r.hm.backend.Pause(2000);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.Closing(), nullptr) << "paused, not ended";
    EXPECT_EQ(r.s.Text(1, 1, 11), "art        ") << "paused inside the line";
  });
  r.hm.backend.Type("x");  // plays on
  r.hm.backend.Pause(5000);
  r.hm.backend.Then([&] {
    ASSERT_NE(r.Closing(), nullptr);
    EXPECT_EQ(r.s.Text(1, 1, 11), "art goes on");
    EXPECT_EQ(r.s.Text(2, 1, 4), "next");
  });
  r.hm.backend.Type("x");
  test::RunProgram(artshow::ArtShowMain);
}

TEST(Playback, RealArtFromTheCorpusPlaysToItsEnd) {
  SD_REQUIRE_CORPUS();
  const char* files[] = {"ansi/ga-main.ans",  "ansi/NAUWH-VN.ANS", "ansi/ZO-EAGLE.ANS",
                         "ansi/andyh-al.ans", "ansi/20fobmai.ans", "ansi/macrofai.ans",
                         "ansi/kia3a.ans",    "ansi/blank.ans"};
  for (const char* f : files) {
    if (!std::filesystem::exists(test::CorpusPath(f))) continue;
    Viewer r;
    r.dir.CopyFromCorpus(f, "PIECE.ANS");
    r.PlayFirst();
    r.hm.backend.Then([&] { EXPECT_NE(r.Closing(), nullptr) << f; });
    r.hm.backend.Type("x");
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(24, 10, 9), "PIECE.ANS") << f; });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input) << f;
  }
}

}  // namespace
