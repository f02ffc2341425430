// A pack viewed inside its ZIP archive looks and behaves as the same pack unzipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "pc/zip_drive.h"
#include "support/zip_writer.h"
#include "viewer_support.h"

namespace {

using namespace viewer_test;

const std::pair<const char*, std::string> kPack[] = {
    {"ONE.ANS", Header("Pixel Queen", "First piece") + "\r\n\x1b[1;33mHELLO\r\n\x1b[0mbye\r\n"},
    {"TWO.SDA", Header("Ansi Lord", "Second piece") + "\r\n" + std::string(300, '\xdb') + "\r\n"},
    {"a long name.lgo", Header("Logo Man", "A logo") + "\r\nLOGO\r\n"},
    {"STORY.LIT", "Once upon a time\r\nthere was a pack\r\n\x1a"},
    {"GROUP.NFO", Header("Info Guy", "About us") + "\r\nline one\r\nline two\r\n"},
    {"PIC.GIF", "GIF89a"},
};

// Every category's list, a piece played, a text read, and the way out; a snapshot at each stop.
std::vector<std::string> Tour(test::HeadlessMachine& hm) {
  std::vector<std::string> shots;
  auto shoot = [&] { hm.backend.Then([&] { shots.push_back(Snapshot(hm.screen)); }); };
  shoot();
  for (int c = 0; c < 6; ++c) {
    if (c > 0) Right(hm);
    Enter(hm);
    shoot();
    Esc(hm);
  }
  for (int c = 0; c < 5; ++c) hm.backend.Press(pc::kScanLeft);
  Enter(hm);
  hm.backend.Type("1");
  hm.backend.Pause(5000);
  shoot();  // the piece played, waiting for a key
  hm.backend.Type("x");
  shoot();
  Esc(hm);
  Right(hm, 4);
  Enter(hm);
  hm.backend.Type("1");
  shoot();  // the reader
  Esc(hm);
  shoot();
  Esc(hm);
  Right(hm, 2);
  Enter(hm);
  test::RunProgram(artshow::ArtShowMain);
  return shots;
}

TEST(ZipPack, ShowsTheSameListsAndScreensAsThePackUnzipped) {
  std::vector<std::string> unzipped;
  std::vector<test::ZipEntry> entries;
  {
    test::TempDir dir;
    for (const auto& [name, bytes] : kPack) dir.Write(name, bytes);
    // The archive holds the files in the order the folder lists them.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      entries.emplace_back(name, test::ReadFile(e.path().string()), entries.size() % 2 == 0);
    }
    test::HeadlessMachine hm;
    unzipped = Tour(hm);
  }
  entries.emplace_back("sub/EXTRA.ANS", "in a folder: not listed");
  // The same pack zipped with its folder, as archives are made today.
  std::vector<test::ZipEntry> in_folder{{"PACK/", ""}, {"__MACOSX/PACK/._EXTRA.ANS", "fork"}};
  for (const auto& e : entries) in_folder.emplace_back("PACK/" + e.name, e.data, e.deflate);
  for (const auto* archive : {&entries, &in_folder}) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    ASSERT_NE(test::MountZip(dir, hm, test::MakeZip(*archive)), nullptr);
    const std::vector<std::string> zipped = Tour(hm);
    ASSERT_EQ(zipped.size(), unzipped.size());
    for (std::size_t i = 0; i < zipped.size(); ++i)
      EXPECT_EQ(zipped[i], unzipped[i]) << "stop " << i << " in " << archive->front().name;
  }
  EXPECT_NE(unzipped[1], unzipped[0]);  // the tour did go somewhere
}

// A damaged entry is listed, and choosing it beeps as a file gone since the scan does.
TEST(ZipPack, ADamagedEntryBeeps) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ASSERT_NE(test::MountZip(dir, hm,
                           test::MakeZip({test::ZipEntry("BAD.ANS", "damaged").Crc(1),
                                          test::ZipEntry("GOOD.ANS", "fine\r\n")})),
            nullptr);
  Enter(hm);
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(24, 10, 12), "BAD.ANS     ");
    EXPECT_EQ(hm.screen.Text(25, 10, 12), "GOOD.ANS    ");
  });
  hm.backend.Type("1");
  hm.backend.Pause(100);
  hm.backend.Then([&] { EXPECT_EQ(Beeps(hm), 1); });
  Esc(hm);
  ExitViewer(hm);
  test::RunProgram(artshow::ArtShowMain);
}

