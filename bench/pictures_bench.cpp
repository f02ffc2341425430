// The time from a picture's bytes to its frame on screen (decoded or drawn, put into video
// memory, drawn by the raster), for every RIPscrip scene and GIF picture of the corpus and the
// demo pack, each beside the time to play an 80x25 ANSI screen of the same size in bytes
// through the console driver and draw its frame. A scene must be on screen well under 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/picture/gif.h"
#include "pc/picture/show.h"
#include "pc/raster/raster.h"
#include "pc/rip/scene.h"
#include "pc/rip/show.h"
#include "pc/video.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Frame(const pc::Video& video, std::vector<std::uint32_t>& pixels) {
  pc::raster::RenderFrame(video, pc::raster::Phase{}, pc::raster::Options{}, pixels);
  benchmark::DoNotOptimize(pixels.data());
  benchmark::ClobberMemory();
}

void Picture(benchmark::State& state, const std::string& bytes, bool gif) {
  pc::Video video;
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    if (gif) {
      pc::picture::IndexedPicture picture;
      std::string error;
      if (!pc::picture::DecodeGif(bytes, picture, error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      pc::picture::ShowPicture(picture, video);
    } else {
      pc::rip::Page page;
      pc::rip::DrawScene(bytes, page);
      pc::rip::ShowPage(page, video);
    }
    Frame(video, pixels);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Coloured 80-column lines, as much of them as the picture has bytes.
std::string AnsiOfSize(std::size_t size) {
  std::string art;
  for (int line = 0; art.size() < size; ++line) {
    art += "\x1b[" + std::to_string(30 + line % 8) + ";4" + std::to_string(line % 7) + "m";
    for (int col = 0; col < 79; ++col) art += static_cast<char>(0xB0 + (col + line) % 4);
    art += "\r\n";
  }
  art.resize(size);
  return art;
}

void Ansi(benchmark::State& state, const std::string& bytes) {
  pc::Video video;
  std::vector<std::uint32_t> pixels;
  for (auto _ : state) {
    video.SetMode(pc::kMode80x25);
    pc::AnsiConsole console(video);
    artshow::MemorySource source(bytes.data(), bytes.size());
    artshow::LineReader reader(source, artshow::LineRules{});
    artshow::ConsolePlaySink sink(console);
    artshow::PlayLines(reader, sink);
    Frame(video, pixels);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& dir : {std::filesystem::path(SD_SOURCE_DIR) / "demo",
                                           std::filesystem::path(SD_CORPUS_DIR) / "other"}) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) files.push_back(entry);
  }
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext != ".GIF" && ext != ".RIP") continue;
    const std::string bytes = ReadFile(path);
    const std::string name = path.filename().string();
    benchmark::RegisterBenchmark(("Picture/" + name).c_str(), Picture, bytes, ext == ".GIF")
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("AnsiOfTheSameSize/" + name).c_str(), Ansi,
                                 AnsiOfSize(bytes.size()))
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
