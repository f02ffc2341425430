// The viewer's start-up on a full pack and its playback at Speed 10: on the headless machine (a
// virtual clock, so what is timed is the viewer's own work and the console driver's), and as a
// terminal sees it (the real clock, frames rendered at most 60 times a second into memory: the
// time for the whole piece and the bytes the terminal would receive).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "artshow/artshow.h"
#include "pc/headless/headless_backend.h"
#include "pc/machine.h"
#include "pc/terminal/renderer.h"
#include "pc/zip_drive.h"

namespace {

namespace fs = std::filesystem;
using pc::terminal::ColourDepth;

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
  return std::string(artshow::kHeaderMark) + artist + "Description of piece " + std::to_string(i) +
         "\r\n";
}

// 600 files times `scale`, as many as the six tables hold (and more), each with a header and
// 4 KiB of art after it.
void MakeFullPack(const Pack& pack, int scale = 1) {
  const std::string art(4096, '\xdb');
  const char* exts[] = {"SDA", "ANS", "SDF", "LGO", "GIF", "RIP", "SDL", "LIT", "NFO"};
  const int per_ext[] = {75, 75, 50, 50, 100, 100, 50, 50, 50};
  int n = 0;
  for (int e = 0; e < 9; ++e)
    for (int i = 0; i < per_ext[e] * scale; ++i, ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "F%05d.%s", n, exts[e]);
      pack.Write(name, HeaderLine(n) + art);
    }
}

// The files the catalogue of the last start-up holds, over all categories.
std::uint64_t ListedFiles() {
  std::uint64_t files = 0;
  for (int c = 1; c <= artshow::kCategoryCount; ++c) files += artshow::Catalogue.FileCount[c];
  return files;
}

// Arg: the files in the folder, 600 (the yardstick) or 6000; both list 594.
void BM_StartUpToFirstScreen(benchmark::State& state) {
  Pack pack;
  MakeFullPack(pack, static_cast<int>(state.range(0) / 600));
  std::uint64_t bytes = 0, files = 0;
  for (auto _ : state) {
    Machine m;
    artshow::StartUp();
    m.machine.console().ClrScr();
    artshow::SetScreenRows(50);
    artshow::DrawMainScreen();
    bytes = artshow::Catalogue.bytes_read;
    files = ListedFiles();
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["bytes_read"] = static_cast<double>(bytes);
  state.counters["bytes_read_per_file"] =
      files ? static_cast<double>(bytes) / static_cast<double>(files) : 0;
}
BENCHMARK(BM_StartUpToFirstScreen)->Arg(600)->Arg(6000)->Unit(benchmark::kMillisecond);

// One start-up between two marks that bench/artshow_startup_calls.sh finds in a system call
// trace, to count the calls the listing and the catalogue make for each listed file.
void BM_StartUpCalls(benchmark::State& state) {
  Pack pack;
  MakeFullPack(pack, static_cast<int>(state.range(0) / 600));
  for (auto _ : state) {
    Machine m;
    access("artshow-bench: start-up begins", F_OK);
    artshow::StartUp();
    access("artshow-bench: start-up ends", F_OK);
  }
  state.counters["files"] = static_cast<double>(ListedFiles());
}
BENCHMARK(BM_StartUpCalls)->Arg(600)->Arg(6000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick for the listing: the host's own read of the same 6000-file folder, names only.
void BM_PlainDirectoryRead(benchmark::State& state) {
  Pack pack;
  MakeFullPack(pack, 10);
  std::size_t names = 0;
  for (auto _ : state) {
    names = 0;
    for (const auto& e : fs::directory_iterator(".")) names += !e.path().empty();
    benchmark::DoNotOptimize(names);
  }
  state.counters["names"] = static_cast<double>(names);
}
BENCHMARK(BM_PlainDirectoryRead)->Unit(benchmark::kMillisecond);

// Arg: long names without an 8.3 form, all of one shape (photos straight from a camera).
void BM_StartUpLongNames(benchmark::State& state) {
  Pack pack;
  for (int i = 0; i < state.range(0); ++i)
    pack.Write("IMG_" + std::to_string(100000 + i) + ".jpeg", "");
  for (auto _ : state) {
    Machine m;
    artshow::StartUp();
    benchmark::DoNotOptimize(artshow::Catalogue.FileCount[1]);
  }
}
BENCHMARK(BM_StartUpLongNames)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same 600-file pack as a ZIP archive of deflated entries, viewed without unpacking: the
// yardstick is BM_StartUpToFirstScreen/600 on the unpacked folder.
void BM_StartUpFromZip(benchmark::State& state) {
  Pack pack;
  MakeFullPack(pack);
  int error = 0;
  zip_t* archive = zip_open("../artshow-bench-pack.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  for (const auto& name : names) {
    zip_source_t* source = zip_source_file(archive, name.c_str(), 0, -1);
    zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_RAW);
  }
  zip_close(archive);
  const std::string path = (fs::current_path().parent_path() / "artshow-bench-pack.zip").string();
  std::uint64_t files = 0;
  for (auto _ : state) {
    Machine m;
    std::string why;
    m.machine.dos().MountArchive(pc::ZipDrive::Open(path, why));
    artshow::StartUp();
    m.machine.console().ClrScr();
    artshow::SetScreenRows(50);
    artshow::DrawMainScreen();
    files = ListedFiles();
  }
  fs::remove(path);
  state.counters["files"] = static_cast<double>(files);
}
BENCHMARK(BM_StartUpFromZip)->Unit(benchmark::kMillisecond);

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

// Start-up with one deflated piece of N MiB in a ZIP archive: its record is looked for by
// inflating it once, so start-up grows with the piece's inflated size.
void BM_StartUpFromZipLargeEntry(benchmark::State& state) {
  Pack pack;
  std::string art;
  for (int i = 0; i < state.range(0); ++i) art += MebibyteOfArt();
  pack.Write("BIG.ANS", art + "\x1a" + std::string("SAUCE00") + std::string(121, ' '));
  int error = 0;
  zip_t* archive = zip_open("../artshow-bench-large.zip", ZIP_CREATE | ZIP_TRUNCATE, &error);
  zip_file_add(archive, "BIG.ANS", zip_source_file(archive, "BIG.ANS", 0, -1), ZIP_FL_ENC_RAW);
  zip_close(archive);
  const std::string path = (fs::current_path().parent_path() / "artshow-bench-large.zip").string();
  for (auto _ : state) {
    Machine m;
    std::string why;
    m.machine.dos().MountArchive(pc::ZipDrive::Open(path, why));
    artshow::StartUp();
    benchmark::DoNotOptimize(artshow::Catalogue.FileCount[1]);
  }
  fs::remove(path);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(art.size()));
}
BENCHMARK(BM_StartUpFromZipLargeEntry)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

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

