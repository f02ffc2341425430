// The title effects and the palette fade, on the virtual clock.
#include <gtest/gtest.h>

#include <functional>

#include "reqgen/reqgen.h"
#include "reqgen/util.h"

namespace {

// One snapshot of a screen row taken during a wait: the virtual time in whole milliseconds, the
// characters and the 80 attributes. Both row and attrs count from 0 while screen columns count
// from 1, so column 22 is index 21.
struct Sample {
  std::uint64_t ms;
  std::string row;
  std::vector<std::uint8_t> attrs;
};

// Records a row at each of the next `count` waits of the program (one sample a wait).
void SampleRow(test::HeadlessMachine& hm, int row, int count, std::vector<Sample>& out) {
  for (int i = 0; i < count; ++i) {
    if (i > 0) hm.backend.Pause(1);
    // The callback runs later, inside a wait of the effect under test, so hm and out are held by
    // reference and must outlive that effect. The samples have to be queued before the effect is
    // called.
    hm.backend.Then([&hm, row, &out] {
      Sample s{hm.machine.NowUs() / 1000, hm.screen.Row(row), {}};
      for (int c = 1; c <= 80; ++c) s.attrs.push_back(hm.screen.Attr(row, c));
      out.push_back(std::move(s));
    });
  }
}

// The change is a linear share of the distance, cut toward zero: for 42 to 0, step 3 gives
// 42*3/127, just under 1, so the value stays 42, while step 4 gives 1.3 and so 41.
TEST(Fade, ComponentArithmetic) {
  struct {
    int start, target, k, value;
  } cases[] = {{42, 0, 1, 42},   {42, 0, 2, 42},  {42, 0, 3, 42},   {42, 0, 4, 41},
               {42, 0, 64, 21},  {42, 0, 126, 1}, {42, 0, 127, 0},  {0, 63, 1, 0},
               {0, 63, 2, 0},    {0, 63, 3, 1},   {0, 63, 63, 31},  {0, 63, 127, 63},
               {21, 21, 50, 21}, {63, 0, 127, 0}, {10, 50, 127, 50}};
  for (const auto& c : cases)
    EXPECT_EQ(FadeComponent(static_cast<std::uint8_t>(c.start), static_cast<std::uint8_t>(c.target),
                            c.k, 127),
              c.value)
        << c.start << "->" << c.target << " step " << c.k;
}

TEST(Fade, ToBlackTakes127RetracesThenModeThree) {
  test::HeadlessMachine hm;
  pc::Palette& p = hm.machine.video().palette();
  p.SetDac(100, pc::Rgb6{1, 2, 3});  // no palette register selects it
  std::vector<int> greys;
  for (int i = 0; i < 300; ++i) {
    hm.backend.Pause(6);
    hm.backend.Then([&] { greys.push_back(p.Dac(p.Register(7)).r); });
  }
  // The zeroed table is the target, black for all 16 registers. 127 retraces at 70 a second,
  // rounded up to a whole microsecond, make 1,814,286.
  FadePalette(PaletteTable{}, 127);
  // The last step lands on the 127th retrace start, with the DAC written inside it.
  EXPECT_EQ(hm.machine.NowUs(), (127 * 1000000 + 69) / 70);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(p.Dac(p.Register(r)), (pc::Rgb6{0, 0, 0})) << r;
  EXPECT_EQ(p.Dac(100), (pc::Rgb6{1, 2, 3}));
  ASSERT_GT(greys.size(), 100u);
  EXPECT_EQ(greys.front(), 42);
  // Equal neighbours are allowed because small steps are cut to the same value. The middle sample
  // above 0 then shows a gradual fade rather than one jump to black.
  for (std::size_t i = 1; i < greys.size(); ++i) EXPECT_LE(greys[i], greys[i - 1]);
  EXPECT_GT(greys[greys.size() / 2], 0);
  // Starting from 40 columns makes the mode switch inside FadeToBlack visible; from 80x25 the mode
  // check would pass without one.
  hm.machine.video().SetMode(pc::kMode40x25);
  FadeToBlack();
  EXPECT_EQ(hm.screen.mode(), pc::kMode80x25);
  EXPECT_EQ(p.Dac(p.Register(7)), (pc::Rgb6{42, 42, 42}));  // the mode switch's palette
}

TEST(Fade, ToThePresentColoursChangesNothing) {
  test::HeadlessMachine hm;
  pc::Palette& p = hm.machine.video().palette();
  // The table holds three components a register, so register 3 starts at index 9. Pointing it at
  // DAC entry 40 shows that ReadPalette goes through the register and not straight to entry 3.
  p.SetRegister(3, 40);
  p.SetDac(40, pc::Rgb6{5, 60, 33});
  PaletteTable now{};
  ReadPalette(now);
  EXPECT_EQ(now[9], 5);
  EXPECT_EQ(now[10], 60);
  EXPECT_EQ(now[11], 33);
  FadePalette(now, 127);
  PaletteTable after{};
  ReadPalette(after);
  EXPECT_EQ(after, now);
}

TEST(FlashIn, DarkGreyLightGreyWhiteIn285Ms) {
  test::HeadlessMachine hm;
  std::vector<Sample> s;
  // FlashIn waits three times for 95 ms, and each sample shows what was on screen as that wait
  // began. The final white is written before the third wait ends and is read after the call.
  SampleRow(hm, 2, 3, s);
  FlashIn(22, 2, "StATiC");
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].ms, 0u);
  EXPECT_EQ(s[0].row.substr(21, 6), "      ");
  EXPECT_EQ(s[1].ms, 95u);
  EXPECT_EQ(s[1].attrs[21], 0x08);
  EXPECT_EQ(s[2].ms, 190u);
  EXPECT_EQ(s[2].attrs[21], 0x07);
  EXPECT_EQ(hm.machine.NowUs(), 285000u);
  EXPECT_EQ(hm.screen.Text(2, 22, 6), "StATiC");
  EXPECT_EQ(hm.screen.Attr(2, 27), 0x0F);
}

