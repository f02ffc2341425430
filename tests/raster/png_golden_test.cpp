// ansiscreen --png against pictures made here from the rules: dots straight from the font
// table, the ninth dot of C0h-DFh, dots doubled in 40 columns, the BIOS's 16 colours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/raster/vga_font.h"
#include "pc/video.h"
#include "raster/read_png.h"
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

// RGB pixels, row after row; the font of 80x50 for 50 rows, else the 8x16 one.
std::vector<std::uint32_t> Expected(const Screen& s, int dots, bool ice) {
  const int height = s.rows == 50 ? 8 : 16;
  const int lines = s.rows * height;
  // 9-dot cells of the 8x16 font take its alternate shapes.
  const auto& font = height == 8 ? pc::raster::kVgaFont8x8.data()
                     : dots == 9 ? pc::raster::kVgaFont9x16.data()
                                 : pc::raster::kVgaFont8x16.data();
  const int scale = s.cols == 40 ? 2 : 1;
  const int width = s.cols * dots * scale;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(width) * lines);
  for (int y = 0; y < lines; ++y) {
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

using test::ReadPng;

// ansiscreen run with `args` (which name out.png as the picture), and the picture it wrote.
bool PictureOf(const std::string& args, int& width, int& height, std::vector<std::uint32_t>& px) {
  const std::string command = std::string("'") + SD_ANSISCREEN + "' " + args + " >/dev/null";
  return std::system(command.c_str()) == 0 && ReadPng("out.png", width, height, px);
}

TEST(PngGolden, SmallScreensAsTheRulesDrawThem) {
  // Bright yellow on blue with line characters, then blinking grey on red with blocks.
  const std::string art =
      "\x1b[1;33;44mABM0\xC4\xC5\xCD\xB3\x1b[0m\r\n\x1b[5;41m\xB0\xDB x\xDF\x1b[0m\r\n\xC9\xCD\xBB";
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
    s.Put(0, 0, "ABM0\xC4\xC5\xCD\xB3", 0x1E);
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
  const std::string art = "\x1b[5;41m\xB0\xDB xW\xDF\x1b[0m\r\n\xC9\xCD\xBB\r\n";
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
  s.Put(0, 0, "\xB0\xDB xW\xDF", 0xC7);
  s.Put(1, 0, "\xC9\xCD\xBB", 0x07);
  for (const Case& c : cases) {
    test::TempDir dir;
    test::SauceFields fields;
    fields.flags = static_cast<std::uint8_t>(c.flags);
    dir.Write("art.ans", c.flags < 0 ? art : art + "\x1a" + test::Record(fields));
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(PictureOf("--png out.png " + c.options + " art.ans", width, height, got)) << c.what;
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

// A piece drawn for more than 80 columns plays on a console as wide as its record or --columns
// says: its lines wrap there, and the picture is that many cells across.
TEST(PngGolden, WidePiecesWrapWhereTheirRecordSays) {
  // 140 letters, a line end, and a line that fills the row exactly before its own line end.
  const std::string art =
      std::string(140, 'X') + "\r\n\x1b[1;36m" + std::string(131, 'o') + "Z\r\n";
  struct Case {
    const char* what;
    int record_columns;  // 0 for no record
    std::string options;
    int cols;  // of the picture
  };
  const Case cases[] = {
      {"132 by the record", 132, "", 132},
      {"160 by the record", 160, "", 160},
      {"132 asked, no record", 0, "--columns 132", 132},
      {"the user's columns first", 160, "--columns 132", 132},
      {"a record of 80", 80, "", 80},
      {"a record wider than any console: the widest", 600, "", 255},
  };
  for (const Case& c : cases) {
    Screen s(c.cols, 25);
    auto put = [&s](int& row, int& col, char code, std::uint8_t attr) {
      s.Put(row, col, std::string(1, code), attr);
      if (++col == s.cols) col = 0, ++row;
    };
    int row = 0, col = 0;
    for (int i = 0; i < 140; ++i) put(row, col, 'X', 0x07);
    row += 1, col = 0;
    for (int i = 0; i < 131; ++i) put(row, col, 'o', 0x0B);
    put(row, col, 'Z', 0x0B);
    test::TempDir dir;
    test::SauceFields fields;
    fields.flags = 0x14;  // 9 dots, blinking
    fields.columns = static_cast<std::uint16_t>(c.record_columns);
    dir.Write("art.ans", c.record_columns == 0 ? art : art + "\x1a" + test::Record(fields));
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(PictureOf("--png out.png " + c.options + " art.ans", width, height, got)) << c.what;
    ASSERT_EQ(width, c.cols * 9) << c.what;
    EXPECT_TRUE(got == Expected(s, 9, false)) << c.what;
  }
  // A whole piece as tall as its rows on 160 columns: 30 lines of 160 scroll off the screen.
  test::TempDir dir;
  std::string tall;
  for (int i = 0; i < 30; ++i) tall += std::string(160, static_cast<char>('a' + i % 26));
  test::SauceFields fields;
  fields.flags = 0x14;
  fields.columns = 160;
  fields.lines = 30;
  dir.Write("tall.ans", tall + "\x1a" + test::Record(fields));
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(PictureOf("--whole --png out.png tall.ans", width, height, got));
  Screen s(160, 30);
  for (int i = 0; i < 30; ++i) s.Put(i, 0, std::string(160, static_cast<char>('a' + i % 26)), 0x07);
  ASSERT_EQ(width, 160 * 9);
  ASSERT_EQ(height, 30 * 16);
  EXPECT_TRUE(got == Expected(s, 9, false));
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

// The canvas of a whole piece the slow and sure way: the console fed one byte at a time, the
// top row kept before each byte and taken into the canvas whenever that byte scrolled.
Screen CanvasOf(std::string_view bytes) {
  pc::Video video;
  pc::AnsiConsole console(video);
  std::vector<Cell> rows;
  auto take_row = [&](const std::uint8_t* cells) {
    for (int col = 0; col < 80; ++col) rows.push_back({cells[col * 2], cells[col * 2 + 1]});
  };
  std::vector<std::uint8_t> top(160);
  for (const char c : bytes) {
    if (c == '\x1a') break;
    const std::uint8_t* page = video.Page(0);
    std::copy(page, page + 160, top.begin());
    const std::uint64_t before = video.scroll_count();
    console.Write(std::string_view(&c, 1));
    if (video.scroll_count() != before) take_row(top.data());
  }
  // The last screen down to its last row with anything on it.
  int last = -1;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const std::uint8_t* cell = video.Cell(0, row, col);
      if ((cell[0] != ' ' && cell[0] != 0) || (cell[1] & 0x70) != 0) last = row;
    }
  }
  for (int row = 0; row <= last; ++row) take_row(video.Cell(0, row, 0));
  Screen s(80, static_cast<int>(rows.size() / 80));
  s.cells = rows;
  return s;
}

// --whole: every row the piece draws, also those that scrolled off, however the piece moves the
// cursor, splits its sequences or wraps its lines.
TEST(PngGolden, WholePiecesHaveEveryRowTheyDraw) {
  std::string art;
  for (int i = 1; i <= 40; ++i)
    art += "\x1b[1;3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\r\n";
  art += "\x1b[1;1H\x1b[44mTOP\x1b[25;1H\n";  // the top row changed, then scrolled off
  art += std::string(250, '\xDB') + "\r\n";   // wraps three times at the bottom
  art += "a\tb\x1b[5Aup\x1b[20Bdown\x1b[s\r\n\x1b[uback\r\n";
  art += "\x1b[1\n;5Hodd\x1b[0m\r\n\x1b[79C\xC4\xC4\n";  // a line feed inside a sequence
  for (int i = 0; i < 30; ++i) art += "\x1b[79C\xDB" + std::to_string(i % 10);  // moves that wrap
  art += "\r\n";
  while (art.size() < 5000)
    art += "\x1b[0;33;41m\xB1\xB2 filler \x1b[7m\xDF\r\n";  // past one block
  struct Case {
    const char* what;
    std::string options;
  };
  const Case cases[] = {
      {"bytes as they are", "--raw"},
      {"line by line", ""},
  };
  test::TempDir dir;
  dir.Write("art.ans", art);
  for (const Case& c : cases) {
    // Line by line the file is played as its lines, each then CR LF.
    std::string played;
    if (c.options.empty()) {
      std::size_t at = 0;
      while (at < art.size()) {
        std::size_t end = art.find("\r\n", at);
        if (end == std::string::npos) end = art.size();
        played += art.substr(at, end - at) + "\r\n";
        at = end + 2;
      }
    } else {
      played = art;
    }
    const Screen want = CanvasOf(played);
    const std::string command = std::string("'") + SD_ANSISCREEN + "' --whole --png out.png " +
                                c.options + " art.ans >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.what;
    ASSERT_GT(want.rows, 60) << c.what;
    ASSERT_EQ(height, want.rows * 16) << c.what;
    const std::vector<std::uint32_t> px = Expected(want, 9, false);
    for (std::size_t i = 0; i < px.size(); ++i) {
      ASSERT_EQ(got[i], px[i]) << c.what << " at " << i % width << "," << i / width << " (row "
                               << i / width / 16 << ")";
    }
  }
}

// Corpus pieces are as tall as their rows; --rows cuts, a record's line count adds blank rows.
TEST(PngGolden, WholePiecesAreAsTallAsTheirRows) {
  SD_REQUIRE_CORPUS();
  test::SauceFields fields;
  fields.lines = 10;
  fields.flags = 0;
  struct Case {
    std::string file;  // in the corpus, or made here
    std::string options;
    int width, rows;
  };
  const Case cases[] = {
      {"ansi/ave-cl14.ans", "", 720, 383},  // 80x383 by its record and by its lines
      {"ansi/NAUWH-VN.ANS", "", 720, 99},   // no record; 99 rows by cursor moves and wraps
      {"ansi/ZO-EAGLE.ANS", "", 640, 342},  // 8-dot letters by its record; one line of 27 KB
      {"ansi/NAUWH-VN.ANS", "--rows 10", 720, 10},
      {"three.ans", "", 720, 10},  // three lines, a record of ten
      {"blank.ans", "", 720, 1},   // nothing drawn: one blank row
  };
  test::TempDir dir;
  dir.Write("three.ans", "1\r\n2\r\n3\r\n\x1a" + test::Record(fields));
  dir.Write("blank.ans", "");
  for (const Case& c : cases) {
    const std::string file =
        c.file.find('/') == std::string::npos ? c.file : test::CorpusPath(c.file);
    const std::string command = std::string("'") + SD_ANSISCREEN + "' --whole --png out.png " +
                                c.options + " '" + file + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.file;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.file;
    EXPECT_EQ(width, c.width) << c.file << " " << c.options;
    EXPECT_EQ(height, c.rows * 16) << c.file << " " << c.options;
  }
}

// A picture written to a pipe, which cannot be gone back in, is whole all the same.
TEST(PngGolden, WholePictureThroughAPipe) {
  test::TempDir dir;
  std::string art;
  for (int i = 0; i < 60; ++i) art += "\x1b[1;3" + std::to_string(i % 8) + "mline\r\n";
  dir.Write("art.ans", art);
  const std::string command = "mkfifo pipe && (cat pipe > out.png &) && '" +
                              std::string(SD_ANSISCREEN) +
                              "' --whole --png pipe art.ans >/dev/null && sleep 0.2";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  for (int tries = 0; tries < 50 && !ReadPng("out.png", width, height, got); ++tries) usleep(20000);
  ASSERT_TRUE(ReadPng("out.png", width, height, got));
  EXPECT_EQ(height, 60 * 16);
  EXPECT_TRUE(got == Expected(CanvasOf(art), 9, false));
}

// Binary text: cells straight from the file, 160 a row unless the record gives the width (its
// file type, half the width), a last row cut short filled with black; its record's iCE colours
// and letter spacing as for ANSI. A record of another type makes a .BIN file ANSI.
TEST(PngGolden, BinaryTextFiles) {
  auto cells = [](int count, int seed) {
    std::string out;
    for (int i = 0; i < count; ++i) {
      out += static_cast<char>(0xB0 + (i + seed) % 48);
      out += static_cast<char>((i * 7 + seed) & 0xFF);
    }
    return out;
  };
  auto record = [](std::uint8_t data_type, std::uint8_t file_type, std::uint8_t flags) {
    test::SauceFields f;
    f.data_type = data_type;
    f.file_type = file_type;
    f.flags = flags;
    return "\x1a" + test::Record(f);
  };
  struct Case {
    const char* what;
    std::string name, bytes;
    int cols, rows, dots;
    bool ice;
    std::string body;  // the cells the picture shows
    std::string options = "";
  };
  const std::string two_rows = cells(320, 0), short_row = cells(100, 3);
  std::string padded = two_rows + short_row + std::string(120, '\0');
  const std::string eighty = cells(80 * 3, 5);
  const Case cases[] = {
      {"no record, 160 columns", "art.bin", two_rows + short_row, 160, 3, 9, false, padded},
      {"80 columns by the record, iCE, 8 dots", "art.xyz", eighty + record(5, 40, 0x03), 80, 3, 8,
       true, eighty},
      {"blinking, 9 dots", "ART.BIN", eighty + record(5, 40, 0x04), 80, 3, 9, false, eighty},
      {"--columns over the record", "wide.xyz", eighty + record(5, 40, 0x04), 120, 2, 9, false,
       eighty, "--columns 120"},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    dir.Write(c.name, c.bytes);
    const std::string command = std::string("'") + SD_ANSISCREEN + "' --png out.png " + c.options +
                                " " + c.name + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << c.what;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.what;
    Screen s(c.cols, c.rows);
    for (std::size_t i = 0; i < s.cells.size(); ++i)
      s.cells[i] = {static_cast<std::uint8_t>(c.body[i * 2]),
                    static_cast<std::uint8_t>(c.body[i * 2 + 1])};
    ASSERT_EQ(width, c.cols * c.dots) << c.what;
    ASSERT_EQ(height, c.rows * 16) << c.what;
    EXPECT_TRUE(got == Expected(s, c.dots, c.ice)) << c.what;
  }
  // A .BIN name with a record of a character file is played as ANSI; without --png there is
  // nothing to show of binary text.
  dir.Write("ansi.bin", "AB" + record(1, 1, 0));
  const auto [ansi_rc, ansi] = RunAnsiscreen("--text ansi.bin");
  EXPECT_EQ(ansi_rc, 0);
  EXPECT_NE(ansi.find("AB"), std::string::npos) << ansi;
  const auto [text_rc, text] = RunAnsiscreen("--text art.bin");
  EXPECT_EQ(text_rc, 1);
  EXPECT_NE(text.find("is binary text"), std::string::npos) << text;
  // Played, it takes --columns as the console's width.
  const auto [wide_rc, wide] = RunAnsiscreen("--png out.png --columns 132 ansi.bin");
  EXPECT_EQ(wide_rc, 0) << wide;
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(ReadPng("out.png", width, height, got));
  EXPECT_EQ(width, 132 * 9);
}

// XBin: its size, palette, font (also of 512 glyphs) and compression from its header, drawn in
// 8-dot cells; its non-blink flag as iCE colours.
TEST(PngGolden, XBinFiles) {
  auto header = [](int cols, int rows, int font_height, int flags) {
    std::string h = "XBIN\x1a";
    for (const int v : {cols, rows}) {
      h += static_cast<char>(v & 0xFF);
      h += static_cast<char>(v >> 8);
    }
    h += static_cast<char>(font_height);
    h += static_cast<char>(flags);
    return h;
  };
  // Six cells, 3 x 2, plain and as one run of each kind.
  const std::string plain =
      "A\x1e"
      "B\x1e"
      "\xC4\x1e"
      "x\x9f"
      "x\xf1"
      "y\x9f";
  const std::string runs =
      "\x40"
      "A\x1e"  // a character for one attribute
      "\x81\x1e"
      "B\xC4"  // an attribute for two characters
      "\x01"
      "x\x9f"
      "x\xf1"  // two cells as they are
      "\xC0"
      "y\x9f";  // one cell, repeated once
  Screen cells(3, 2);
  cells.Put(0, 0, "AB\xC4", 0x1E);
  cells.Put(1, 0, "x", 0x9F);
  cells.Put(1, 1, "x", 0xF1);
  cells.Put(1, 2, "y", 0x9F);
  struct Case {
    const char* what;
    std::string bytes;
    bool ice;
  };
  const Case cases[] = {
      {"plain", header(3, 2, 16, 0) + plain, false},
      {"compressed", header(3, 2, 16, 0x04) + runs, false},
      {"non-blink", header(3, 2, 16, 0x08) + plain, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    dir.Write("art.xb", c.bytes);
    const auto [code, said] = RunAnsiscreen("--png out.png art.xb");
    ASSERT_EQ(code, 0) << c.what << ": " << said;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.what;
    ASSERT_EQ(width, 24) << c.what;
    ASSERT_EQ(height, 32) << c.what;
    EXPECT_TRUE(got == Expected(cells, 8, c.ice)) << c.what;
  }
  // Its own palette and a font of 512 glyphs 2 lines high: glyph g's lines are g & 0xFF and
  // its bank, attribute bit 3 the bank and the foreground of 8 colours.
  std::string palette;
  for (int i = 0; i < 16; ++i)
    palette += std::string{static_cast<char>(i * 4), 0, static_cast<char>(63 - i)};
  std::string font;
  for (int g = 0; g < 512; ++g)
    font += std::string{static_cast<char>(g & 0xFF), static_cast<char>(g >> 8 ? 0xFF : 0)};
  dir.Write("own.xb", header(2, 1, 2, 0x01 | 0x02 | 0x10) + palette + font +
                          std::string("\x5a\x1c\x5a\x14", 4));
  const auto [code, said] = RunAnsiscreen("--png out.png own.xb");
  ASSERT_EQ(code, 0) << said;
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(ReadPng("out.png", width, height, got));
  ASSERT_EQ(width, 16);
  ASSERT_EQ(height, 2);
  auto colour = [](int i) {
    const std::uint32_t r = (i * 4) << 2 | (i * 4) >> 4, b = (63 - i) << 2 | (63 - i) >> 4;
    return r << 16 | b;
  };
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool bank = x < 8;  // 1Ch has bit 3, 14h not
      const std::uint8_t bits = y == 0 ? 0x5A : bank ? 0xFF : 0x00;
      const bool lit = (bits >> (7 - x % 8)) & 1;
      EXPECT_EQ(got[static_cast<std::size_t>(y) * 16 + x], colour(lit ? 4 : 1)) << x << "," << y;
    }
  }
  // Files cut short or of a bad header are refused, and leave no picture.
  const std::pair<std::string, std::string> bad[] = {
      {header(3, 2, 16, 0) + plain.substr(0, 7), "its image is cut short"},
      {header(3, 2, 16, 0x04) + runs.substr(0, 9), "its image is cut short"},
      {header(3, 2, 0, 0x02), "not 1 to 32 lines high"},
      {header(2, 1, 16, 0x01) + "\x01\x02", "its palette is cut short"},
  };
  for (const auto& [bytes, says] : bad) {
    dir.Write("bad.xb", bytes);
    const auto [bad_code, bad_said] = RunAnsiscreen("--png bad.png bad.xb");
    EXPECT_EQ(bad_code, 1) << says;
    EXPECT_NE(bad_said.find(says), std::string::npos) << bad_said;
    EXPECT_FALSE(dir.Exists("bad.png")) << says;
  }
}

// The scene's other formats, each drawn as the rules draw its cells: ArtWorx and iCE Draw with
// their own palette and font (here the VGA's, so that the rules' picture is theirs), TundraDraw's
// 24-bit colours, plain text by its record, PCBoard and Avatar played as the ANSI they mean.
TEST(PngGolden, OtherArtFormats) {
  std::string palette;  // the BIOS's colours as six-bit DAC values
  for (const std::uint32_t rgb : kBiosColours)
    for (const int shift : {16, 8, 0}) palette += static_cast<char>(((rgb >> shift) & 255) >> 2);
  std::string dac(192, '\0');
  const int kEgaSlot[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
  for (int i = 0; i < 16; ++i)
    dac.replace(static_cast<std::size_t>(kEgaSlot[i]) * 3, 3, palette,
                static_cast<std::size_t>(i) * 3, 3);
  const std::string font(reinterpret_cast<const char*>(pc::raster::kVgaFont8x16.data()), 4096);
  const auto le16 = [](int v) {
    return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)};
  };
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  std::string adf_cells;
  Screen adf(80, 2);
  for (int i = 0; i < 160; ++i) {
    const auto code = static_cast<std::uint8_t>(0xB0 + i % 48),
               attr = static_cast<std::uint8_t>(i * 37);
    adf_cells += std::string{static_cast<char>(code), static_cast<char>(attr)};
    adf.cells[static_cast<std::size_t>(i)] = {code, attr};
  }
  Screen idf(4, 2);
  idf.Put(0, 0, "A", 0xE1);
  idf.Put(0, 1, "\xDB\xDB\xDB", 0x9C);
  idf.Put(1, 0, "\xC4\xC4\xC4", 0x9C);
  idf.Put(1, 3, "z", 0x4F);
  const std::string idf_bytes =
      std::string(
          "\x04"
          "1.4",
          4) +
      le16(0) + le16(0) + le16(3) + le16(1) + "A\xE1" + std::string("\x01\x00\x03\x00\xDB\x9C", 6) +
      std::string("\x01\x00\x03\x00\xC4\x9C", 6) + "z\x4F" + font + palette;
  Screen tnd(80, 2);
  for (auto& c : tnd.cells) c = {0, 0};
  tnd.Put(0, 0, "T", 0x1E);
  tnd.Put(0, 1, "n", 0x1C);
  tnd.Put(1, 79, "d", 0xC7);
  const std::string tnd_bytes = std::string("\x18TUNDRA24") + "\x06T" + be32(kBiosColours[14]) +
                                be32(kBiosColours[1]) + "\x02n" + be32(kBiosColours[12]) + "\x01" +
                                be32(1) + be32(79) +
                                "\x06"
                                "d" +
                                be32(kBiosColours[7]) + be32(kBiosColours[12]);
  test::SauceFields text_record;
  text_record.data_type = 1;
  text_record.file_type = 0;
  text_record.flags = 0;
  Screen text(20, 3);
  text.Put(0, 0, "plain \x1b[31m text", 0x07);
  text.Put(1, 8, "i", 0x07);  // after a tab
  text.Put(2, 0, "\xDB", 0x07);
  struct Case {
    const char* what;
    std::string name, bytes, options;
    Screen want;
    int dots;
    bool ice;
  };
  const Case cases[] = {
      {"ArtWorx", "art.adf", "\x01" + dac + font + adf_cells, "", adf, 8, true},
      {"iCE Draw", "art.idf", idf_bytes, "", idf, 8, true},
      {"TundraDraw", "art.tnd", tnd_bytes, "", tnd, 8, true},
      {"plain text", "art.nfo",
       "plain \x1b[31m text\r\n\ti\r\n\xDB\r\n\x1a" + test::Record(text_record),
       "--whole --columns 20", text, 9, false},
      {"PCBoard", "art.pcb", "@X1Ehi@X07\r\n@X4Fthere\r\n", "--whole",
       CanvasOf("\x1b[0;1;33;44mhi\x1b[0;37;40m\r\n\x1b[0;1;37;41mthere\r\n"), 9, false},
      {"Avatar", "art.avt", "\x16\x01\x1eon\x19\xDB\x05\x16\x08\x03\x02!\r\n", "--whole",
       CanvasOf("\x1b[0;1;33;44mon\xDB\xDB\xDB\xDB\xDB\x1b[3;2H!\r\n"), 9, false},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    dir.Write(c.name, c.bytes);
    const auto [code, said] = RunAnsiscreen("--png out.png " + c.options + " " + c.name);
    ASSERT_EQ(code, 0) << c.what << ": " << said;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << c.what;
    ASSERT_EQ(width, c.want.cols * c.dots) << c.what;
    ASSERT_EQ(height, c.want.rows * 16) << c.what;
    EXPECT_TRUE(got == Expected(c.want, c.dots, c.ice)) << c.what;
  }
  // Plain text is still played for the screen's outputs and for a picture of the last screen.
  const auto [text_rc, shown] = RunAnsiscreen("--text art.nfo");
  EXPECT_EQ(text_rc, 0) << shown;
  EXPECT_NE(shown.find("plain"), std::string::npos) << shown;
  const auto [screen_rc, said] = RunAnsiscreen("--png out.png art.nfo");
  EXPECT_EQ(screen_rc, 0) << said;
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(ReadPng("out.png", width, height, got));
  EXPECT_EQ(height, 400);
}

