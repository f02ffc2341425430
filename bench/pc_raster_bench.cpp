// The VGA raster's frame time: a whole screen of random cells, with blinking ones and the
// cursor, at 80x25 (8x16 font) and 80x50 (8x8 font), 9-dot cells (720x400) and 8-dot.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pc/raster/raster.h"
#include "pc/video.h"

namespace {

void RasterFrame(benchmark::State& state, int mode, int dots) {
  pc::Video video;
  video.SetMode(mode);
  std::mt19937 rng(7);
  std::uint8_t* page = video.Page(0);
  for (int i = 0; i < video.cols() * video.rows(); ++i) {
    page[i * 2] = static_cast<std::uint8_t>(rng());
    page[i * 2 + 1] = static_cast<std::uint8_t>(rng());
  }
  video.SetCursor(0, pc::CursorPos{10, 10});
  pc::raster::Options options;
  options.cell_dots = dots;
  std::vector<std::uint32_t> pixels(pc::raster::SizeOf(video, options).pixels());
  std::uint64_t us = 0;
  for (auto _ : state) {
    pc::raster::RenderFrame(video, pc::raster::PhaseAt(us), options, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
    us += 14286;  // one frame at 70 Hz, so the phases turn as they do on screen
  }
  state.counters["pixels"] = static_cast<double>(pixels.size());
}

BENCHMARK_CAPTURE(RasterFrame, 80x25, pc::kMode80x25, 9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RasterFrame, 80x50, pc::kMode80x50, 9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RasterFrame, 40x25, pc::kMode40x25, 9)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(RasterFrame, 80x50_8dot, pc::kMode80x50, 8)->Unit(benchmark::kMicrosecond);

}  // namespace