TEST(FlashIn, EmptyTextWritesNothingAndStillTakes285Ms) {
  test::HeadlessMachine hm;
  FlashIn(22, 2, "");
  EXPECT_EQ(hm.machine.NowUs(), 285000u);
  EXPECT_EQ(hm.screen.Row(2), std::string(80, ' '));
}

TEST(SlideIn, LettersComeFromTheRightAndSettleDarkGrey) {
  test::HeadlessMachine hm;
  std::vector<Sample> s;
  // More samples than the slide needs: it makes 166 waits, and the rest are never taken.
  SampleRow(hm, 3, 400, s);
  SlideIn(32, 3, "Version 1.08");
  // The first letter: a refused step at 79, then 76, 73, ... 34.
  std::vector<int> first;
  // A missing letter gives npos, which becomes -1 as an int and 0 after the addition, so 0 means
  // the letter is not on screen.
  for (int i = 0; i < 16; ++i) first.push_back(static_cast<int>(s[i].row.find('V')) + 1);
  std::vector<int> expected{0};
  for (int x = 76; x >= 34; x -= 3) expected.push_back(x);
  EXPECT_EQ(first, expected);
  // The last letter takes 12 steps: a refused one at 79, then 76 down to 46.
  ASSERT_GE(s.size(), 166u);
  std::vector<int> last;
  for (std::size_t i = 154; i < 166; ++i) {
    // The search starts at index 44, column 45, beyond the place where the last letter settles,
    // column 43.
    const std::size_t at = s[i].row.find('8', 44);
    last.push_back(at == std::string::npos ? 0 : static_cast<int>(at) + 1);
  }
  expected = {0};
  for (int x = 76; x >= 46; x -= 3) expected.push_back(x);
  EXPECT_EQ(last, expected);
  // 16 + 15 + 15 + 15 + 14 + 14 + 14 + 13 + 13 + 13 + 12 + 12 steps of 10 ms.
  EXPECT_EQ(hm.machine.NowUs(), 166u * 10000);
  EXPECT_EQ(hm.screen.Text(3, 32, 16), "Version 1.08    ");
  for (int c = 32; c <= 47; ++c) EXPECT_EQ(hm.screen.Attr(3, c), 0x08) << c;
  EXPECT_EQ(hm.screen.Text(3, 48, 33), std::string(33, ' '));
}

// Letters c and d would settle in columns 77 and 78 and never appear. This fits a letter written
// with four blanks behind it: from column 76 it ends at 80, from 77 it would need column 81.
TEST(SlideIn, NothingLandsBeyondColumn76) {
  test::HeadlessMachine hm;
  SlideIn(75, 5, "abcd");
  EXPECT_EQ(hm.screen.Text(5, 75, 6), "ab    ");
  EXPECT_EQ(hm.screen.Row(5).find_first_of("cd"), std::string::npos);
}

TEST(Sparkle, ACyanLightRunsAlongTheText) {
  test::HeadlessMachine hm;
  std::vector<Sample> s;
  SampleRow(hm, 4, 6, s);
  Sparkle(28, 4, "abc");
  ASSERT_EQ(s.size(), 6u);
  // A row is one 15 ms sample and a column one letter. Each letter goes cyan, bright cyan, then
  // back to dark grey as the next one lights, so three letters take 6 * 15 = 90 ms.
  const std::uint8_t lit[6][3] = {{3, 8, 8},  {11, 8, 8}, {8, 3, 8},
                                  {8, 11, 8}, {8, 8, 3},  {8, 8, 11}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s[i].ms, 15u * i);
    for (int l = 0; l < 3; ++l) EXPECT_EQ(s[i].attrs[27 + l], lit[i][l]) << i << "," << l;
  }
  EXPECT_EQ(hm.machine.NowUs(), 90000u);
  for (int c = 28; c <= 30; ++c) EXPECT_EQ(hm.screen.Attr(4, c), 0x08);
}

TEST(PulseUntilKey, CyclesEvery100MsUntilAKey) {
  test::HeadlessMachine hm;
  std::vector<Sample> s;
  SampleRow(hm, 22, 25, s);
  hm.backend.Pause(100);
  hm.backend.Type("k");
  PulseUntilKey(15, 22, "pulse");
  // A cycle is the 100 ms wait and a key test that found nothing.
  std::vector<int> unique;
  // No sample can have this time, so the one at 0 ms is kept. Later samples with the same
  // millisecond are counted once.
  std::uint64_t last = ~0ull;
  for (const Sample& x : s)
    if (x.ms % 101 == 0 && x.ms != last) {
      unique.push_back(x.attrs[14]);
      last = x.ms;
    }
  ASSERT_GE(unique.size(), 10u);
  unique.resize(10);
  EXPECT_EQ(unique, (std::vector<int>{8, 7, 15, 15, 7, 8, 8, 7, 15, 15}));
  EXPECT_FALSE(hm.console().KeyPressed());
}

TEST(PulseUntilKey, AKeyAlreadyWaitingGivesOneStep) {
  test::HeadlessMachine hm;
  hm.backend.TypeAhead("xyz");
  // The first step and its wait come before the key test, so a waiting key still costs 100 ms. All
  // three keys are then gone, not just the one that ended the pulse.
  PulseUntilKey(15, 22, "pulse");
  EXPECT_EQ(hm.machine.NowUs(), 100000u);
  EXPECT_EQ(hm.screen.Attr(22, 15), 0x08);
  EXPECT_EQ(hm.machine.keyboard().size(), 0u);
}

}  // namespace
