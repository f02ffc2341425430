// Console throughput: a corpus fed line by line as the viewer does (each line, then CR LF) at
// 80x25 and 80x50, beside two floors over the same bytes: memchr for the line ends, and a plain
// teletype that copies bytes into cells with CR, LF, wrap and scroll but parses no escapes; and
// beside libvterm, a general terminal library, as a yardstick. A summary at the end sets each
// figure beside its yardsticks from the same run.
// PC_BENCH_ANSI and PC_BENCH_TEXT name a corpus file or folder (every file in it, in name
// order); without them a synthetic corpus is made. From the repository:
//   PC_BENCH_ANSI=../shared/corpus/ansi taskset -c 2 build-release/bin/pc_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#if defined(PC_BENCH_LIBVTERM)
#include <vterm.h>
#endif

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/video.h"

// Every allocation of the process, so that the steady state can be shown to make none.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}

// Out of line: inlined, g++ pairs the malloc inside with a sized delete and warns of a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr std::size_t kSyntheticBytes = 4u << 20;

// A corpus split into the lines the viewer hands to the console.
struct Corpus {
  std::string text;                                        // every line's bytes, one after another
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // offset, length
  std::uint64_t counted = 0;                               // the file's bytes before its Ctrl-Z
};

class Random {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }

 private:
  std::uint64_t state_ = 0x5D1E5D1Eull;
};

// Block art: an SGR before most runs of CP437 blocks, cursor-forward runs, rows of up to 80
// columns (some exactly 80), now and then a save/restore pair or a positioning sequence.
std::string SyntheticAnsi() {
  static const char kBlocks[] = "\xb0\xb1\xb2\xdb\xdc\xdd\xde\xdf  \xfe\xfa";
  static const char* const kSgr[] = {"\x1b[0;1;34m",  "\x1b[1;30m", "\x1b[0;36m", "\x1b[37;44m",
                                     "\x1b[1;33;41m", "\x1b[0m",    "\x1b[35m",   "\x1b[1;47m"};
  Random rnd;
  std::string out;
  int line = 0;
  while (out.size() < kSyntheticBytes) {
    if (line % 37 == 1) out += "\x1b[u";
    if (line % 101 == 50) out += "\x1b[" + std::to_string(1 + rnd.Below(25)) + ";1H";
    const int width = rnd.Below(4) == 0 ? 80 : 40 + rnd.Below(40);
    int col = 0;
    while (col < width) {
      const int op = rnd.Below(20);
      if (op < 3) {
        const int n = std::min(1 + rnd.Below(12), width - col);
        out += "\x1b[" + std::to_string(n) + "C";
        col += n;
        continue;
      }
      if (op < 17) out += kSgr[rnd.Below(8)];
      const int n = std::min(1 + rnd.Below(10), width - col);
      for (int i = 0; i < n; ++i) out += kBlocks[rnd.Below(sizeof kBlocks - 1)];
      col += n;
    }
    if (line % 37 == 0) out += "\x1b[s";
    out += "\r\n";
    ++line;
  }
  out += '\x1a';
  return out;
}

std::string SyntheticText() {
  Random rnd;
  std::string out;
  while (out.size() < kSyntheticBytes) {
    if (rnd.Below(12) == 0) {
      out += "\r\n";
      continue;
    }
    const int width = 50 + rnd.Below(28);
    int col = 0;
    while (col < width) {
      const int n = std::min(2 + rnd.Below(9), width - col);
      for (int i = 0; i < n; ++i) out += static_cast<char>('a' + rnd.Below(26));
      out += ' ';
      col += n + 1;
    }
    out += "\r\n";
  }
  return out;
}

