// Bytes through the console at each mode, once whole and once in random pieces: the cursor must
// stay on the screen, nothing outside the write page may change, and the split must not matter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pc/ansi_console.h"
#include "pc/video.h"

namespace {

void CheckCursor(const pc::Video& video) {
  const pc::CursorPos at = video.cursor(video.write_page());
  if (at.row < 0 || at.row >= video.rows() || at.col < 0 || at.col >= video.cols()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t control = data[0];
  ++data;
  --size;
  // The BIOS's modes, and the wide ones of pictures (0: the mode's own columns).
  struct Mode {
    int mode, cols;
  };
  static const Mode kModes[] = {{pc::kMode80x25, 0},   {pc::kMode80x50, 0},
                                {pc::kMode40x25, 0},   {pc::kMode80x25, 132},
                                {pc::kMode80x50, 163}, {pc::kMode80x25, 255}};
  constexpr int kModeCount = sizeof kModes / sizeof kModes[0];
  const Mode mode = kModes[control % kModeCount];

  // Sequences past the parser's 256 parameters are out of reach of small inputs: with the top
  // bit of the first byte set, a few 1Fh bytes each open one with 256 parameters, the rest of
  // the input going on from there.
  static std::vector<std::uint8_t> grown;
  if ((control & 0x80) != 0) {
    grown.clear();
    int left = 8;
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == 0x1F && left > 0) {
        --left;
        grown.insert(grown.end(), {0x1B, '['});
        for (int k = 0; k < 256; ++k) grown.insert(grown.end(), {'7', ';'});
      } else {
        grown.push_back(data[i]);
      }
    }
    data = grown.data();
    size = grown.size();
  }

  // One set of screens a mode, kept between runs: a run may change nothing but page 0, so
  // clearing that page gives the start state again.
  struct Screens {
    pc::Video whole, split, clean;
    bool ready = false;
  };
  static Screens screens[kModeCount];
  Screens& s = screens[control % kModeCount];
  if (!s.ready) {
    for (pc::Video* v : {&s.whole, &s.split, &s.clean}) {
      if (mode.cols != 0) {
        v->SetWideTextMode(mode.mode, mode.cols);
      } else {
        v->SetMode(mode.mode);
      }
    }
    s.ready = true;
  }
  for (pc::Video* v : {&s.whole, &s.split}) {
    v->ClearPage(0, 0x07);
    v->SetCursor(0, pc::CursorPos{});
  }
  pc::Video& whole = s.whole;
  pc::Video& split = s.split;
  const pc::Video& clean = s.clean;
  pc::AnsiConsole one(whole);
  pc::AnsiConsole many(split);
  int bells_one = 0, bells_many = 0;
  one.SetBell([&] { ++bells_one; });
  many.SetBell([&] { ++bells_many; });

  one.Write(data, size);
  CheckCursor(whole);

  std::uint32_t seed = control * 2654435761u + static_cast<std::uint32_t>(size);
  for (std::size_t pos = 0; pos < size;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 23, size - pos);
    many.Write(data + pos, n);
    CheckCursor(split);
    pos += n;
  }

  if (std::memcmp(whole.memory(), split.memory(), pc::Video::kMemoryBytes) != 0) std::abort();
  if (!(whole.cursor(0) == split.cursor(0)) || one.attribute() != many.attribute() ||
      one.wrap() != many.wrap() || bells_one != bells_many) {
    std::abort();
  }
  // Only the write page is ever touched, and the mode never changes.
  const std::size_t page = whole.page_bytes();
  if (std::memcmp(whole.memory() + page, clean.memory() + page, pc::Video::kMemoryBytes - page) !=
      0) {
    std::abort();
  }
  if (whole.mode() != clean.mode() || whole.cols() != clean.cols()) std::abort();
  return 0;
}
