// ansiscreen --png against pictures made here from the rules: dots straight from the font
// table, the ninth dot of C0h-DFh, dots doubled in 40 columns, the BIOS's 16 colours.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/raster/vga_font.h"
#include "support/harness.h"
#include "support/sauce_writer.h"

namespace {

constexpr std::array<std::uint32_t, 16> kBiosColours = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attr = 0x07;
};

struct Screen {
  int cols, rows;
  std::vector<Cell> cells;
  Screen(int c, int r) : cols(c), rows(r), cells(static_cast<std::size_t>(c) * r) {}
  void Put(int row, int col, std::string_view codes, std::uint8_t attr) {
    for (char ch : codes)
      cells[static_cast<std::size_t>(row) * cols + col++] = {static_cast<std::uint8_t>(ch), attr};
  }
};

// RGB pixels, row after row.
std::vector<std::uint32_t> Expected(const Screen& s, int dots, bool ice) {
  const int height = s.rows == 50 ? 8 : 16;
  const auto& font = height == 8 ? pc::raster::kVgaFont8x8.data() : pc::raster::kVgaFont8x16.data();
  const int scale = s.cols == 40 ? 2 : 1;
  const int width = s.cols * dots * scale;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < width; ++x) {
      const int dot_x = x / scale;
      const Cell& c = s.cells[static_cast<std::size_t>(y / height) * s.cols + dot_x / dots];
      const std::uint8_t rows = font[c.code * height + y % height];
      const int dot = dot_x % dots;
      const bool lit =
          dot < 8 ? (rows >> (7 - dot)) & 1 : c.code >= 0xC0 && c.code <= 0xDF && (rows & 1);
      const int bg = ice ? c.attr >> 4 : (c.attr >> 4) & 7;
      px[static_cast<std::size_t>(y) * width + x] = kBiosColours[lit ? c.attr & 15 : bg];
    }
  }
  return px;
}

bool ReadPng(const std::string& path, int& width, int& height, std::vector<std::uint32_t>& px) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  px.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < px.size(); ++i) {
    px[i] = rgb[i * 3] << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  }
  return true;
}

TEST(PngGolden, SmallScreensAsTheRulesDrawThem) {
  // Bright yellow on blue with line characters, then blinking grey on red with blocks.
  const std::string art =
      "\x1b[1;33;44mAB\xC4\xC5\xCD\xB3\x1b[0m\r\n\x1b[5;41m\xB0\xDB x\xDF\x1b[0m\r\n\xC9\xCD\xBB";
  struct Case {
    std::string mode;
    int cols, rows;
    int dots;
    bool ice;
  };
  const Case cases[] = {
      {"80x25", 80, 25, 9, false},
      {"80x25", 80, 25, 8, false},
      {"80x50", 80, 50, 9, true},
      {"40x25", 40, 25, 9, false},
  };
  test::TempDir dir;
  dir.Write("art.ans", art);
  for (const Case& c : cases) {
    Screen s(c.cols, c.rows);
    s.Put(0, 0, "AB\xC4\xC5\xCD\xB3", 0x1E);
    s.Put(1, 0, "\xB0\xDB x\xDF", 0xC7);
    s.Put(2, 0, "\xC9\xCD\xBB", 0x07);
    std::string command = std::string("'") + SD_ANSISCREEN + "' --raw --mode " + c.mode +
                          " --png out.png art.ans >/dev/null";
    if (c.dots == 8) command += " --dots 8";
    if (c.ice) command += " --ice";
    const auto label = ::testing::Message() << c.mode << " " << c.dots << (c.ice ? " ice" : "");
    ASSERT_EQ(std::system(command.c_str()), 0) << label;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << label;
    const std::vector<std::uint32_t> want = Expected(s, c.dots, c.ice);
    ASSERT_EQ(width, c.cols * c.dots * (c.cols == 40 ? 2 : 1)) << label;
    ASSERT_EQ(height, 400) << label;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << label << " at " << i % width << "," << i / width;
    }
  }
}

