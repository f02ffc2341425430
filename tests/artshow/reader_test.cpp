// The text reader: loading, the window and its status line, scrolling, printing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "viewer_support.h"

namespace {

using namespace viewer_test;

// Keys and checks are only queued here and in the tests; they take effect in the order given once
// RunProgram starts the viewer. A Viewer must therefore outlive that call, since the queued checks
// refer to it.
struct Viewer : ViewerRig {
  // Opens the LIT list and reads its entry `n`.
  void Read(int n = 1) {
    // Four steps right on the menu bar reach the LIT category, and Enter opens its list, which
    // holds SDL files as well.
    Right(hm, 4);
    Enter(hm);
    // The list takes one digit per entry, so `n % 10` turns a tenth entry into the key 0.
    hm.backend.Type(std::to_string(n % 10));
  }
  // What row 47 really shows, without the blanks around it, or "" for a blank row. It is compared
  // with the free function of the same name, which builds the expected text.
  std::string Status() const {
    std::string row = s.Row(47);
    const std::size_t a = row.find_first_not_of(' ');
    return a == std::string::npos ? "" : row.substr(a, row.find_last_not_of(' ') - a + 1);
  }
};

// Numbered lines from 1, each closed by CR LF. The last line end adds no empty line: 45 of these
// count as 45 lines and just fill the window.
std::string Text(int lines, const std::string& prefix = "Line ") {
  std::string t;
  for (int i = 1; i <= lines; ++i) t += prefix + std::to_string(i) + "\r\n";
  return t;
}

// The expected status. `last` is the highest line that can stand on row 1, not the number of
// lines: with 45 rows, 100 lines give 100 - 44 = 56. Callers pass the percentage of top over last,
// rounded down: top 30 of 56 is 53.
std::string Status(int percent, int top, int last) {
  return std::to_string(percent) + "%" + std::string(25, ' ') + "Line " + std::to_string(top) +
         "/" + std::to_string(last);
}

TEST(Reader, FramesTheWindowAndCountsLastTopInTheStatus) {
  Viewer r;
  r.dir.Write("HUNDRED.SDL", Text(100));
  r.Read();
  // Runs when the viewer has used up the keys queued before it, so each check sees the screen at
  // that point of the script.
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(1, 1, 7), "Line 1 ");
    EXPECT_EQ(r.s.Text(45, 1, 8), "Line 45 ");
    EXPECT_EQ(r.s.Attr(1, 1), 0x1F);
    EXPECT_EQ(r.s.Attr(45, 80), 0x1F);
    EXPECT_EQ(r.s.Row(46), std::string(80, '\xcd'));
    EXPECT_EQ(r.s.Attr(46, 1), 0x09);
    EXPECT_EQ(r.Status(), Status(1, 1, 56));
    EXPECT_EQ(r.s.Attr(47, 40), 0x0C);
    EXPECT_EQ(r.s.Text(48, 6, 70),
              "\x19 = Down  \x18 = Up  PgDn = Down 20  PgUp = Up 20  F1 = Print  ESC = Exit");
    EXPECT_EQ(r.s.Attr(48, 6), 0x0A);
    EXPECT_EQ(r.s.Text(17, 1, 8), "Line 17 ");  // the window is drawn over "Loading..."
  });
  // From top 1, 29 steps lead to 30, and 30 * 100 / 56 is 53.
  for (int i = 0; i < 29; ++i) Key(r.hm, pc::kScanDown);
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(53, 30, 56)); });
  Key(r.hm, pc::kScanPgDn);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.Status(), Status(100, 56, 56));
    EXPECT_EQ(r.s.Text(45, 1, 9), "Line 100 ");
  });
  Key(r.hm, pc::kScanDown);  // at LastTop: nothing
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(100, 56, 56)); });
  // 56 - 16 = 40, and 40 * 100 / 56 is 71; the page up after it stops at 1.
  for (int i = 0; i < 16; ++i) Key(r.hm, pc::kScanUp);
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(71, 40, 56)); });
  Key(r.hm, pc::kScanPgUp);
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(1, 1, 56)); });
  Key(r.hm, pc::kScanUp);  // at 1: nothing
  // Keys without a meaning in the reader must neither scroll nor close it, so the status stays as
  // it was.
  r.hm.backend.Type("x5");
  Key(r.hm, pc::kScanF5);
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(1, 1, 56)); });
  Esc(r.hm);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(18, 36, 11), "Literatures");
    EXPECT_EQ(r.s.Text(24, 10, 11), "HUNDRED.SDL");
  });
  // `out_of_input` says the run ended because the script had no more keys, not because the viewer
  // left by itself.
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(Reader, EnterAndF10CloseTooAndEveryCallStartsAtTheTop) {
  // 13 is Enter and 27 is Esc; 0 stands for F10, which has no character and must be pressed by its
  // scan code.
  for (int close : {13, 27, 0}) {
    Viewer r;
    r.dir.Write("TEXT.LIT", Text(100));
    r.Read();
    Key(r.hm, pc::kScanPgDn);
    if (close == 0)
      Key(r.hm, pc::kScanF10);
    else
      r.hm.backend.Type(std::string(1, static_cast<char>(close)));
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 36, 11), "Literatures") << close; });
    r.hm.backend.Type("1");
    r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(1, 1, 56)) << close; });
    test::RunProgram(artshow::ArtShowMain);
  }
}

