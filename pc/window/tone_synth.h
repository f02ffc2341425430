// The PC speaker's tones as samples: a square wave, as the timer drives the speaker.
// Pure, so that frequencies and lengths are tested without an audio device.
#pragma once

#include <cstdint>
#include <vector>

namespace pc::window {

class SquareWave {
 public:
  SquareWave(int sample_rate, std::int16_t amplitude) : rate_(sample_rate), amplitude_(amplitude) {}

  // Appends `length_us` of a tone of `hz`; a tone of 0 Hz, or one too high for the sample rate
  // to carry, is silence of that length. Lengths add up without drifting: however many tones
  // come, the samples so far are the microseconds so far at the sample rate, rounded.
  void Append(std::uint32_t hz, std::uint64_t length_us, std::vector<std::int16_t>& out);

  int sample_rate() const { return rate_; }

 private:
  int rate_;
  std::int16_t amplitude_;
  std::uint64_t total_us_ = 0;
  std::uint64_t total_samples_ = 0;
};

}  // namespace pc::window