// --scale widens every dot to a square of pixels; --thumb shrinks the picture, each of its
// pixels the average of those it covers.
TEST(PngGolden, ScaledAndShrunkPictures) {
  test::TempDir dir;
  dir.Write("art.ans", "\x1b[1;33;44mABM0\xC4\xDB\x1b[0m\r\n\x1b[41m\xB0\xB1 x\r\n");
  Screen s(80, 25);
  s.Put(0, 0, "ABM0\xC4\xDB", 0x1E);
  s.Put(1, 0, "\xB0\xB1 x", 0x47);
  const std::vector<std::uint32_t> base = Expected(s, 9, false);
  for (const int scale : {2, 3}) {
    const std::string command = std::string("'") + SD_ANSISCREEN + "' --png out.png --scale " +
                                std::to_string(scale) + " art.ans >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << scale;
    int width = 0, height = 0;
    std::vector<std::uint32_t> got;
    ASSERT_TRUE(ReadPng("out.png", width, height, got)) << scale;
    ASSERT_EQ(width, 720 * scale);
    ASSERT_EQ(height, 400 * scale);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        ASSERT_EQ(got[static_cast<std::size_t>(y) * width + x],
                  base[static_cast<std::size_t>(y / scale) * 720 + x / scale])
            << scale << " at " << x << "," << y;
      }
    }
  }
  // A quarter across and down: each pixel the mean of a 4x4 square, every colour on its own.
  const std::string command =
      std::string("'") + SD_ANSISCREEN + "' --png out.png --thumb 180 art.ans >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int width = 0, height = 0;
  std::vector<std::uint32_t> got;
  ASSERT_TRUE(ReadPng("out.png", width, height, got));
  ASSERT_EQ(width, 180);
  ASSERT_EQ(height, 100);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int sum[3] = {};
      for (int k = 0; k < 16; ++k) {
        const std::uint32_t p = base[static_cast<std::size_t>(y * 4 + k / 4) * 720 + x * 4 + k % 4];
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<int>((p >> (16 - 8 * c)) & 0xFF);
      }
      const std::uint32_t px = got[static_cast<std::size_t>(y) * width + x];
      for (int c = 0; c < 3; ++c) {
        const int want = (sum[c] + 8) / 16;
        ASSERT_NEAR(static_cast<int>((px >> (16 - 8 * c)) & 0xFF), want, 1) << x << "," << y;
      }
    }
  }
}