// A text of at most 45 lines has 1 as its last top, so it reads 100% from the start and no key can
// scroll it.
TEST(Reader, ShortTextsNeverMoveAndShowNoStaleLines) {
  Viewer r;
  r.dir.Write("A.SDL", Text(100, "Long "));
  r.dir.Write("B.LIT", Text(3, "Short "));
  r.dir.Write("C.NFO", Text(45, "Exact "));
  r.dir.Write("D.NFO", "");
  r.Read(1);  // A.SDL: the SDL pattern comes first
  Esc(r.hm);
  r.hm.backend.Type("2");  // B.LIT
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(3, 1, 8), "Short 3 ");
    // The long text shown before had filled these rows; the window must blank what the three short
    // lines don't cover.
    for (int row = 4; row <= 45; ++row) EXPECT_EQ(r.s.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(r.Status(), Status(100, 1, 1));
  });
  Key(r.hm, pc::kScanDown);
  Key(r.hm, pc::kScanPgDn);
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 8), "Short 1 "); });
  // The first Esc closes the reader, the second the list; only then does Right move the menu bar
  // on to the NFO category.
  Esc(r.hm);
  Esc(r.hm);
  Right(r.hm);
  Enter(r.hm);
  r.hm.backend.Type("1");
  r.hm.backend.Then([&] {
    // Either of the two NFO files may be listed first, so the screen decides which one is checked
    // here.
    const bool exact = r.s.Text(1, 1, 6) == "Exact ";
    if (exact) {
      EXPECT_EQ(r.Status(), Status(100, 1, 1));
      EXPECT_EQ(r.s.Text(45, 1, 9), "Exact 45 ");
    } else {
      EXPECT_EQ(r.s.Row(1), std::string(80, ' '));  // the empty file
    }
  });
  Esc(r.hm);
  r.hm.backend.Type("2");
  // Holds for whichever file comes second: the empty one and the one of exactly 45 lines show the
  // same status.
  r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), Status(100, 1, 1)); });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(Reader, HeaderLinesAreDroppedWhereverTheyStand) {
  Viewer r;
  // Six lines go in and three stay. A line that begins with the mark is dropped, even with nothing
  // after it, while a mark further along is plain text.
  r.dir.Write("H.SDL", Header("Me", "first") + "\r\none\r\n" + Header("Me", "again") +
                           "\r\ntwo with \x1b[0;30mSHOW inside\r\n\x1b[0;30mSHOW\r\nthree\r\n");
  r.Read();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(1, 1, 4), "one ");
    EXPECT_EQ(r.s.Text(2, 1, 27), "two with \x1b[0;30mSHOW inside");  // ESC shows as its glyph
    EXPECT_EQ(r.s.Text(3, 1, 6), "three ");
    EXPECT_EQ(r.s.Row(4), std::string(80, ' '));
  });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(Reader, ControlBytesAndLongLinesStayInsideTheirRow) {
  Viewer r;
  std::string line = "\x07\x08\x09\x0b\x0c\x1c\x1d\x1e\x1f|";  // no LF: it ends a line
  // The first ten bytes and 70 of the w's fill the 80 columns. The other 30 and END are cut off,
  // not wrapped, so "next" stands on row 2.
  r.dir.Write("C.SDL", line + std::string(100, 'w') + "END\r\nnext\r\n");
  r.Read();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.s.Text(1, 1, 10), line);
    EXPECT_EQ(r.s.Text(1, 11, 70), std::string(70, 'w'));
    EXPECT_EQ(r.s.Text(2, 1, 5), "next ");
  });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  // The bell byte, 0x07, is drawn as a character and must not sound.
  EXPECT_TRUE(r.hm.backend.tones().empty());
}

