#include "pc/window/tone_synth.h"

#include <gtest/gtest.h>

namespace pc::window {
namespace {

// Each tone at its frequency (counted by its rising edges) for its length; lengths add up
// without drift; 0 Hz and tones beyond the sample rate are silence.
TEST(SquareWave, FrequencyLengthAndSilence) {
  struct Case {
    std::uint32_t hz;
    std::uint64_t length_us;
    std::size_t samples;
    int rising_edges;  // -1: silence
  };
  const Case cases[] = {
      {1500, 54925, 2422, 82},                              // the viewer's beep, one timer tick
      {3000, 54925, 2422, 164}, {896, 494325, 21800, 442},  // a console BEL
      {0, 1000, 44, -1},        {30000, 1000, 44, -1},
  };
  for (const Case& c : cases) {
    SquareWave wave(44100, 6000);
    std::vector<std::int16_t> out;
    wave.Append(c.hz, c.length_us, out);
    ASSERT_EQ(out.size(), c.samples) << c.hz;
    int edges = 0;
    bool silent = true;
    for (std::size_t i = 0; i < out.size(); ++i) {
      silent = silent && out[i] == 0;
      ASSERT_TRUE(out[i] == 0 || out[i] == 6000 || out[i] == -6000);
      if (i > 0 && out[i - 1] < 0 && out[i] > 0) ++edges;
    }
    if (c.rising_edges < 0) {
      EXPECT_TRUE(silent) << c.hz;
    } else {
      EXPECT_NEAR(edges, c.rising_edges, 1) << c.hz;
    }
  }
  SquareWave wave(44100, 6000);
  std::vector<std::int16_t> out;
  for (int i = 0; i < 100; ++i) wave.Append(1500, 54925, out);
  EXPECT_EQ(out.size(), 242'219u);  // 5.4925 s at 44100 Hz
}

}  // namespace
}  // namespace pc::window
