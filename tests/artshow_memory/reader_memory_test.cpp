// The reader's memory with a text of any size: what the program holds at its peak while it
// loads and scrolls through a 10 MB text is bounded, not a share of the text. A program
// of its own, since it counts every allocation of the process.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "artshow/artshow.h"
#include "support/harness.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

// Each block carries its size in front, so that a delete knows what it gives back.
constexpr std::size_t kHead = alignof(std::max_align_t);

void* Take(std::size_t size) {
  void* block = std::malloc(size + kHead);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes += size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + kHead;
}

void Give(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - kHead;
  live_bytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return Take(size); }
void* operator new[](std::size_t size) { return Take(size); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }

namespace {

TEST(ReaderMemory, TenMegabytesOfTextCostNoMoreThanAFewLines) {
  test::TempDir dir;
  {
    std::string text;
    for (int i = 0; text.size() < 10'000'000; ++i)
      text += "Line " + std::to_string(i) + std::string(60 + i % 20, '.') + "\r\n";
    text += std::string(1'000'000, '#') + "\r\nthe end\r\n";  // one line of a megabyte
    dir.Write("BIG.TXT", text);
  }
  artshow::Options.AllFiles = true;
  test::HeadlessMachine hm;
  for (int i = 0; i < 4; ++i) hm.backend.Press(pc::kScanRight);
  hm.backend.Type("\r1");
  for (int i = 0; i < 3000; ++i) hm.backend.Press(pc::kScanPgDn);  // to the end
  hm.backend.Then([&] {
    EXPECT_EQ(hm.screen.Text(45, 1, 7), "the end");
    EXPECT_EQ(hm.screen.Text(44, 1, 80), std::string(80, '#'));
  });
  for (int i = 0; i < 50; ++i) hm.backend.Press(pc::kScanUp);
  hm.backend.Then([&] { EXPECT_EQ(hm.screen.Text(45, 1, 5), "Line "); });
  const std::size_t before = live_bytes;
  peak_bytes = before;
  EXPECT_TRUE(test::RunProgram(artshow::ArtShowMain).out_of_input);
  const std::size_t peak = peak_bytes - before;
  artshow::Options = {};
  // The catalogue, the stored screens and the tables take about 100 KB; the text's share would
  // be megabytes.
  EXPECT_LT(peak, 1'000'000u);
  RecordProperty("peak_bytes", static_cast<int>(peak));
}

}  // namespace
