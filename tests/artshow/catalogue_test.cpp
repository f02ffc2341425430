// Start-up: the directory scan into the six categories and the header line of each file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

using namespace std::string_literals;

#include "support/child.h"
#include "viewer_support.h"

namespace {

using artshow::Catalogue;
using viewer_test::Header;

// Slots are numbered from 1, so the loop runs up to and including FileCount; slot 0 is never read.
// The result reflects the last StartUp, since Catalogue is global.
std::vector<std::string> Names(int category) {
  std::vector<std::string> out;
  for (int i = 1; i <= Catalogue.FileCount[category]; ++i)
    out.push_back(Catalogue.FileNames[category][i]);
  return out;
}

TEST(Catalogue, EmptyFolderGivesSixEmptyCategories) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  artshow::StartUp();
  for (int c = 1; c <= artshow::kCategoryCount; ++c) {
    EXPECT_EQ(Catalogue.FileCount[c], 0);
    // Slot 1 can be read even when the count is 0: an empty name marks the end of each list.
    EXPECT_EQ(Catalogue.FileNames[c][1], "");
  }
}

// Each category takes its files pattern by pattern, whatever their alphabetical order: B.SDA comes
// before A.ANS because *.SDA is scanned first. J.TXT matches no pattern here, and ANS has no
// extension at all, so neither is listed.
TEST(Catalogue, FirstPatternBeforeSecondAndExtensionsWithoutCase) {
  test::TempDir dir;
  dir.Write("a.ans", "x");
  dir.Write("B.SDA", "x");
  dir.Write("C.Lgo", "x");
  dir.Write("D.sdf", "x");
  dir.Write("E.LIT", "x");
  dir.Write("F.SDL", "x");
  dir.Write("G.GIF", "x");
  dir.Write("H.RIP", "x");
  dir.Write("I.NFO", "x");
  dir.Write("J.TXT", "x");
  dir.Write("ANS", "x");
  test::HeadlessMachine hm;
  artshow::StartUp();
  // The host's a.ans is expected as A.ANS: names are stored in capitals.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"B.SDA", "A.ANS"}));
  EXPECT_EQ(Names(2), (std::vector<std::string>{"D.SDF", "C.LGO"}));
  EXPECT_EQ(Names(3), (std::vector<std::string>{"G.GIF"}));
  EXPECT_EQ(Names(4), (std::vector<std::string>{"H.RIP"}));
  EXPECT_EQ(Names(5), (std::vector<std::string>{"F.SDL", "E.LIT"}));
  EXPECT_EQ(Names(6), (std::vector<std::string>{"I.NFO"}));
  EXPECT_EQ(Catalogue.FileNames[1][3], "");  // the end mark
}

TEST(Catalogue, OnlyOrdinaryVisibleFilesOfThisFolder) {
  test::TempDir dir;
  dir.Write("REAL.ANS", "x");
  dir.Write(".HIDDEN.ANS", "x");
  // A folder whose name fits the pattern must still be passed over. SUB below has to exist before
  // INNER.ANS can be written into it.
  std::filesystem::create_directory(dir.path() + "/X.ANS");
  std::filesystem::create_directory(dir.path() + "/SUB");
  dir.Write("SUB/INNER.ANS", "x");
  ASSERT_EQ(mkfifo((dir.path() + "/PIPE.ANS").c_str(), 0644), 0);
  // The link leads to a device, not an ordinary file, and reading it would never reach an end. A
  // link to an ordinary file is listed, as the bounded-read test further down shows.
  ASSERT_EQ(symlink("/dev/zero", (dir.path() + "/ZERO.ANS").c_str()), 0);
  test::HeadlessMachine hm;
  artshow::StartUp();  // a FIFO opened for its header would hang here
  EXPECT_EQ(Names(1), (std::vector<std::string>{"REAL.ANS"}));
}

TEST(Catalogue, LongAndOddHostNamesGetShortFormsThatOpen) {
  test::TempDir dir;
  dir.Write("a long name.ans", Header("Long", "opens by its short form") + "\r\n");
  dir.Write("\x1b[2J\x07.ans", Header("Ctl", "control bytes in the name") + "\r\n");
  test::HeadlessMachine hm;
  artshow::StartUp();
  ASSERT_EQ(Catalogue.FileCount[1], 2);
  for (int i = 1; i <= 2; ++i) {
    const std::string& name = Catalogue.FileNames[1][i];
    // Eight characters, a dot and three for the extension make the 12 at most.
    EXPECT_LE(name.size(), 12u);
    // Only printable ASCII without spaces or small letters may remain, so the ESC and BEL of the
    // second name must be gone.
    for (char ch : name) EXPECT_TRUE(ch > ' ' && ch < 127 && !(ch >= 'a' && ch <= 'z')) << name;
  }
  // The folder's order is not fixed, so the two artists are compared as a set. ArtistTable takes
  // the file first and the category second, the reverse of FileNames.
  std::set<std::string> artists = {Catalogue.ArtistTable[1][1], Catalogue.ArtistTable[2][1]};
  // The artist field is 18 characters wide and keeps its padding: 4 letters and 14 spaces here, 3
  // and 15 below.
  EXPECT_TRUE(artists.count(std::string("Long") + std::string(14, ' ')));
  EXPECT_TRUE(artists.count(std::string("Ctl") + std::string(15, ' ')));
}