void AddFile(Corpus& c, const std::string& bytes) {
  c.counted += std::min(bytes.find('\x1a'), bytes.size());
  artshow::MemorySource source(bytes.data(), bytes.size());
  artshow::LineReader reader(source);
  std::string line;
  while (reader.ReadLine(line)) {
    c.lines.emplace_back(c.text.size(), line.size());
    c.text += line;
  }
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Corpus Load(const char* env, std::string (*make)()) {
  Corpus c;
  const char* path = std::getenv(env);
  if (path == nullptr || *path == '\0') {
    AddFile(c, make());
  } else if (std::filesystem::is_directory(path)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(path)) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) AddFile(c, ReadAll(f));
  } else {
    AddFile(c, ReadAll(path));
  }
  return c;
}

const Corpus& AnsiCorpus() {
  static const Corpus c = Load("PC_BENCH_ANSI", SyntheticAnsi);
  return c;
}
const Corpus& TextCorpus() {
  static const Corpus c = Load("PC_BENCH_TEXT", SyntheticText);
  return c;
}

// Runs `feed(bytes, count)` over every line and its CR LF, and reports throughput and
// allocations.
template <class Feed>
void FeedLines(benchmark::State& state, const Corpus& corpus, Feed&& feed) {
  static const std::uint8_t kCrLf[2] = {0x0D, 0x0A};
  const auto* text = reinterpret_cast<const std::uint8_t*>(corpus.text.data());
  const std::uint64_t before = g_allocations.load();
  for (auto _ : state) {
    for (const auto& [offset, length] : corpus.lines) {
      feed(text + offset, length);
      feed(kCrLf, 2);
    }
  }
  const std::uint64_t allocations = g_allocations.load() - before;
  const double bytes = static_cast<double>(corpus.counted) * state.iterations();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["allocs_per_MiB"] = bytes > 0 ? allocations / (bytes / kMiB) : 0;
}

void Console(benchmark::State& state, const Corpus& corpus, int mode) {
  pc::Video video;
  video.SetMode(mode);
  pc::AnsiConsole console(video);
  FeedLines(state, corpus, [&](const std::uint8_t* p, std::size_t n) { console.Write(p, n); });
  benchmark::DoNotOptimize(video.memory());
}

// The least a console can do with the same bytes.
class Teletype {
 public:
  explicit Teletype(pc::Video& video) : video_(video) {}
  void Write(const std::uint8_t* p, std::size_t n) {
    std::uint8_t* page = video_.Page(0);
    const int cols = video_.cols();
    const int rows = video_.rows();
    std::size_t i = 0;
    while (i < n) {
      const std::uint8_t b = p[i];
      if (b == 0x0D) {
        col_ = 0;
        ++i;
        continue;
      }
      if (b == 0x0A) {
        LineFeed(rows);
        ++i;
        continue;
      }
      // A run up to the next line end or the end of the row, 16 bits a cell.
      const std::size_t limit = std::min(n, i + static_cast<std::size_t>(cols - col_));
      std::size_t j = i;
      while (j < limit && p[j] != 0x0D && p[j] != 0x0A) ++j;
      std::uint8_t* cell = page + (static_cast<std::size_t>(row_) * cols + col_) * 2;
      for (std::size_t k = i; k < j; ++k) {
        const std::uint16_t v = static_cast<std::uint16_t>(0x0700 | p[k]);
        std::memcpy(cell + 2 * (k - i), &v, 2);
      }
      col_ += static_cast<int>(j - i);
      i = j;
      if (col_ == cols) {
        col_ = 0;
        LineFeed(rows);
      }
    }
  }

 private:
  void LineFeed(int rows) {
    if (row_ + 1 < rows) {
      ++row_;
    } else {
      video_.ScrollUp(0, 1, 0x07);
    }
  }
  pc::Video& video_;
  int row_ = 0, col_ = 0;
};

void FloorTeletype(benchmark::State& state, const Corpus& corpus, int mode) {
  pc::Video video;
  video.SetMode(mode);
  Teletype tty(video);
  FeedLines(state, corpus, [&](const std::uint8_t* p, std::size_t n) { tty.Write(p, n); });
  benchmark::DoNotOptimize(video.memory());
}

