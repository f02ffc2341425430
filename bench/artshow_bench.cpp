// The viewer's start-up on a full pack and its playback at Speed 10, on the headless machine
// (a virtual clock, so what is timed is the viewer's own work and the console driver's).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "artshow/artshow.h"
#include "pc/headless/headless_backend.h"
#include "pc/machine.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own as the current directory while it lives.
class Pack {
 public:
  Pack() {
    path_ = fs::temp_directory_path() / ("artshow-bench-" + std::to_string(::getpid()));
    fs::create_directories(path_);
    previous_ = fs::current_path();
    fs::current_path(path_);
  }
  ~Pack() {
    fs::current_path(previous_);
    fs::remove_all(path_);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::FILE* f = std::fopen((path_ / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

 private:
  fs::path path_, previous_;
};

struct Machine {
  pc::HeadlessBackend backend;
  pc::Machine machine{backend};
  pc::MachineInstall install{machine};
  Machine() { machine.console().Init(); }
};

std::string HeaderLine(int i) {
  std::string artist = "Artist " + std::to_string(i);
  artist.resize(18, ' ');
  return "\x1b[0;30mSHOW" + artist + "Description of piece " + std::to_string(i) + "\r\n";
}

// 600 files, as many as the six tables hold, each with a header and 4 KiB of art after it.
void MakeFullPack(const Pack& pack) {
  const std::string art(4096, '\xdb');
  const char* exts[] = {"SDA", "ANS", "SDF", "LGO", "GIF", "RIP", "SDL", "LIT", "NFO"};
  const int per_ext[] = {75, 75, 50, 50, 100, 100, 50, 50, 50};
  int n = 0;
  for (int e = 0; e < 9; ++e)
    for (int i = 0; i < per_ext[e]; ++i, ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "F%04d.%s", n, exts[e]);
      pack.Write(name, HeaderLine(n) + art);
    }
}

void BM_StartUpToFirstScreen(benchmark::State& state) {
  Pack pack;
  MakeFullPack(pack);
  std::uint64_t bytes = 0, files = 0;
  for (auto _ : state) {
    Machine m;
    artshow::StartUp();
    m.machine.console().ClrScr();
    artshow::SetScreenRows(50);
    artshow::DrawMainScreen();
    bytes = artshow::Catalogue.bytes_read;
    files = 0;
    for (int c = 1; c <= artshow::kCategoryCount; ++c) files += artshow::Catalogue.FileCount[c];
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["bytes_read"] = static_cast<double>(bytes);
  state.counters["bytes_read_per_file"] =
      files ? static_cast<double>(bytes) / static_cast<double>(files) : 0;
}
BENCHMARK(BM_StartUpToFirstScreen)->Unit(benchmark::kMillisecond);

// A 1 MiB piece of typical art: coloured block runs in lines of 79 columns.
std::string MebibyteOfArt() {
  std::string art;
  unsigned x = 1;
  while (art.size() < (1u << 20)) {
    for (int run = 0; run < 8; ++run) {
      x = x * 1103515245u + 12345u;
      art += "\x1b[" + std::to_string(30 + (x >> 16) % 8) + ";" +
             std::to_string(40 + (x >> 20) % 8) + "m";
      art += std::string(9, "\xdb\xb2\xb1\xb0\xdc\xdf  "[(x >> 24) % 8]);
    }
    art += "\x1b[0m\r\n";
  }
  return art;
}

void BM_PlaybackSpeed10(benchmark::State& state) {
  Pack pack;
  const std::string art = MebibyteOfArt();
  pack.Write("BIG.ANS", art);
  for (auto _ : state) {
    Machine m;
    artshow::StartUp();
    // The closing key comes after the piece: virtual time passes only at the key tests.
    m.backend.Pause(2000);
    m.backend.Type("x");
    artshow::PlayAnsiFile("BIG.ANS", 2, 10);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
  state.counters["file_bytes"] = static_cast<double>(art.size());
}
BENCHMARK(BM_PlaybackSpeed10)->Unit(benchmark::kMillisecond);

}  // namespace