TEST(Catalogue, SurplusFilesAreLeftOutAndTheTablesHoldTheirSize) {
  test::TempDir dir;
  // More files than either category can hold: 60 against 49 slots, and 160 against 149 for the
  // first pattern of category 1. The five *.ANS files come after those and find no slot.
  for (int i = 0; i < 60; ++i) dir.Write("N" + std::to_string(i) + ".NFO", "x");
  for (int i = 0; i < 160; ++i) dir.Write("A" + std::to_string(i) + ".SDA", "x");
  for (int i = 0; i < 5; ++i) dir.Write("Z" + std::to_string(i) + ".ANS", "x");
  test::HeadlessMachine hm;
  artshow::StartUp();
  EXPECT_EQ(Catalogue.FileCount[6], 49);
  // 51 entries are the unused slot 0, the 49 names and the end mark in slot 50, which must survive
  // a full list.
  EXPECT_EQ(Catalogue.FileNames[6].size(), 51u);
  EXPECT_EQ(Catalogue.FileNames[6][50], "");
  EXPECT_EQ(Catalogue.FileCount[1], 149);  // full with the first pattern: no *.ANS at all
  for (const std::string& n : Names(1)) EXPECT_EQ(n.substr(n.size() - 4), ".SDA");
  EXPECT_EQ(Catalogue.FileNames[1][150], "");
}

TEST(Catalogue, HeaderLines) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string artist, description;
  };
  const std::string mark(artshow::kHeaderMark);
  // After the 11-character mark come 18 characters of artist, then the description. In the LF case
  // only CR would end the line, so the LF counts as a character: "Lf", the LF and "next line here
  // " make 18, and "with more" falls to the description. The NUL case needs the s suffix, without
  // which the literal would stop at its NUL.
  const std::vector<Case> cases = {
      {"full header", Header("Artist", "A description") + "\r\nart",
       "Artist" + std::string(12, ' '), "A description"},
      {"only the 11 characters", mark + "\r\n", "", ""},
      {"five more characters", mark + "Pixel", "Pixel", ""},
      {"forty-character description", Header("X", std::string(40, 'd')), "X" + std::string(17, ' '),
       std::string(40, 'd')},
      {"no escape character", "[0;30mSHOWArtist            Desc\r\n", "", ""},
      {"marker in lower case", "\x1b[0;30mshowArtist            Desc\r\n", "", ""},
      {"header on the second line", "plain\r\n" + Header("Late", "no"), "", ""},
      {"NULs dropped by the line rule", "\x1b[0;30m\0SHOWNul"s, "Nul", ""},
      {"empty file", "", "", ""},
      {"Ctrl-Z first", "\x1a" + Header("Z", "z"), "", ""},
      {"LF-only line end keeps reading", mark + "Lf\nnext line here with more",
       "Lf\nnext line here ", "with more"},
  };
  // The catalogue is shared by all the cases, so those that expect empty fields also show that
  // StartUp clears what the case before left there.
  for (const Case& c : cases) {
    test::TempDir dir;
    dir.Write("F.NFO", c.bytes);
    test::HeadlessMachine hm;
    artshow::StartUp();
    ASSERT_EQ(Catalogue.FileCount[6], 1) << c.what;
    EXPECT_EQ(Catalogue.ArtistTable[1][6], c.artist) << c.what;
    EXPECT_EQ(Catalogue.DescriptionTable[1][6], c.description) << c.what;
  }
}