void FloorMemchr(benchmark::State& state, const Corpus& corpus) {
  // The raw file bytes, line ends included, as a reader would scan them.
  std::string raw;
  for (const auto& [offset, length] : corpus.lines) {
    raw.append(corpus.text, offset, length);
    raw += "\r\n";
  }
  for (auto _ : state) {
    std::size_t lines = 0;
    const char* p = raw.data();
    const char* const end = p + raw.size();
    while (const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(cr) + 1;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(corpus.counted * state.iterations()));
}

#if defined(PC_BENCH_LIBVTERM)
// The same lines through libvterm's screen, in 8-bit mode, as a yardstick.
void Libvterm(benchmark::State& state, const Corpus& corpus, int mode) {
  pc::Video video;
  video.SetMode(mode);
  VTerm* vt = vterm_new(video.rows(), video.cols());
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  FeedLines(state, corpus, [&](const std::uint8_t* p, std::size_t n) {
    vterm_input_write(vt, reinterpret_cast<const char*>(p), n);
  });
  vterm_free(vt);
}
#endif

const bool kRegistered = [] {
  struct Kind {
    const char* name;
    const Corpus& (*corpus)();
  };
  struct Mode {
    const char* name;
    int mode;
  };
  const Kind kinds[] = {{"ansi", AnsiCorpus}, {"text", TextCorpus}};
  const Mode modes[] = {{"80x25", pc::kMode80x25}, {"80x50", pc::kMode80x50}};
  for (const Kind& k : kinds) {
    for (const Mode& m : modes) {
      const std::string suffix = std::string(k.name) + "/" + m.name;
      auto* corpus = k.corpus;
      const int mode = m.mode;
      benchmark::RegisterBenchmark(("Console/" + suffix).c_str(),
                                   [=](benchmark::State& s) { Console(s, corpus(), mode); });
      benchmark::RegisterBenchmark(("Floor/teletype/" + suffix).c_str(),
                                   [=](benchmark::State& s) { FloorTeletype(s, corpus(), mode); });
#if defined(PC_BENCH_LIBVTERM)
      benchmark::RegisterBenchmark(("Yardstick/libvterm/" + suffix).c_str(),
                                   [=](benchmark::State& s) { Libvterm(s, corpus(), mode); });
#endif
    }
    auto* corpus = k.corpus;
    benchmark::RegisterBenchmark((std::string("Floor/memchr/") + k.name).c_str(),
                                 [=](benchmark::State& s) { FloorMemchr(s, corpus()); });
  }
  return true;
}();

// Keeps each run's throughput (the median when repeated) to set side by side at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const auto rate = r.counters.find("bytes_per_second");
      if (rate == r.counters.end() || r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      const std::string name = r.run_name.function_name;
      if (median || medians_.count(name) == 0) rates_[name] = rate->second.value / 1e6;
      if (median) medians_[name] = true;
    }
  }

  void Summary() const {
    static const char* const kCases[] = {"ansi/80x25", "ansi/80x50", "text/80x25", "text/80x50"};
    std::printf("\nSummary (MB/s; the console as a multiple of each yardstick, same run):\n");
    for (const char* c : kCases) {
      const double console = Rate(std::string("Console/") + c);
      if (console <= 0) continue;
      std::printf("  %-10s console %7.1f", c, console);
      const std::pair<const char*, std::string> yardsticks[] = {
          {"libvterm", std::string("Yardstick/libvterm/") + c},
          {"teletype", std::string("Floor/teletype/") + c}};
      for (const auto& [label, name] : yardsticks) {
        const double y = Rate(name);
        if (y > 0) std::printf("  | %s %7.1f (x%.2f)", label, y, console / y);
      }
      std::printf("\n");
    }
#if !defined(PC_BENCH_LIBVTERM)
    std::printf("  (libvterm not found at build time: no libvterm yardstick)\n");
#endif
  }

 private:
  double Rate(const std::string& name) const {
    const auto it = rates_.find(name);
    return it == rates_.end() ? 0 : it->second;
  }
  std::map<std::string, double> rates_;
  std::map<std::string, bool> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
