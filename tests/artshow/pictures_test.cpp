// --pictures: the VGA list's GIF pictures and the RIP list's scenes in their graphics modes, a
// key back to the list as after playback; without the option both lists only beep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer_support.h"

namespace {

using namespace viewer_test;

std::string DemoFile(const char* name) {
  std::ifstream in(std::filesystem::path(SD_SOURCE_DIR) / "demo" / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A 4x2 icon of colour 14 (intensity, red and green planes), as a RIPscrip scene loads one.
std::string Icon() {
  std::string icon("\x03\x00\x01\x00", 4);
  for (int row = 0; row < 2; ++row) icon += std::string("\xF0\xF0\xF0\x00", 4);
  return icon;
}

struct Viewer : ViewerRig {
  explicit Viewer(bool pictures) {
    artshow::Options = {};
    artshow::Options.Pictures = pictures;
    dir.Write("SUNSET.GIF", DemoFile("SD-SUNST.GIF"));
    dir.Write("NIGHT.RIP", DemoFile("SD-NIGHT.RIP"));
    dir.Write("BROKEN.GIF", "GIF89a\x40\x01\xC8\x00 cut short");
    // A bar, and icons: one beside the scene, one named by a path, one missing.
    dir.Write("ICONS.RIP",
              "!|S010E|B00000A0A|1I0K0K00010STAR|1I1K0K00010../STAR.ICN\r\n"
              "!|1I2K0K00010GONE\r\n");
    dir.Write("STAR.ICN", Icon());
  }
  ~Viewer() { artshow::Options = {}; }
  // The list of `category` (3 VGA, 4 RIP) open, entry `digit` chosen.
  void Choose(int category, char digit) {
    Right(hm, category - 1);
    Enter(hm);
    hm.backend.Then([this] { list = Snapshot(s); });
    hm.backend.Type(std::string(1, digit));
    hm.backend.Pause(100);
  }
  int Tones(std::uint32_t hz) const { return Beeps(hm, hz); }
  std::string list;
};

TEST(Pictures, WithoutTheOptionEveryVgaAndRipRowOnlyBeeps) {
  const std::pair<int, char> rows[] = {{3, '1'}, {3, '2'}, {4, '1'}, {4, '2'}};
  for (auto [category, digit] : rows) {
    Viewer r(false);
    r.Choose(category, digit);
    r.hm.backend.Then([&] {
      EXPECT_EQ(r.s.mode(), pc::kMode80x50);
      EXPECT_FALSE(r.hm.machine.video().graphics());
    });
    test::RunProgram(artshow::ArtShowMain);
    EXPECT_EQ(r.Tones(1500), 1) << category << digit;
    EXPECT_EQ(r.Tones(3000), 0) << category << digit;
  }
}

TEST(Pictures, TheMenuBarDrawsNoComingSoonWithTheOption) {
  for (bool pictures : {false, true}) {
    Viewer r(pictures);
    std::vector<std::string> messages;
    for (int i = 0; i < 3; ++i) {
      Right(r.hm);
      r.hm.backend.Then([&] { messages.push_back(r.s.Text(8, 30, 23)); });
    }
    test::RunProgram(artshow::ArtShowMain);
    const std::string blank(23, ' ');
    if (pictures)
      EXPECT_EQ(messages, (std::vector<std::string>{blank, blank, blank}));
    else
      EXPECT_EQ(messages, (std::vector<std::string>{blank, "VGA support coming soon",
                                                    "RIP support coming soon"}));
  }
}

// Each shown file: its mode and a pixel of its picture, the closing beep, and after a key the
// text mode, its colours and the list exactly as a beeped choice leaves them.
TEST(Pictures, AChosenFileShowsInItsModeAndAKeyComesBackToTheSameList) {
  struct Case {
    int category;
    char digit;
    int mode;
  };
  // VGA: BROKEN.GIF, SUNSET.GIF; RIP: ICONS.RIP, NIGHT.RIP.
  const Case cases[] = {
      {3, '2', pc::kMode320x200x256}, {4, '1', pc::kMode640x350x16}, {4, '2', pc::kMode640x350x16}};
  for (const Case& c : cases) {
    std::string beeped;
    {
      Viewer r(false);
      r.Choose(c.category, c.digit);
      r.hm.backend.Then([&] { beeped = Snapshot(r.s); });
      test::RunProgram(artshow::ArtShowMain);
    }
    Viewer r(true);
    r.Choose(c.category, c.digit);
    r.hm.backend.Then([&] {
      const pc::Video& v = r.hm.machine.video();
      ASSERT_TRUE(v.graphics());
      EXPECT_EQ(v.mode(), c.mode);
      EXPECT_EQ(r.Tones(3000), 1);
      EXPECT_EQ(r.hm.machine.display_hints().aspect, pc::DisplayHints::Aspect::kFourThree);
    });
    r.hm.backend.Type("x");
    r.hm.backend.Then([&] {
      const pc::Video& v = r.hm.machine.video();
      EXPECT_FALSE(v.graphics());
      EXPECT_EQ(v.mode(), pc::kMode80x50);
      EXPECT_TRUE(v.blink_enabled());
      const pc::Palette fresh;
      for (int i = 0; i < 16; ++i) EXPECT_EQ(v.palette().Rgb24(i), fresh.Rgb24(i)) << i;
      EXPECT_EQ(r.hm.machine.display_hints(), pc::DisplayHints{});
      // The list as a beeped choice leaves it.
      EXPECT_EQ(Snapshot(r.s), beeped) << c.category << c.digit;
    });
    test::RunProgram(artshow::ArtShowMain);
    EXPECT_EQ(r.Tones(1500), 0);
  }
}

TEST(Pictures, AScenesIconsComeFromThePacksFolderOnly) {
  Viewer r(true);
  r.Choose(4, '1');
  r.hm.backend.Then([&] {
    const pc::Video& v = r.hm.machine.video();
    ASSERT_EQ(v.mode(), pc::kMode640x350x16);
    const auto at = [&](int x, int y) { return v.GraphicsPixels()[y * 640 + x]; };
    EXPECT_EQ(at(5, 5), 14);    // the bar
    EXPECT_EQ(at(20, 20), 14);  // STAR beside the scene
    EXPECT_EQ(at(23, 21), 14);
    EXPECT_EQ(at(56, 20), 0);  // ../STAR.ICN is no name of the pack
    EXPECT_EQ(at(92, 20), 0);  // GONE is missing
    // Colour 14 through its palette register: yellow.
    EXPECT_EQ(v.palette().Rgb24(14), 0xFFFF55u);
  });
  test::RunProgram(artshow::ArtShowMain);
}

// Damaged, cut short, absurd in size, or larger than any picture shown: the list's beep, and
// the screen stays in text.
TEST(Pictures, AFileThatCannotBeShownBeepsAsTheListDoes) {
  struct Case {
    const char* name;
    std::string bytes;
    int category;
    char digit;
  };
  const Case cases[] = {
      {"BROKEN.GIF", "", 3, '1'},
      {"AAHUGE.GIF",
       std::string(
           "GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x02\x4C\x01\0;",
           29),
       3, '1'},
      {"ZZLARGE.RIP", std::string((4u << 20) + 1, ' '), 4, '3'},
  };
  for (const Case& c : cases) {
    Viewer r(true);
    if (!c.bytes.empty()) r.dir.Write(c.name, c.bytes);
    r.Choose(c.category, c.digit);
    r.hm.backend.Then([&] {
      EXPECT_FALSE(r.hm.machine.video().graphics()) << c.name;
      EXPECT_EQ(r.s.mode(), pc::kMode80x50);
      EXPECT_EQ(r.s.Text(24 + (c.digit - '1'), 10, 12), Padded(c.name, 12));
    });
    test::RunProgram(artshow::ArtShowMain);
    EXPECT_EQ(r.Tones(1500), 1) << c.name;
    EXPECT_EQ(r.Tones(3000), 0) << c.name;
  }
}

// A picture given alone: shown until a key, then the program ends; without the option it is
// no file the viewer shows.
TEST(Pictures, OneFileAloneIsShownThenTheProgramEnds) {
  artshow::Options = {};
  EXPECT_EQ(artshow::OneFileDisplay("SUNSET.GIF"), 0);
  for (const char* name : {"SUNSET.GIF", "NIGHT.RIP"}) {
    Viewer r(true);
    EXPECT_EQ(artshow::OneFileDisplay(name), artshow::kShowOnePicture);
    r.hm.backend.Then([&] {
      EXPECT_TRUE(r.hm.machine.video().graphics()) << name;
      EXPECT_EQ(r.Tones(3000), 1);
    });
    r.hm.backend.Type("x");
    const auto result = test::RunProgram([&] { artshow::ShowOneFile(name); });
    EXPECT_EQ(result.exit_code, 0) << name;
    EXPECT_FALSE(result.out_of_input) << name;
  }
}

}  // namespace
