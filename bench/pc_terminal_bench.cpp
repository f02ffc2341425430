// What the terminal renderer writes, in bytes, for the frames a person meets: the first frame
// of an 80x50 art screen, one changed cell, a moving highlight, a line of art scrolled in during
// playback, and an idle second. Each beside `full_bytes`, a full repaint of the same frame.
// The art is a real cell dump from tests/golden when the source tree is at hand (PC_BENCH_CELLS
// names another), else a synthetic screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pc/terminal/renderer.h"
#include "pc/video.h"

namespace {

using pc::terminal::ColourDepth;
using pc::terminal::Frame;
using pc::terminal::Renderer;

std::vector<std::uint8_t> ArtCells() {
  std::string path;
  if (const char* env = std::getenv("PC_BENCH_CELLS")) {
    path = env;
  } else {
    const std::string here = __FILE__;
    path = here.substr(0, here.find_last_of('/') + 1) + "../tests/golden/NAUWH-VN.80x50.cells";
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> cells((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (cells.size() == 8000) return cells;
  // Synthetic art: shaded runs of a few colours between stretches of black.
  std::mt19937 rng(5);
  static constexpr std::uint8_t kChars[] = {0xDB, 0xB2, 0xB1, 0xB0, 0xDC, 0xDF, ' ', ' ', ' ', ' '};
  std::uint8_t attr = 0x07, ch = ' ';
  for (int i = 0; i < 4000; ++i) {
    if (rng() % 5 == 0) ch = kChars[rng() % std::size(kChars)];
    if (rng() % 9 == 0) attr = static_cast<std::uint8_t>(rng() % 16);
    cells.push_back(ch);
    cells.push_back(attr);
  }
  cells.resize(8000);
  return cells;
}

void Load(pc::Video& v, const std::vector<std::uint8_t>& cells, int first_row = 0) {
  const std::size_t row_bytes = 160;
  for (int r = 0; r < v.rows(); ++r) {
    const std::size_t from = ((first_row + r) % 50) * row_bytes;
    std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>(from), row_bytes,
                v.Page(0) + r * row_bytes);
  }
}

ColourDepth Depth(const benchmark::State& state) {
  return state.range(0) ? ColourDepth::kTrueColour : ColourDepth::k16;
}

struct Rig {
  explicit Rig(ColourDepth depth) : renderer(depth) { renderer.SetTerminalSize(80, 50); }
  std::size_t Show(const pc::Video& v, int scrolled = 0) {
    pc::terminal::BuildFrame(v, renderer.depth(), frame);
    out.clear();
    renderer.Render(frame, scrolled, out);
    return out.size();
  }
  std::size_t FullRepaintOf(const pc::Video& v) {
    Rig fresh(renderer.depth());
    return fresh.Show(v);
  }
  Renderer renderer;
  Frame frame;
  std::string out;
};

void SetCounters(benchmark::State& state, double bytes, double full) {
  state.counters["bytes"] = bytes;
  state.counters["full_bytes"] = full;
}

// Bytes a frame, beside a full repaint of the last frame.
void SetPerFrameCounters(benchmark::State& state, std::size_t bytes, std::size_t frames, Rig& rig,
                         const pc::Video& v) {
  SetCounters(state, static_cast<double>(bytes) / static_cast<double>(frames),
              static_cast<double>(rig.FullRepaintOf(v)));
}

// A first frame is a full repaint by definition.
void MeasureFirstFrame(benchmark::State& state, const pc::Video& v) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    Rig rig(Depth(state));
    bytes = rig.Show(v);
    benchmark::DoNotOptimize(rig.out.data());
  }
  SetCounters(state, static_cast<double>(bytes), static_cast<double>(bytes));
}

void BM_TerminalFirstFrameArt80x50(benchmark::State& state) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  Load(v, ArtCells());
  MeasureFirstFrame(state, v);
}
BENCHMARK(BM_TerminalFirstFrameArt80x50)->Arg(1)->Arg(0);