// An info file whose line ends change part-way, from CR LF to LF alone: every line on a row of
// its own, no line feed shown as a glyph.
TEST(Reader, ATextWhoseLineEndsChangePartWay) {
  // Read whole, and streamed from its file as --all-files reads texts.
  for (const bool all_files : {false, true}) {
    SCOPED_TRACE(all_files ? "streamed" : "whole");
    // A global option, set before the viewer runs and put back to its defaults after the loop so
    // that later tests don't inherit it.
    artshow::Options.AllFiles = all_files;
    Viewer r;
    std::string nfo = Text(31, "dos ");
    // 31 + 63 = 94 lines, so the last top is 94 - 44 = 50 and the first status is 1 * 100 / 50 =
    // 2%. Row 45 holds the 14th of the LF lines, as 31 + 14 = 45.
    for (int i = 1; i <= 63; ++i) nfo += "unix " + std::to_string(i) + "\n";
    r.dir.Write("MIXED.NFO", nfo);
    Right(r.hm, 5);
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.Text(31, 1, 7), "dos 31 ");
      EXPECT_EQ(r.s.Text(32, 1, 7), "unix 1 ");
      EXPECT_EQ(r.s.Text(45, 1, 8), "unix 14 ");
      EXPECT_EQ(r.Status(), Status(2, 1, 50));  // 94 lines
    });
    Key(r.hm, pc::kScanPgDn);
    Key(r.hm, pc::kScanPgDn);
    Key(r.hm, pc::kScanPgDn);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.Status(), Status(100, 50, 50));
      EXPECT_EQ(r.s.Text(45, 1, 8), "unix 63 ");
      for (int row = 1; row <= 45; ++row) EXPECT_EQ(r.s.Row(row).find('\x0a'), std::string::npos);
    });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  }
  artshow::Options = {};
}

// 32767 bytes is the largest text accepted; one byte more brings the notice instead of the reader.
TEST(Reader, SizeLimitOf32767Bytes) {
  for (std::size_t size : {32767u, 32768u}) {
    Viewer r;
    std::string body = Text(10);
    // Pads the ten lines with one long line of z's to exactly the wanted size.
    body.resize(size, 'z');
    r.dir.Write("S.SDL", body);
    r.Read();
    r.hm.backend.Then([&] {
      if (size == 32767) {
        EXPECT_EQ(r.s.Text(1, 1, 7), "Line 1 ");
        return;
      }
      EXPECT_EQ(r.s.Text(16, 24, 35), "File is too big to fit into memory!");
      EXPECT_EQ(r.s.Attr(16, 24), 0x0C);
      EXPECT_EQ(r.s.Text(18, 27, 28), "Press any key to continue...");
      EXPECT_EQ(r.s.Attr(18, 27), 0x0F);
      EXPECT_EQ(r.s.Text(17, 36, 10), std::string(10, ' '));
    });
    // Answers the notice and returns to the list. In the reader, where the accepted size is still
    // open, the key does nothing, so the next check looks only at the refused size.
    r.hm.backend.Type("k");
    r.hm.backend.Then([&] {
      if (size == 32768) {
        EXPECT_EQ(r.s.Text(18, 36, 11), "Literatures");
      }
    });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  }
}

// A link to a special file says it is empty and hands over endless bytes: what it hands over
// counts, and past 32767 bytes it is refused as too big.
TEST(Reader, FileLongerThanItsSizeSaysIsRefused) {
  if (!std::filesystem::exists("/proc/self/pagemap")) return;  // nothing of the kind here
  Viewer r;
  ASSERT_EQ(symlink("/proc/self/pagemap", (r.dir.path() + "/ENDLESS.SDL").c_str()), 0);
  r.Read();
  r.hm.backend.Then(
      [&] { EXPECT_EQ(r.s.Text(16, 24, 35), "File is too big to fit into memory!"); });
  r.hm.backend.Type("k");
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(18, 36, 11), "Literatures"); });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

// The last top comes from the 1000 lines kept, 1000 - 44 = 956, not from the 1500 in the file; 1 *
// 100 / 956 rounds down to 0%.
TEST(Reader, MoreThanAThousandLinesKeepsTheFirstThousand) {
  Viewer r;
  std::string t;
  for (int i = 1; i <= 1500; ++i) t += std::to_string(i) + "\r\n";
  r.dir.Write("MANY.SDL", t);
  r.Read();
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.Status(), Status(0, 1, 956));
    EXPECT_NE(r.s.Row(49).find("1000"), std::string::npos);
  });
  for (int i = 0; i < 30; ++i) Key(r.hm, pc::kScanPgDn);
  r.hm.backend.Then([&] {
    EXPECT_EQ(r.Status(), Status(100, 956, 956));
    EXPECT_EQ(r.s.Text(45, 1, 5), "1000 ");
  });
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
}