// A piece over a mebibyte with a record lists its author and title, hides the record and keeps
// its iCE flag inside the archive as it does unzipped.
TEST(ZipPack, ALargePiecesRecordIsListedAndHidden) {
  std::string art;
  std::uint32_t seed = 7;
  while (art.size() < (3u << 19)) {
    seed = seed * 1103515245u + 12345u;
    art += "\x1b[0;5;4" + std::to_string(seed >> 29) + "m" + std::to_string(seed) + "\r\n";
  }
  Fields f;
  f.title = "Large and iCE";
  f.author = "Bigfoot";
  const std::string piece = art + "LAST\r\n\x1a" + Record(f);
  std::vector<std::string> shots[2];
  for (bool zipped : {false, true}) {
    test::TempDir dir;
    test::HeadlessMachine hm;
    if (zipped)
      ASSERT_NE(test::MountZip(dir, hm, test::MakeZip({{"LARGE.ANS", piece}})), nullptr);
    else
      dir.Write("LARGE.ANS", piece);
    std::vector<std::string>& shot = shots[zipped];
    Enter(hm);
    hm.backend.Then([&] { shot.push_back(Snapshot(hm.screen)); });
    hm.backend.Type("1");
    hm.backend.Pause(60000);
    hm.backend.Then([&] {
      shot.push_back(Snapshot(hm.screen));
      EXPECT_FALSE(hm.machine.video().blink_enabled()) << zipped;
      EXPECT_EQ(hm.screen.Text(24, 1, 4), "LAST") << zipped;
      EXPECT_EQ(hm.screen.Text(25, 1, 5), "     ") << zipped;
    });
    hm.backend.Type("x");
    Esc(hm);
    ExitViewer(hm);
    test::RunProgram(artshow::ArtShowMain);
    ASSERT_EQ(shot.size(), 2u);
    EXPECT_NE(shot[0].find("Bigfoot"), std::string::npos) << zipped;
    EXPECT_NE(shot[0].find("Large and iCE"), std::string::npos) << zipped;
  }
  EXPECT_EQ(shots[1], shots[0]);
}

// A pack re-zipped by a BBS, its folder with a FILE_ID.DIZ and an ad beside it: the pieces in the
// folder are listed with the ad, as they would be after unzipping it all into one folder.
TEST(ZipPack, APackRezippedByABbsListsItsFolderAndItsAd) {
  test::TempDir dir;
  test::HeadlessMachine hm;
  ASSERT_NE(test::MountZip(
                dir, hm,
                test::MakeZip({{"FILE_ID.DIZ", "The pack\r\n"},
                               {"PACK/", ""},
                               {"PACK/ONE.ANS", Header("Pixel Queen", "First") + "\r\nONE\r\n"},
                               {"PACK/AD.ANS", Header("Pixel Queen", "Not the ad") + "\r\n"},
                               {"PACK/STORY.LIT", "Once\r\n"},
                               {"AD.ANS", Header("Sysop", "Call our BBS") + "\r\nBBS\r\n"}})),
            nullptr);
  Enter(hm);
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(24, 10, 12), "ONE.ANS     ");
    EXPECT_EQ(hm.screen.Text(25, 10, 12), "AD.ANS      ");
    EXPECT_EQ(hm.screen.Text(26, 10, 12), "AD~1.ANS    ");
    EXPECT_NE(hm.screen.Row(26).find("Call our BBS"), std::string::npos);
  });
  hm.backend.Type("1");
  hm.backend.Pause(5000);
  hm.backend.Then([&] { EXPECT_EQ(hm.screen.Text(2, 1, 3), "ONE"); });  // under the header line
  hm.backend.Type("x");
  Esc(hm);
  Right(hm, 4);
  Enter(hm);
  hm.backend.Then([&] { EXPECT_EQ(hm.screen.Text(24, 10, 12), "STORY.LIT   "); });
  Esc(hm);
  test::RunProgram(artshow::ArtShowMain);
}

}  // namespace
