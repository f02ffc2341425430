// Real art played the viewer's way (line by line, each line then CR LF) against cell dumps that
// were checked by eye (tests/golden/README.md), and properties every corpus file must keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/video.h"
#include "support/harness.h"

namespace {

struct Played {
  std::string cells;
  pc::CursorPos cursor;
};

Played Play(const std::string& bytes, int mode, std::uint64_t lines = 0) {
  pc::Video video;
  video.SetMode(mode);
  pc::AnsiConsole console(video);
  artshow::MemorySource source(bytes.data(), bytes.size());
  artshow::LineReader reader(source);
  artshow::ConsolePlaySink sink(console, lines);
  artshow::PlayLines(reader, sink);
  const std::size_t size = static_cast<std::size_t>(video.cols()) * video.rows() * 2;
  return {std::string(reinterpret_cast<const char*>(video.Page(0)), size), video.cursor(0)};
}

TEST(AnsiGolden, RealArtMatchesCheckedDumps) {
  SD_REQUIRE_CORPUS();
  struct Case {
    const char* file;
    int mode;
    std::uint64_t lines;  // 0: all
    const char* golden;
    pc::CursorPos cursor;  // 0-based
  };
  const Case cases[] = {
      // Rows joined by ESC[A ESC[79C: column 80 of the row above, then on at once below.
      {"ansi/ga-main.ans", pc::kMode80x25, 0, "ga-main.80x25.cells", {22, 0}},
      // The picture drawn by ESC[s at line ends and ESC[u at the next line's start.
      {"ansi/NAUWH-VN.ANS", pc::kMode80x25, 59, "NAUWH-VN.59-lines.80x25.cells", {24, 0}},
      {"ansi/NAUWH-VN.ANS", pc::kMode80x50, 0, "NAUWH-VN.80x50.cells", {49, 0}},
      // Every line fills column 80 and is followed by CR LF: a blank row after each.
      {"ansi/chat.ans", pc::kMode80x50, 0, "chat.80x50.cells", {48, 0}},
      // The CR LF after the Ctrl-Z must not scroll the screen.
      {"ansi/kia3a.ans", pc::kMode80x25, 0, "kia3a.80x25.cells", {24, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    const Played got = Play(test::ReadFile(test::CorpusPath(c.file)), c.mode, c.lines);
    test::ExpectGoldenCells(c.golden, got.cells, c.mode == pc::kMode40x25 ? 40 : 80);
    EXPECT_EQ(got.cursor, c.cursor) << "cursor " << got.cursor.row + 1 << " " << got.cursor.col + 1;
  }
}

// Plays into the console and notes any NUL or Ctrl-Z played and any cursor off the screen.
struct WatchedSink : artshow::ConsolePlaySink {
  WatchedSink(pc::AnsiConsole& console, const pc::Video& screen)
      : ConsolePlaySink(console), video(screen) {}
  void Write(const std::uint8_t* p, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) clean = clean && p[i] != 0 && p[i] != 0x1A;
    ConsolePlaySink::Write(p, n);
    const pc::CursorPos at = video.cursor(0);
    clean = clean && at.row >= 0 && at.row < video.rows() && at.col >= 0 && at.col < video.cols();
  }
  const pc::Video& video;
  bool clean = true;
};

TEST(AnsiGolden, EveryCorpusFilePlaysWithinTheScreen) {
  SD_REQUIRE_CORPUS();
  int files = 0;
  for (const char* folder : {"ansi", "text"}) {
    for (const auto& entry : std::filesystem::directory_iterator(test::CorpusPath(folder))) {
      const std::string bytes = test::ReadFile(entry.path().string());
      for (int mode : {pc::kMode80x25, pc::kMode80x50, pc::kMode40x25}) {
        SCOPED_TRACE(entry.path().filename().string() + " mode " + std::to_string(mode));
        pc::Video video;
        video.SetMode(mode);
        pc::AnsiConsole console(video);
        artshow::MemorySource source(bytes.data(), bytes.size());
        artshow::LineReader reader(source, 512);
        WatchedSink sink(console, video);
        artshow::PlayLines(reader, sink);
        EXPECT_TRUE(sink.clean) << "a NUL or Ctrl-Z was played, or the cursor left the screen";
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(video.mode(), mode) << "a sequence switched the mode";
      }
      ++files;
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
