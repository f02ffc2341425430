#include "pc/window/tone_synth.h"

namespace pc::window {

void SquareWave::Append(std::uint32_t hz, std::uint64_t length_us, std::vector<std::int16_t>& out) {
  total_us_ += length_us;
  const std::uint64_t end = (total_us_ * static_cast<std::uint64_t>(rate_) + 500'000) / 1'000'000;
  const std::uint64_t count = end - total_samples_;
  total_samples_ = end;
  out.reserve(out.size() + count);
  if (hz == 0 || 2ull * hz > static_cast<std::uint64_t>(rate_)) {
    out.insert(out.end(), count, 0);
    return;
  }
  // Each tone starts at the top of its wave, as the speaker does when the timer is set.
  const auto rate = static_cast<std::uint64_t>(rate_);
  for (std::uint64_t i = 0; i < count; ++i) {
    const bool high = (2 * hz * i / rate) % 2 == 0;
    out.push_back(high ? amplitude_ : static_cast<std::int16_t>(-amplitude_));
  }
}

}  // namespace pc::window