TEST(Catalogue, UnreadableFileIsListedWithoutHeader) {
  test::TempDir dir;
  dir.Write("LOCKED.ANS", Header("Hidden", "cannot be read"));
  chmod((dir.path() + "/LOCKED.ANS").c_str(), 0);
  // Root reads every file whatever its mode: the scan runs in a child as an ordinary user.
  chmod(dir.path().c_str(), 0755);
  // The child reports by exit code: 0 when the file is listed with an empty artist, 1 when it is
  // not, 2 when it could not give up root. _Exit leaves at once, without running destructors in
  // the child.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(2);
        test::HeadlessMachine hm;
        artshow::StartUp();
        std::_Exit(Catalogue.FileCount[1] == 1 && Catalogue.ArtistTable[1][1].empty() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A folder that may not be listed gives empty lists, and the main screen says why, on the row of
// the menu's notices; a folder that may be read shows no notice.
TEST(Catalogue, AFolderThatCannotBeReadIsSaidToBeSo) {
  // 23 characters with the trailing space, the same width as the VGA notice and as the stretch of
  // screen read below.
  const std::string notice = "Cannot read the folder ";
  // 0311 leaves the folder searchable but takes away the right to list it.
  for (mode_t mode : {0755, 0311}) {
    test::TempDir dir;
    dir.Write("A.ANS", "art\r\n");
    chmod(dir.path().c_str(), mode);
    // Root lists every folder whatever its mode: the program runs in a child as nobody.
    const std::string report = test::InChild([&]() -> std::string {
      // A failure to change user is returned as the report, so it shows up as the test's message.
      if (geteuid() == 0)
        if (std::string why = test::BecomeNobody(); !why.empty()) return why;
      test::HeadlessMachine hm;
      std::string seen;
      // The looks are queued with the keys and run in turn while the program plays, so all of them
      // must be queued before RunProgram.
      auto look = [&] { seen += "[" + hm.screen.Text(8, 30, 23) + "]"; };
      hm.backend.Then(look);
      viewer_test::Right(hm, 2);  // VGA keeps its own notice
      hm.backend.Then(look);
      viewer_test::Right(hm, 2);  // LIT
      hm.backend.Then(look);
      test::RunProgram(artshow::ArtShowMain);
      const std::string files = std::to_string(Catalogue.FileCount[1]);
      // Three looks, at ANSis, VGA and LIT, then the number of files in category 1: 0 when the
      // folder could not be listed, 1 for A.ANS.
      const std::string want = mode == 0311
                                   ? "[" + notice + "][VGA support coming soon][" + notice + "]0"
                                   : "[" + std::string(23, ' ') + "][VGA support coming soon][" +
                                         std::string(23, ' ') + "]1";
      return seen + files == want ? "" : seen + files;
    });
    // The folder can be listed again before the TempDir goes out of scope.
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(report, "") << std::oct << mode;
  }
}

TEST(Catalogue, HeaderReadStopsAtTheFirstLine) {
  test::TempDir dir;
  dir.Write("BIG.ANS", Header("Big", "short") + "\r\n" + std::string(1 << 20, 'x'));
  dir.Write("NOHEAD.ANS", std::string(1 << 20, 'y'));  // no CR at all
  dir.Write("HEADNOCR.ANS", Header("Long", "") + std::string(1 << 20, 'z'));
  test::HeadlessMachine hm;
  artshow::StartUp();
  // The count covers all three files, each about 1 MB long, so each may cost 1 KB on average.
  EXPECT_LE(Catalogue.bytes_read, 3u * 1024);
  // The sum does not depend on the order of the files: 5 for "short", nothing for NOHEAD.ANS, and
  // 255 for the description of HEADNOCR.ANS, which has no CR to end it and is cut there.
  EXPECT_EQ(Catalogue.DescriptionTable[1][1].size() + Catalogue.DescriptionTable[2][1].size() +
                Catalogue.DescriptionTable[3][1].size(),
            5u + 255u);
}

// Whatever a file holds, its header read takes a bounded number of bytes from it.
TEST(Catalogue, HeaderReadsAreBoundedWhateverTheFileHolds) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> make;  // false: could not be made
    std::string artist;
    bool where_available = false;  // the machine may not have what it needs
  };
  const std::string mark(artshow::kHeaderMark);
  // Writes the head, skips over the hole and writes the tail. The tail must not be empty, since
  // seeking alone does not lengthen the file.
  auto write = [](const std::string& path, const std::string& head, std::uint64_t hole,
                  const std::string& tail) {
    std::ofstream out(path, std::ios::binary);
    out << head;
    // A hole reads as NULs and costs no disk.
    if (hole > 0) out.seekp(static_cast<std::streamoff>(head.size() + hole));
    out << tail;
    return static_cast<bool>(out);
  };
  // NULs are dropped from a line but still count as bytes read. The 8 MB of them therefore use up
  // the allowance before "Late" or "Artist" is reached, and those artists stay empty, while "Big"
  // stands ahead of its hole and is kept, unpadded.
  const std::vector<Case> cases = {
      {"leading NULs", [&](auto& p) { return write(p, "", 8u << 20, Header("Late", "x")); }, ""},
      {"NULs after a first line",
       [&](auto& p) { return write(p, Header("First", "y") + "\r\n", 8u << 20, "z"); },
       "First" + std::string(13, ' ')},
      {"NULs inside the header", [&](auto& p) { return write(p, mark, 8u << 20, "Artist"); }, ""},
      {"sparse file of 20 GB", [&](auto& p) { return write(p, mark + "Big", 20ull << 30, "\r\n"); },
       "Big"},
      {"link to a large special file",
       [](auto& p) {
         return std::filesystem::exists("/proc/self/pagemap") &&
                symlink("/proc/self/pagemap", p.c_str()) == 0;
       },
       "", true},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    if (!c.make(dir.path() + "/ART.ANS")) {
      // Only a case marked where_available may be skipped; a fixture that fails otherwise fails
      // the test.
      EXPECT_TRUE(c.where_available) << c.what << ": fixture not made";
      continue;
    }
    test::HeadlessMachine hm;
    artshow::StartUp();
    ASSERT_EQ(Catalogue.FileCount[1], 1) << c.what;
    // The folder holds this one file, so the total is what its own header read took.
    EXPECT_LE(Catalogue.bytes_read, artshow::kHeaderReadBytes) << c.what;
    EXPECT_EQ(Catalogue.ArtistTable[1][1], c.artist) << c.what;
  }
}

}  // namespace