TEST(Reader, PrintsTheWholeTextOnLpt1) {
  Viewer r;
  const std::string long_line(100, 'L');
  // The last line has no line end in the file but gets one in print, and the header line is left
  // out as it is on the screen.
  r.dir.Write("P.SDL", Header("Me", "dropped") + "\r\nfirst\r\n" + long_line + "\r\nlast");
  r.Read();
  Key(r.hm, pc::kScanF1);
  // Printing leaves the reader open at the same place, so the second F1 prints the whole text
  // again.
  r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(1, 1, 6), "first "); });
  Key(r.hm, pc::kScanF1);
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  // The whole line goes out; the 80-column printer starts a new line after column 80 itself.
  const std::string job = "first\r\n" + long_line.substr(0, 80) + "\r\n" + long_line.substr(80) +
                          "\r\nlast\r\n\x0c\r\n";
  // Two prints are two jobs, each ending with its form feed and line end.
  EXPECT_EQ(r.hm.machine.dos().printer().jobs(), (std::vector<std::string>{job, job}));
}

// The notice says whether any of the text went out: a print file in a missing folder takes
// nothing, a FIFO whose reader stops reading has taken what its pipe holds.
TEST(Reader, APrinterThatFailsGetsANoticeAndTheReaderGoesOn) {
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "FIFO" : "missing folder");
    Viewer r;
    pc::Printer& printer = r.hm.machine.dos().printer();
    // Keeps the wait for a printer that takes no more data short.
    printer.set_queue_timeout_ms(300);
    int reader = -1;
    if (fifo) {
      const std::string path = r.dir.path() + "/lpt1";
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      // Opened without blocking because nothing writes yet. The test never reads from it, so the
      // pipe fills up and stays full.
      reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
      // A pipe this small can't hold the 900 lines, 8892 bytes, so printing must stop part-way.
      fcntl(reader, F_SETPIPE_SZ, 4096);
      printer.SendToFile(path);
    } else {
      printer.SendToFile(r.dir.path() + "/no/such/folder/lpt1.txt");
    }
    r.dir.Write("P.SDL", Text(fifo ? 900 : 50));
    r.Read();
    Key(r.hm, pc::kScanF1);
    r.hm.backend.Pause(2000);  // past the printer's waits, which move the clock
    r.hm.backend.Then([&] {
      const std::string notice = fifo ? "Printer stopped: only part of the text printed"
                                      : "Printer not ready: nothing printed";
      EXPECT_NE(r.s.Row(49).find(notice), std::string::npos) << r.s.Dump(45, 50);
      EXPECT_EQ(r.s.Text(1, 1, 7), "Line 1 ");
    });
    Key(r.hm, pc::kScanDown);
    // The key still scrolls after the failure: 900 lines give the last top 856 and 2 * 100 / 856 =
    // 0%, 50 lines give 6 and 33%.
    r.hm.backend.Then([&] { EXPECT_EQ(r.Status(), fifo ? Status(0, 2, 856) : Status(33, 2, 6)); });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
    // Closed only after the run: with no reader left, writing to the pipe would fail in another
    // way than by being full.
    if (reader >= 0) close(reader);
  }
}

TEST(Reader, RealTextsFromTheCorpus) {
  SD_REQUIRE_CORPUS();
  struct Case {
    const char* file;
    bool refused;
  };
  for (const Case& c : {Case{"text/cp437-cr.txt", false}, Case{"text/UP-17PCE.NFO", false},
                        Case{"text/RIPSCRIP.TXT", true}, Case{"text/CITY.NFO", false}}) {
    if (!std::filesystem::exists(test::CorpusPath(c.file))) continue;
    Viewer r;
    // One name for every text puts it in the list that Read opens, whatever its own extension is.
    r.dir.CopyFromCorpus(c.file, "T.SDL");
    r.Read();
    r.hm.backend.Then([&] {
      const bool refused = r.s.Text(16, 24, 11) == "File is too";
      EXPECT_EQ(refused, c.refused) << c.file;
    });
    // Enter answers the notice as well as it closes the reader, so both outcomes end in the list.
    r.hm.backend.Type("\r");
    r.hm.backend.Then([&] { EXPECT_EQ(r.s.Text(24, 10, 5), "T.SDL") << c.file; });
    EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input) << c.file;
  }
}

}  // namespace
