// Playback at Speed 10 as a terminal sees it: the real clock, frames rendered at most 60 times
// a second by the terminal renderer into memory. Reports the time for the whole piece and the
// bytes the terminal would receive, beside one full repaint.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "artshow/artshow.h"
#include "pc/machine.h"
#include "pc/terminal/renderer.h"

namespace {

namespace fs = std::filesystem;
using pc::terminal::ColourDepth;

// The terminal backend's frame pacing without a tty: no input arrives until the piece is over,
// then one key ends the closing wait.
class RenderingBackend : public pc::Backend {
 public:
  void Attach(pc::Machine& machine) override { machine_ = &machine; }
  std::uint64_t NowUs() override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now() - start_)
                                          .count());
  }
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override {
    const std::uint64_t now = NowUs();
    if (now - last_frame_us_ >= 16667) Present(now);
    // Only the wait for the closing key blocks; it gets its key at once.
    if (wake_on_input && deadline_us - now > 1'000'000 && machine_->keyboard().Empty()) {
      Present(now);
      machine_->keyboard().Push(pc::CharKey('x'));
    }
  }
  std::uint64_t bytes() const { return bytes_; }
  std::uint64_t frames() const { return frames_; }

 private:
  void Present(std::uint64_t now) {
    last_frame_us_ = now;
    pc::terminal::BuildFrame(machine_->video(), ColourDepth::kTrueColour, frame_);
    out_.clear();
    renderer_.Render(frame_, static_cast<int>(machine_->video().scroll_count() - scrolls_), out_);
    scrolls_ = machine_->video().scroll_count();
    bytes_ += out_.size();
    ++frames_;
  }

  pc::Machine* machine_ = nullptr;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  pc::terminal::Renderer renderer_{ColourDepth::kTrueColour};
  pc::terminal::Frame frame_;
  std::string out_;
  std::uint64_t last_frame_us_ = 0, scrolls_ = 0, bytes_ = 0, frames_ = 0;
};

std::string MebibyteOfArt() {
  std::string art;
  unsigned x = 7;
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

void BM_PlaybackSpeed10OnTerminal(benchmark::State& state) {
  const fs::path dir = fs::temp_directory_path() / ("artshow-term-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  const std::string art = MebibyteOfArt();
  if (std::FILE* f = std::fopen("BIG.ANS", "wb")) {
    std::fwrite(art.data(), 1, art.size(), f);
    std::fclose(f);
  }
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
  fs::current_path(previous);
  fs::remove_all(dir);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * art.size()));
  state.counters["terminal_bytes"] = static_cast<double>(bytes);
  state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_PlaybackSpeed10OnTerminal)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
