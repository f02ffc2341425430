// The window's cost per frame beyond the raster: the picture scaled into the window's pixels,
// whole (a screen that changed everywhere) and one cursor cell (a blink), at 1x, 2x and the
// 4:3 stretch of a 1920x1080 screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "pc/window/compose.h"
#include "pc/window/layout.h"

namespace {

void Compose(benchmark::State& state, int out_w, int out_h, pc::window::Aspect aspect,
             bool one_cell) {
  constexpr int kW = 720, kH = 400;
  std::vector<std::uint32_t> pic(kW * kH);
  for (std::size_t i = 0; i < pic.size(); ++i) pic[i] = static_cast<std::uint32_t>(i * 2654435761u);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(out_w) * out_h);
  pc::window::Compositor c;
  c.Layout(kW, kH, pc::window::PictureRect(out_w, out_h, kW, kH, aspect));
  for (auto _ : state) {
    const pc::window::Rect r = one_cell ? c.Draw(pic.data(), 208, 224, 90, 99, out.data(), out_w)
                                        : c.Draw(pic.data(), 0, kH, 0, kW, out.data(), out_w);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}

using pc::window::Aspect;
BENCHMARK_CAPTURE(Compose, whole_1x, 720, 400, Aspect::kSquare, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, whole_2x, 1920, 1080, Aspect::kSquare, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, whole_4_3, 1920, 1080, Aspect::kFourThree, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Compose, cursor_cell_2x, 1920, 1080, Aspect::kSquare, true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