// Without --dots and --ice the picture is drawn as the file's SAUCE record asks.
TEST(PngGolden, PicturesFollowTheFilesRecord) {
  const std::string art = "\x1b[5;41m\xB0\xDB x\xDF\x1b[0m\r\n\xC9\xCD\xBB\r\n";
  struct Case {
    const char* what;
    int flags;  // of the record; -1 for none
    std::string options;
    int dots;
    bool ice;
    std::string shape = "";  // the pHYs chunk's numbers; none for square pixels
  };
  const Case cases[] = {
      {"no record", -1, "", 9, false},
      {"iCE and 8 dots", 0x13, "", 8, true},
      {"9 dots asked, blinking", 0x14, "", 9, false},
      {"the user's dots first", 0x13, "--dots 9", 9, true},
      {"the user's iCE first", 0x14, "--ice", 9, true},
      {"a 4:3 display asked, 8 dots", 0x0B, "", 8, true, "6:5"},
      {"a 4:3 display asked, 9 dots", 0x0C, "", 9, false, "27:20"},
  };
  Screen s(80, 25);
  s.Put(0, 0, "\xB0\xDB x\xDF", 0xC7);
  s.Put(1, 0, "\xC9\xCD\xBB", 0x07);
  for (const Case& c : cases) {
    test::TempDir dir;
    test::SauceFields fields;
    fields.flags = static_cast<std::uint8_t>(c.flags);
    dir.Write("art.ans", c.flags < 0 ? art : art + "\x1a" + test::Record(fields));
    const std::string command =
        std::string("'") + SD_ANSISCREEN + "' --png out.png " + c.options + " art.ans >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.what;
    ASSERT_EQ(width, 80 * c.dots) << c.what;
    EXPECT_TRUE(got == Expected(s, c.dots, c.ice)) << c.what;
    const std::string png = test::ReadFile(dir.path() + "/out.png");
    std::string shape;
    if (const std::size_t at = png.find("pHYs"); at != std::string::npos) {
      auto number = [&](std::size_t from) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(png[from + i]);
        return std::to_string(v);
      };
      shape = number(at + 4) + ":" + number(at + 8);
    }
    EXPECT_EQ(shape, c.shape) << c.what;
  }
}

// The exit code and what the program said, its arguments after the program's name.
std::pair<int, std::string> RunAnsiscreen(const std::string& args) {
  const std::string command = std::string("'") + SD_ANSISCREEN + "' " + args + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  std::string out;
  char block[256];
  while (p != nullptr && std::fgets(block, sizeof block, p) != nullptr) out += block;
  const int status = p == nullptr ? -1 : pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(PngGolden, BadPictureRequestsAreRefused) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"--png out.png --dots 7 art.ans", 2, "--dots needs 8 or 9"},
      {"--ice art.ans", 2, "--dots and --ice go with --png"},
      {"--dots 8 art.ans", 2, "--dots and --ice go with --png"},
      {"--png no-such-folder/out.png art.ans", 1, "cannot write no-such-folder/out.png"},
  };
  test::TempDir dir;
  dir.Write("art.ans", "x");
  for (const Case& c : cases) {
    const auto [code, said] = RunAnsiscreen(c.args);
    EXPECT_EQ(code, c.code) << c.args;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    EXPECT_FALSE(dir.Exists("out.png")) << c.args;
  }
}

// The coloured text shows iCE colours as the picture does: bright backgrounds, no blinking.
TEST(PngGolden, TextFollowsTheRecordsIceColours) {
  test::TempDir dir;
  const std::string art = "\x1b[0;5;30;47mX\r\n";
  dir.Write("blink.ans", art);
  dir.Write("ice.ans", art + "\x1a" + test::Record({}));
  const auto [blink_rc, blinking] = RunAnsiscreen("--text blink.ans");
  const auto [ice_rc, ice] = RunAnsiscreen("--text ice.ans");
  EXPECT_EQ(blink_rc, 0);
  EXPECT_EQ(ice_rc, 0);
  EXPECT_NE(blinking.find("48;2;170;170;170;5m"), std::string::npos) << blinking;
  EXPECT_NE(ice.find("48;2;255;255;255m"), std::string::npos) << ice;
  EXPECT_EQ(ice.find(";5m"), std::string::npos) << ice;
}