// The worst case: every cell a different glyph and colour pair from its neighbour.
void BM_TerminalFirstFrameEveryCellDifferent(benchmark::State& state) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  for (int i = 0; i < 4000; ++i) {
    v.Page(0)[i * 2] = static_cast<std::uint8_t>(0xB0 + i % 3);
    v.Page(0)[i * 2 + 1] = static_cast<std::uint8_t>((i * 37) & 0x7F);
  }
  MeasureFirstFrame(state, v);
}
BENCHMARK(BM_TerminalFirstFrameEveryCellDifferent)->Arg(1)->Arg(0);

void BM_TerminalOneChangedCell(benchmark::State& state) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  Load(v, ArtCells());
  Rig rig(Depth(state));
  rig.Show(v);
  std::size_t bytes = 0, frames = 0;
  std::uint8_t* cell = v.Cell(0, 25, 40);
  for (auto _ : state) {
    cell[0] = static_cast<std::uint8_t>(cell[0] == 'A' ? 'B' : 'A');
    cell[1] = 0x1E;
    bytes += rig.Show(v);
    ++frames;
  }
  SetPerFrameCounters(state, bytes, frames, rig, v);
}
BENCHMARK(BM_TerminalOneChangedCell)->Arg(1)->Arg(0);

// A menu of 20 items on blue; the highlight bar (white on cyan, 30 cells) moves down one item.
void BM_TerminalMovingHighlight(benchmark::State& state) {
  pc::Video v;
  const std::string item = "  Item of the menu, its name   ";
  auto draw = [&v, &item](int highlighted) {
    for (int i = 0; i < 20; ++i) {
      for (std::size_t c = 0; c < item.size(); ++c) {
        std::uint8_t* cell = v.Cell(0, 3 + i, 10 + static_cast<int>(c));
        cell[0] = static_cast<std::uint8_t>(item[c]);
        cell[1] = i == highlighted ? 0x3F : 0x17;
      }
    }
  };
  draw(0);
  Rig rig(Depth(state));
  rig.Show(v);
  std::size_t bytes = 0, frames = 0;
  int at = 0;
  for (auto _ : state) {
    at = (at + 1) % 20;
    draw(at);
    bytes += rig.Show(v);
    ++frames;
  }
  SetPerFrameCounters(state, bytes, frames, rig, v);
}
BENCHMARK(BM_TerminalMovingHighlight)->Arg(1)->Arg(0);

// Playback at 80x50: the page scrolls up one line and the next line of the art comes in.
void BM_TerminalArtLineScrolledIn(benchmark::State& state) {
  const std::vector<std::uint8_t> art = ArtCells();
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  Load(v, art);
  Rig rig(Depth(state));
  rig.Show(v);
  std::size_t bytes = 0, frames = 0;
  int next_row = 50;
  for (auto _ : state) {
    v.ScrollUp(0, 1, 0x07);
    std::copy_n(art.begin() + (next_row % 50) * 160, 160, v.Cell(0, 49, 0));
    ++next_row;
    bytes += rig.Show(v, 1);
    ++frames;
  }
  SetPerFrameCounters(state, bytes, frames, rig, v);
}
BENCHMARK(BM_TerminalArtLineScrolledIn)->Arg(1)->Arg(0);

// Sixty frames of an unchanged screen, as a program waiting for a key presents them.
void BM_TerminalIdleSecond(benchmark::State& state) {
  pc::Video v;
  v.SetMode(pc::kMode80x50);
  Load(v, ArtCells());
  Rig rig(Depth(state));
  rig.Show(v);
  std::size_t bytes = 0, seconds = 0;
  for (auto _ : state) {
    for (int frame = 0; frame < 60; ++frame) bytes += rig.Show(v);
    ++seconds;
  }
  SetCounters(state, static_cast<double>(bytes) / static_cast<double>(seconds),
              static_cast<double>(rig.FullRepaintOf(v)));
}
BENCHMARK(BM_TerminalIdleSecond)->Arg(1)->Arg(0);

}  // namespace