// The terminal backend's frame pacing without a tty: no input arrives until the piece is over,
// then one key ends the closing wait.
class RenderingBackend : public pc::Backend {
 public:
  RenderingBackend() { renderer_.SetTerminalSize(80, 50); }
  void Attach(pc::Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
  }
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override {
    const std::uint64_t now = NowUs();
    if (now - last_frame_us_ >= 16667) Present(now);
    // Only the wait for the closing key blocks; it gets its key at once.
    if (wake_on_input && deadline_us - now > 1'000'000 && host_->keyboard().Empty()) {
      Present(now);
      host_->keyboard().Push(pc::CharKey('x'));
    }
  }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t frames() const { return frames_; }

 private:
  void Present(std::uint64_t now) {
    last_frame_us_ = now;
    pc::terminal::BuildFrame(host_->video(), ColourDepth::kTrueColour, frame_);
    out_.clear();
    renderer_.Render(frame_, static_cast<int>(host_->video().scroll_count() - scrolls_), out_);
    scrolls_ = host_->video().scroll_count();
    bytes_ += out_.size();
    ++frames_;
  }

  pc::Host* host_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  pc::terminal::Renderer renderer_{ColourDepth::kTrueColour};
  pc::terminal::Frame frame_;
  std::string out_;
  std::uint64_t last_frame_us_ = 0, scrolls_ = 0, bytes_ = 0, frames_ = 0;
};

void BM_PlaybackSpeed10OnTerminal(benchmark::State& state) {
  Pack pack;
  const std::string art = MebibyteOfArt();
  pack.Write("BIG.ANS", art);
  std::uint64_t bytes = 0, frames = 0;
  for (auto _ : state) {
    RenderingBackend backend;
    pc::Machine machine(backend);
    pc::MachineInstall install(machine);
    machine.console().Init();
    artshow::StartUp();
    artshow::PlayAnsiFile("BIG.ANS", state.range(0), 10);
    bytes = backend.bytes();
    frames = backend.frames();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_PlaybackSpeed10OnTerminal)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
