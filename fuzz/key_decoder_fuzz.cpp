// The key decoder fed a whole input at once against the same input cut into pieces that arrive
// at the same instant: once the timeout has passed, both give the same keys and nothing is left
// pending. Sanitizers catch overflows in the number parsing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "pc/terminal/key_decoder.h"

namespace {

using pc::terminal::KeyDecoder;
using pc::terminal::KeyEvent;

constexpr std::uint64_t kStartUs = 1'000'000;

std::vector<KeyEvent> Settle(KeyDecoder& d) {
  std::vector<KeyEvent> out;
  d.Tick(kStartUs + KeyDecoder::kEscTimeoutUs, out);
  if (d.pending()) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte seeds the piece sizes; the rest is what the terminal sent.
  std::uint32_t seed = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  KeyDecoder whole;
  std::vector<KeyEvent> want;
  whole.Feed(bytes, kStartUs, want);
  for (const KeyEvent& e : Settle(whole)) want.push_back(e);

  KeyDecoder pieces;
  std::vector<KeyEvent> got;
  for (std::size_t at = 0; at < bytes.size();) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t n = 1 + (seed >> 16) % 7;
    pieces.Feed(bytes.substr(at, n), kStartUs, got);
    at += n;
  }
  for (const KeyEvent& e : Settle(pieces)) got.push_back(e);

  if (got != want) std::abort();
  return 0;
}