// --png-dir: a picture of each file as a run of it alone makes it; a bad file is reported and
// the others are made all the same, and the exit code says that one failed.
TEST(PngGolden, ManyFilesInOneRun) {
  test::TempDir dir;
  dir.Write("one.ans", "\x1b[1;31mone\r\n");
  dir.Write("two.asc", "two\r\nlines\r\n");
  // The later file of the same name is larger, so that it would be made first.
  ASSERT_EQ(
      std::system("mkdir pictures other && cp one.ans other/one.ans && echo more >> other/one.ans"),
      0);
  struct Case {
    std::string files;
    int code;
    std::vector<std::string> made;
    std::vector<std::string> says;
  };
  const Case cases[] = {
      {"one.ans two.asc", 0, {"one.ans", "two.asc"}, {"2 files, 2 pictures, 0 failed"}},
      {"-j 1 one.ans missing.ans two.asc other/one.ans",
       1,
       {"one.ans", "two.asc"},
       {"4 files, 2 pictures, 2 failed", "  missing.ans: cannot read missing.ans",
        "  other/one.ans: its picture's name is an earlier file's"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(std::system("rm -f pictures/*"), 0);
    const auto [code, said] = RunAnsiscreen("--whole --png-dir pictures " + c.files);
    EXPECT_EQ(code, c.code) << c.files << ": " << said;
    for (const std::string& says : c.says)
      EXPECT_NE(said.find(says), std::string::npos) << c.files << ": " << said;
    for (const std::string& name : c.made) {
      const std::string command =
          std::string("'") + SD_ANSISCREEN + "' --whole --png alone.png " + name + " >/dev/null";
      ASSERT_EQ(std::system(command.c_str()), 0) << name;
      EXPECT_EQ(test::ReadFile("pictures/" + name + ".png"), test::ReadFile("alone.png")) << name;
    }
  }
}

TEST(PngGolden, BadPictureRequestsAreRefused) {
  struct Case {
    std::string args;
    int code;
    std::string says;
  };
  const Case cases[] = {
      {"--png out.png --dots 7 art.ans", 2, "--dots needs 8 or 9"},
      {"--ice art.ans", 2, "--dots, --ice, --whole, --scale, --thumb and --columns go with --png"},
      {"--dots 8 art.ans", 2,
       "--dots, --ice, --whole, --scale, --thumb and --columns go with --png"},
      {"--whole art.ans", 2,
       "--dots, --ice, --whole, --scale, --thumb and --columns go with --png"},
      {"--png out.png --rows 5 art.ans", 2, "--rows goes with --whole"},
      {"--png out.png --whole --rows 0 art.ans", 2, "--rows needs a number above 0"},
      {"--png no-such-folder/out.png --whole art.ans", 1, "cannot write no-such-folder/out.png"},
      {"--png out.png --scale 0 art.ans", 2, "--scale needs a number from 1 to 16"},
      {"--png out.png --scale 2 --thumb 100 art.ans", 2, "--scale and --thumb do not go together"},
      {"--png out.png --thumb 721 art.ans", 1, "a thumbnail is at most 720 pixels wide"},
      {"--png out.png art.ans art.ans", 2, "give exactly one FILE"},
      {"-j 2 art.ans", 2, "-j goes with --png-dir"},
      {"--png-dir . --text art.ans", 2, "--png-dir goes only with"},
      {"--png no-such-folder/out.png art.ans", 1, "cannot write no-such-folder/out.png"},
      {"--png out.png --columns 60 art.ans", 1,
       "art.ans plays on a console of 81 to 255 columns, or the mode's 80"},
      {"--png out.png --columns 256 art.ans", 1, "plays on a console of 81 to 255 columns"},
      {"--png out.png --mode 80x50 --columns 164 art.ans", 1,
       "plays on a console of 81 to 163 columns, or the mode's 80"},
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