// --sauce prints the record's fields, every byte as its glyph; a file without one is an error.
TEST(PngGolden, SauceFieldsArePrinted) {
  test::TempDir dir;
  test::SauceFields fields;
  fields.author = "Bell\x07\xFA";
  fields.comments = 1;
  dir.Write("art.ans",
            "art\r\n\x1a"
            "COMNT" +
                test::Padded("a comment", 64) + test::Record(fields));
  dir.Write("none.ans", "art\r\n");
  const auto [code, said] = RunAnsiscreen("--sauce art.ans");
  EXPECT_EQ(code, 0) << said;
  EXPECT_EQ(said,
            "title:     Dead World\n"
            "author:    Bell\u2022\u00b7\n"
            "group:     Galza\n"
            "date:      20010831\n"
            "data type: 1 (character)\n"
            "file type: 1 (ANSi)\n"
            "width:     80\n"
            "lines:     25\n"
            "flags:     13h (iCE colours, 8-dot letters, square pixels)\n"
            "font:      IBM VGA\n"
            "size:      16 (as the record says)\n"
            "comments:  1\n"
            "  a comment\n");
  const std::pair<std::string, std::string> refused[] = {
      {"--sauce none.ans", "has no SAUCE record"},
      {"--sauce --png out.png art.ans", "--sauce goes alone"},
  };
  for (const auto& [args, says] : refused) {
    const auto [rc, out] = RunAnsiscreen(args);
    EXPECT_NE(rc, 0) << args;
    EXPECT_NE(out.find(says), std::string::npos) << args << ": " << out;
  }
}

// GIF pictures and RIPscrip scenes drawn as the viewer shows them (the same path into video
// memory, then the raster), against pictures checked by eye (tests/golden/README.md).
TEST(PngGolden, PicturesAndScenesAsTheViewerShowsThem) {
  struct Case {
    std::filesystem::path file;
    int width, height;
    bool corpus;
  };
  const std::filesystem::path demo = std::filesystem::path(SD_SOURCE_DIR) / "demo";
  const std::filesystem::path corpus = std::filesystem::path(SD_CORPUS_DIR) / "other";
  const Case cases[] = {
      {demo / "SD-NIGHT.RIP", 640, 350, false},
      {demo / "SD-SUNST.GIF", 640, 400, false},  // 320x200, two dots a pixel each way
      {corpus / "RN-ACID1.RIP", 640, 350, true},
      {corpus / "npld-01.gif", 640, 480, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    if (c.corpus && !test::HaveCorpus()) {
      if (test::InCi()) ADD_FAILURE() << "the shared corpus is not beside this checkout";
      continue;
    }
    const std::string name = c.file.filename().string();
    const auto [code, said] = RunAnsiscreen("--png out.png '" + c.file.string() + "'");
    ASSERT_EQ(code, 0) << name << ": " << said;
    const std::filesystem::path golden =
        std::filesystem::path(SD_SOURCE_DIR) / "tests/golden/pictures" / (name + ".png");
    if (std::getenv("SD_WRITE_GOLDEN") != nullptr)
      std::filesystem::copy_file("out.png", golden,
                                 std::filesystem::copy_options::overwrite_existing);
    int w = 0, h = 0, gw = 0, gh = 0;
    std::vector<std::uint32_t> got, want;
    ASSERT_TRUE(ReadPng("out.png", w, h, got)) << name;
    ASSERT_TRUE(ReadPng(golden.string(), gw, gh, want)) << name;
    EXPECT_EQ(w, c.width) << name;
    EXPECT_EQ(h, c.height) << name;
    ASSERT_EQ(gw, w) << name;
    ASSERT_EQ(gh, h) << name;
    std::size_t differ = 0, first = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << name << ": first at " << first % w << "," << first / w;
  }
}

TEST(PngGolden, PicturesThatCannotBeShownAreRefused) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"--png out.png cut.gif", 1, "cannot show cut.gif"},
      {"--png out.png huge.GIF", 1, "cannot show huge.GIF"},
      {"--png out.png none.rip", 1, "cannot show none.rip"},
      {"--text scene.rip", 2, "a picture goes with --png or --show only"},
      {"--png out.png --dots 8 scene.rip", 2, "a picture goes with --png or --show only"},
      {"scene.rip", 2, "a picture needs --png or --show"},
      {"--show scene.rip", 2, "a picture is shown with --show --window"},
  };
  test::TempDir dir;
  dir.Write("cut.gif", "GIF89a\x40\x01\xC8\x00\x80");
  // 65535x65535: refused before anything is allocated for it.
  dir.Write("huge.GIF", std::string("GIF89a\xFF\xFF\xFF\xFF\x00\x00\x00", 13) +
                            std::string("\x2C\0\0\0\0\xFF\xFF\xFF\xFF\0\x02\x02\x4C\x01\0;", 17));
  dir.Write("scene.rip", "!|c0F|L00001010\r\n");
  for (const Case& c : cases) {
    const auto [code, said] = RunAnsiscreen(c.args);
    EXPECT_EQ(code, c.code) << c.args << ": " << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << c.args << ": " << said;
    EXPECT_FALSE(dir.Exists("out.png")) << c.args;
  }
}

}  // namespace
