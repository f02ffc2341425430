// What a terminal that draws images is sent, in bytes, and how long a frame takes to make:
// the viewer's main screen drawn whole, one changed row (the list's highlight moving), and an
// art line scrolled in during playback, which changes every row of the picture. Sixel and the
// kitty protocol, each beside `text_bytes`, what the text renderer sends for the same frame.
// The terminal is a full-HD one: 213x54 cells of 9x20, the picture at twice its size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/raster/raster.h"
#include "pc/terminal/picture.h"
#include "pc/terminal/renderer.h"
#include "pc/video.h"

namespace {

using pc::terminal::ImageProtocol;

std::vector<std::uint8_t> Cells(const char* name) {
  const std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.find_last_of('/') + 1) + "../tests/golden/" + name,
                   std::ios::binary);
  std::vector<std::uint8_t> cells((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  cells.resize(8000, 0x07);
  return cells;
}

void Load(pc::Video& v, const std::vector<std::uint8_t>& cells, int first_row = 0) {
  v.SetMode(pc::kMode80x50);
  for (int r = 0; r < 50; ++r)
    std::copy_n(cells.begin() + static_cast<std::ptrdiff_t>((first_row + r) % 50 * 160), 160,
                v.Page(0) + r * 160);
}

struct Rig {
  explicit Rig(ImageProtocol p)
      : protocol(p),
        layout(pc::terminal::LayoutPicture(213, 54, 9, 20, 720, 400)),
        text(pc::terminal::ColourDepth::k16) {
    text.SetTerminalSize(80, 50);
  }
  // The bytes of the frame that shows `v`, drawn whole or only where it changed.
  std::size_t Show(const pc::Video& v, bool whole) {
    const pc::raster::FrameSize size = pc::raster::SizeOf(v);
    now.resize(size.pixels());
    shown.resize(size.pixels());
    pc::raster::RenderFrame(v, {}, {}, now.data());
    const pc::raster::Rect changed =
        pc::raster::TakeChanged(now.data(), shown.data(), size, 0, v.rows(), v.rows(), whole);
    out.clear();
    pc::terminal::DrawChanged(protocol, shown.data(), size, layout, changed, whole, out);
    return out.size();
  }
  std::size_t Text(const pc::Video& v, int scrolled = 0) {
    pc::terminal::BuildFrame(v, text.depth(), frame);
    text_out.clear();
    text.Render(frame, scrolled, text_out);
    return text_out.size();
  }
  ImageProtocol protocol;
  pc::terminal::PictureLayout layout;
  std::vector<std::uint32_t> now, shown;
  std::string out, text_out;
  pc::terminal::Renderer text;
  pc::terminal::Frame frame;
};

ImageProtocol Protocol(const benchmark::State& state) {
  return state.range(0) ? ImageProtocol::kKitty : ImageProtocol::kSixel;
}

void Report(benchmark::State& state, std::size_t bytes, std::size_t text_bytes) {
  state.SetLabel(state.range(0) ? "kitty" : "sixel");
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["text_bytes"] = static_cast<double>(text_bytes);
}

void BM_ImagesMainScreen(benchmark::State& state) {
  pc::Video v;
  Load(v, Cells("artshow-main.80x50.cells"));
  Rig rig(Protocol(state));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = rig.Show(v, true);
  Report(state, bytes, rig.Text(v));
}
BENCHMARK(BM_ImagesMainScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImagesOneChangedRow(benchmark::State& state) {
  pc::Video v;
  Load(v, Cells("artshow-main.80x50.cells"));
  Rig rig(Protocol(state));
  rig.Show(v, true);
  rig.Text(v);
  std::size_t bytes = 0, text_bytes = 0;
  bool on = false;
  for (auto _ : state) {
    // The highlight on row 20 and off again: one row's colours each frame.
    on = !on;
    for (int col = 10; col < 70; ++col) v.Cell(0, 20, col)[1] = on ? 0x1F : 0x07;
    bytes = rig.Show(v, false);
    state.PauseTiming();
    text_bytes = rig.Text(v);
    state.ResumeTiming();
  }
  Report(state, bytes, text_bytes);
}
BENCHMARK(BM_ImagesOneChangedRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ImagesScrolledArtLine(benchmark::State& state) {
  const std::vector<std::uint8_t> art = Cells("NAUWH-VN.80x50.cells");
  pc::Video v;
  Rig rig(Protocol(state));
  int first = 0;
  Load(v, art, first);
  rig.Show(v, true);
  rig.Text(v);
  std::size_t bytes = 0, text_bytes = 0;
  for (auto _ : state) {
    Load(v, art, ++first);
    bytes = rig.Show(v, false);
    state.PauseTiming();
    text_bytes = rig.Text(v, 1);
    state.ResumeTiming();
  }
  Report(state, bytes, text_bytes);
}
BENCHMARK(BM_ImagesScrolledArtLine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
