// Packs as people download them: pieces described by SAUCE records, iCE colours, Unix line
// ends, and the same pack still zipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "artshow/sauce.h"
#include "pc/dos_names.h"
#include "pc/zip_drive.h"
#include "support/zip_writer.h"
#include "viewer_support.h"

namespace {

using namespace viewer_test;

// A corpus piece's record, with the end-of-file mark before it.
std::string CorpusRecord(const std::string& corpus_path) {
  const std::string bytes = test::ReadFile(test::CorpusPath(corpus_path));
  return bytes.substr(bytes.size() - artshow::kSauceRecordBytes - 1);
}

struct Row {
  std::string name, artist, description;
};

// The pack: corpus pieces with and without records, and files of the group's own making.
void MakePack(const test::TempDir& dir) {
  for (const char* name : {"ansi/shd-dwld.ans", "ansi/callers3.ans", "ansi/jah-menu.ans",
                           "ansi/chat.ans", "ansi/DRM-TUTO.ANS", "text/UP-17PCE.NFO"})
    dir.CopyFromCorpus(name);
  dir.CopyFromCorpus("text/sauce.txt", "SAUCE.NFO");
  Fields own;
  own.title = "The record's title";
  dir.Write("OWN.ANS", Header("Pixel Queen", "Own words") + "\r\nart\r\n\x1a" + Record(own));
  Fields group_only;
  group_only.author = "";
  group_only.group = "Zenith";
  dir.Write("GROUP.ANS", "art\r\n\x1a" + Record(group_only));
  Fields long_texts;
  long_texts.title = "A title of thirty-five characters!!";
  long_texts.author = "Bell\x07 and \x1b[2J Escape";
  dir.Write("LONG.ANS", "art\r\n\x1a" + Record(long_texts));
}

const Row kAnsiRows[] = {
    {"SHD-DWLD.ANS", "Shadow", "Dead World"},
    {"CALLERS3.ANS", "Skin & AmbLiN", "last callers"},
    {"JAH-MENU.ANS", "jah", "menu"},
    {"CHAT.ANS", "", ""},
    {"DRM-TUTO.ANS", "Dr. Dream", "ANSI Tutorial (rus :( )"},
    {"OWN.ANS", "Pixel Queen", "Own words"},
    {"GROUP.ANS", "Zenith", "Dead World"},
    {"LONG.ANS", "Bell\x07 and \x1b[2J Esc", "A title of thirty-five characte"},
};
const Row kInfoRows[] = {
    {"UP-17PCE.NFO", "", ""},
    {"SAUCE.NFO", "Sauce author", "Sauce title"},
};

// The list's rows in any order the folder gives: each file's row, as the list shows it.
void ExpectRows(const pc::Screen& s, const Row* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Row& want = rows[i];
    int found = 0;
    for (int row = 24; row <= 33; ++row) {
      if (s.Text(row, 10, 12) != Padded(want.name, 12)) continue;
      ++found;
      EXPECT_EQ(s.Text(row, 23, 18), Padded(want.artist.substr(0, 18), 18)) << want.name;
      EXPECT_EQ(s.Text(row, 42, 30), Padded(want.description.substr(0, 30), 30)) << want.name;
    }
    EXPECT_EQ(found, 1) << want.name;
  }
}

int RowOf(const pc::Screen& s, const std::string& name) {
  for (int row = 24; row <= 33; ++row)
    if (s.Text(row, 10, 12) == Padded(name, 12)) return row;
  return 0;
}

// Types the digit of the file shown as `name`: the folder's order is the host's.
void Choose(test::HeadlessMachine& hm, const std::string& name) {
  hm.backend.Then([&hm, name] {
    const int row = RowOf(hm.screen, name);
    ASSERT_NE(row, 0) << name;
    hm.backend.TypeAhead(std::string(1, static_cast<char>('0' + (row - 23) % 10)));
  });
}

// Both lists, a piece whose record has no end-of-file mark before it, and the LF-only info
// file in the reader; a snapshot at each stop.
std::vector<std::string> Tour(test::HeadlessMachine& hm) {
  std::vector<std::string> shots;
  auto shoot = [&] { hm.backend.Then([&] { shots.push_back(Snapshot(hm.screen)); }); };
  Enter(hm);
  hm.backend.Then([&] { ExpectRows(hm.screen, kAnsiRows, std::size(kAnsiRows)); });
  shoot();
  Choose(hm, "JAH-MENU.ANS");
  hm.backend.Pause(5000);
  hm.backend.Then([&] {
    for (int row = 1; row <= hm.screen.rows(); ++row)
      EXPECT_EQ(hm.screen.Row(row).find("SAUCE"), std::string::npos) << "row " << row;
  });
  shoot();
  hm.backend.Type("x");
  Esc(hm);
  Right(hm, 5);
  Enter(hm);
  hm.backend.Then([&] { ExpectRows(hm.screen, kInfoRows, std::size(kInfoRows)); });
  shoot();
  Choose(hm, "UP-17PCE.NFO");
  hm.backend.Then([&] {
    // 952 lines, each on its own row: no line feed shown as a glyph.
    EXPECT_NE(hm.screen.Row(47).find("Line 1/908"), std::string::npos) << hm.screen.Row(47);
    EXPECT_EQ(hm.screen.Text(1, 1, 80), std::string(80, ' '));
    EXPECT_EQ(hm.screen.Text(2, 1, 37), std::string(33, ' ') + ".___");
    for (int row = 1; row <= 45; ++row)
      EXPECT_EQ(hm.screen.Row(row).find('\n'), std::string::npos) << "row " << row;
  });
  shoot();
  Esc(hm);
  Esc(hm);
  Right(hm);
  Enter(hm);
  test::RunProgram(artshow::ArtShowMain);
  return shots;
}

TEST(Packs, RecordsFillTheListAndTheZippedPackShowsTheSame) {
  SD_REQUIRE_CORPUS();
  std::vector<std::string> unzipped;
  std::vector<test::ZipEntry> entries;
  {
    test::TempDir dir;
    MakePack(dir);
    // Zipped in name order, as the folder lists them.
    std::map<std::string, std::string> names;  // by the DOS form
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      names.emplace(pc::UpperCase(e.path().filename().string()), e.path().filename().string());
    for (const auto& [upper, name] : names)
      entries.emplace_back(name, test::ReadFile(dir.path() + "/" + name), entries.size() % 2 == 0);
    test::HeadlessMachine hm;
    unzipped = Tour(hm);
  }
  test::TempDir dir;
  test::HeadlessMachine hm;
  ASSERT_NE(test::MountZip(dir, hm, test::MakeZip(entries)), nullptr);
  const std::vector<std::string> zipped = Tour(hm);
  ASSERT_EQ(zipped.size(), 4u);
  ASSERT_EQ(zipped.size(), unzipped.size());
  for (std::size_t i = 0; i < zipped.size(); ++i) EXPECT_EQ(zipped[i], unzipped[i]) << "stop " << i;
}

// Blinking off during the piece and on again after it, by what the record asks; its letter
// spacing and aspect as hints to a window, for the piece only too.
TEST(Packs, IceColoursTurnBlinkingOffForThePieceOnly) {
  SD_REQUIRE_CORPUS();
  struct Case {
    const char* what;
    std::string bytes;
    bool blinking;
    pc::DisplayHints hints{};
  };
  const pc::DisplayHints eight_square{8, pc::DisplayHints::Aspect::kSquare};
  const std::string blink = test::ReadFile(test::CorpusPath("ansi/BLINK.ANS"));
  const Case cases[] = {
      {"a blink test without a record", blink, true},
      {"the same with the iCE record of a corpus piece", blink + CorpusRecord("ansi/ONELINER.ANS"),
       false, eight_square},
      {"a corpus piece in iCE colours", test::ReadFile(test::CorpusPath("ansi/ONELINER.ANS")),
       false, eight_square},
      {"a corpus piece that blinks", test::ReadFile(test::CorpusPath("ansi/ave-cl14.ans")), true},
  };
  for (const Case& c : cases) {
    ViewerRig r;
    r.dir.Write("PIECE.ANS", c.bytes);
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Pause(30000);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.hm.machine.video().blink_enabled(), c.blinking) << c.what;
      EXPECT_TRUE(r.hm.machine.display_hints() == c.hints) << c.what;
      if (c.bytes.compare(0, blink.size(), blink) == 0) {
        // Black on light grey with the blink bit: a bright white background under iCE.
        int row = 1;
        while (row < r.s.rows() && r.s.Row(row).find("Blink") == std::string::npos) ++row;
        const int col = static_cast<int>(r.s.Row(row).find("Blink")) + 1;
        EXPECT_EQ(r.s.Attr(row, col), 0xF0) << c.what;
      }
    });
    r.hm.backend.Type("x");
    r.hm.backend.Then([&] {
      EXPECT_TRUE(r.hm.machine.video().blink_enabled()) << c.what;
      EXPECT_TRUE(r.hm.machine.display_hints() == pc::DisplayHints{}) << c.what;
    });
    Esc(r.hm);
    ExitViewer(r.hm);
    test::RunProgram(artshow::ArtShowMain);
  }
}

// What belongs to the record is never shown in the reader, with or without the end-of-file
// mark in front of it.
TEST(Packs, TheReaderShowsNothingOfTheRecord) {
  Fields with_comments;
  with_comments.comments = 1;
  const std::string comment = "COMNT" + Padded("a comment", 64);
  const std::pair<const char*, std::string> cases[] = {
      {"after the mark", "one\r\ntwo\r\n\x1a" + Record({})},
      {"without the mark", "one\r\ntwo\r\n" + Record({})},
      {"with comments, without the mark", "one\r\ntwo\r\n" + comment + Record(with_comments)},
      {"Unix line ends, without the mark", "one\ntwo\n" + comment + Record(with_comments)},
  };
  for (const auto& [what, bytes] : cases) {
    ViewerRig r;
    r.dir.Write("TEXT.NFO", bytes);
    Right(r.hm, 5);
    Enter(r.hm);
    r.hm.backend.Type("1");
    r.hm.backend.Then([&, what = what] {
      EXPECT_EQ(r.s.Text(1, 1, 4), "one ") << what;
      EXPECT_EQ(r.s.Text(2, 1, 4), "two ") << what;
      EXPECT_EQ(r.s.Text(3, 1, 80), std::string(80, ' ')) << what;
    });
    Esc(r.hm);
    Esc(r.hm);
    Right(r.hm);
    Enter(r.hm);
    test::RunProgram(artshow::ArtShowMain);
  }
}

}  // namespace
