#include "pc/host/frame_schedule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace pc::host {
namespace {

constexpr raster::Phase kOn{true, true};
constexpr raster::Phase kCursorOff{true, false};
constexpr raster::Phase kCharsOff{false, true};
constexpr raster::Phase kBothOff{false, false};
constexpr std::uint64_t kNever = FrameSchedule::kNever;
// The first frames of the VGA's 70 Hz at which the cursor (every 8) and blinking characters
// (every 16) turn.
constexpr std::uint64_t kFrame8Us = 114'286, kFrame16Us = 228'572, kFrame24Us = 342'858;

void Put(Video& v, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  std::uint8_t* cell = v.Cell(v.active_page(), row, col);
  cell[0] = ch;
  cell[1] = attr;
}

// An 80x25 screen of blanks with the cursor at row 5.
void Plain(Video& v) {
  v.SetMode(kMode80x25);
  v.ClearPage(0, 0x07);
  v.SetCursor(0, {5, 0});
}

void HiddenCursor(Video& v) {
  Plain(v);
  v.SetCursorShape(CursorShape{0x20, 0});
}

void BlinkingRows7And9(Video& v) {
  HiddenCursor(v);
  Put(v, 7, 3, 'A', 0x87);
  Put(v, 9, 70, 'B', 0xF0);
}

void Nothing(Video&) {}
void CursorBelowTheScreen(Video& v) {
  Plain(v);
  v.SetCursor(0, {30, 0});
}
void BlinkingButBlinkOff(Video& v) {
  BlinkingRows7And9(v);
  v.SetBlinkEnabled(false);
}

// What changes between two frames.
void WriteRow3(Video& v) { Put(v, 3, 40, 'x', 0x07); }
void WriteRows2And10(Video& v) {
  Put(v, 2, 0, 'x', 0x07);
  Put(v, 10, 79, 'y', 0x1F);
}
void RewriteABlank(Video& v) { Put(v, 3, 40, ' ', 0x07); }
void MoveCursorToRow12(Video& v) { v.SetCursor(0, {12, 4}); }
void StopBlinking(Video& v) {
  Put(v, 7, 3, 'A', 0x07);
  Put(v, 9, 70, 'B', 0x70);
}
void WriteBlinkingRow20(Video& v) { Put(v, 20, 0, '*', 0x8E); }
void ChangeADacColour(Video& v) { v.palette().SetDac(1, Rgb6{1, 2, 3}); }
void ChangeCursorShape(Video& v) { v.SetCursorShape(CursorShape{0, 7}); }
void HideCursor(Video& v) { v.SetCursorShape(CursorShape{0x20, 0}); }
void SwitchTo80x50(Video& v) { v.SetMode(kMode80x50); }
void ShowPage1(Video& v) { v.SetActivePage(1); }
void TurnBlinkOff(Video& v) { v.SetBlinkEnabled(false); }

TEST(FrameSchedule, RowsToDrawAndNextWake) {
  struct Case {
    const char* what;
    void (*before)(Video&);  // the screen of the first frame
    void (*after)(Video&);   // what changes before the second
    raster::Phase phase;     // the phase of the second
    FrameRows want;
    std::uint64_t now_us;  // when the next wake-up is asked for
    std::uint64_t wake_us;
    DisplayHints hints = {};  // what the program asks of the second frame
  };
  const FrameRows none{25, 0}, whole{0, 25, true};
  // clang-format off
  const Case cases[] = {
      {"still screen, same phase", Plain, Nothing, kOn, none, 0, kFrame8Us},
      {"still screen, cursor phase turned", Plain, Nothing, kCursorOff, {5, 6}, 0, kFrame8Us},
      {"wake from inside a period", Plain, Nothing, kOn, none, 200'000, kFrame16Us},
      {"wake on a period's first frame", Plain, Nothing, kOn, none, kFrame16Us, kFrame24Us},
      {"a cell written", Plain, WriteRow3, kOn, {3, 4}, 0, kFrame8Us},
      {"cells on two rows", Plain, WriteRows2And10, kOn, {2, 11}, 0, kFrame8Us},
      {"the same cell written again", Plain, RewriteABlank, kOn, none, 0, kFrame8Us},
      {"cursor moved", Plain, MoveCursorToRow12, kOn, {5, 13}, 0, kFrame8Us},
      {"cursor moved and phase turned", Plain, MoveCursorToRow12, kCursorOff, {5, 13}, 0, kFrame8Us},
      {"hidden cursor: no phase shows", HiddenCursor, Nothing, kBothOff, none, 0, kNever},
      {"cursor below the screen", CursorBelowTheScreen, Nothing, kCursorOff, none, 0, kNever},
      {"blinking characters turn", BlinkingRows7And9, Nothing, kCharsOff, {7, 10}, 0, kFrame16Us},
      {"blinking characters, cursor phase", BlinkingRows7And9, Nothing, kCursorOff, none, 0, kFrame16Us},
      {"blink off: bright backgrounds never turn", BlinkingButBlinkOff, Nothing, kBothOff, none, 0, kNever},
      {"the last blinking character gone", BlinkingRows7And9, StopBlinking, kCharsOff, {7, 10}, 0, kNever},
      {"blinking character written", HiddenCursor, WriteBlinkingRow20, kCharsOff, {20, 21}, 0, kFrame16Us},
      {"palette changed", Plain, ChangeADacColour, kOn, whole, 0, kFrame8Us},
      {"cursor shape changed", Plain, ChangeCursorShape, kOn, whole, 0, kFrame8Us},
      {"cursor hidden", Plain, HideCursor, kOn, whole, 0, kNever},
      {"mode switched", Plain, SwitchTo80x50, kOn, {0, 50, true}, 0, kFrame8Us},
      {"page switched", Plain, ShowPage1, kOn, whole, 0, kFrame8Us},
      {"blink switched off", BlinkingRows7And9, TurnBlinkOff, kOn, whole, 0, kNever},
      {"display hints changed", Plain, Nothing, kOn, whole, 0, kFrame8Us,
       DisplayHints{8, DisplayHints::Aspect::kFourThree}},
  };
  // clang-format on
  for (const Case& c : cases) {
    Video v;
    c.before(v);
    FrameSchedule s;
    ASSERT_EQ(s.Take(v, kOn), (FrameRows{0, v.rows(), true})) << c.what;
    c.after(v);
    const FrameRows got = s.Take(v, c.phase, c.hints);
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << c.what << ": rows " << got.first << "-" << got.end;
    } else {
      EXPECT_EQ(got, c.want) << c.what << ": rows " << got.first << "-" << got.end;
    }
    EXPECT_EQ(s.NextWakeUs(c.now_us), c.wake_us) << c.what;
    // Nothing more to draw until something changes again.
    EXPECT_TRUE(s.Take(v, c.phase, c.hints).empty()) << c.what;
  }
}

// The phase a picture is drawn at holds what the screen does not show on, so that turning back
// asks for nothing either; what it shows follows the clock.
TEST(FrameSchedule, ShownPhaseHoldsWhatIsNotShown) {
  Video v;
  BlinkingRows7And9(v);
  FrameSchedule s;
  s.Take(v, kBothOff);
  EXPECT_EQ(s.shown_phase(), kCharsOff);  // no cursor on screen: held on
  EXPECT_TRUE(s.Take(v, kCharsOff).empty());
  EXPECT_EQ(s.Take(v, kOn), (FrameRows{7, 10}));
  EXPECT_EQ(s.shown_phase(), kOn);
}

TEST(FrameSchedule, ForgetDrawsEverythingAgain) {
  Video v;
  Plain(v);
  FrameSchedule s;
  s.Take(v, kOn);
  EXPECT_TRUE(s.Take(v, kOn).empty());
  s.Forget();
  EXPECT_EQ(s.Take(v, kOn), (FrameRows{0, 25, true}));
  EXPECT_TRUE(s.Take(v, kOn).empty());
}

// A picture is drawn whole when it or its colours change, never for a blink phase; leaving it
// draws the text whole again.
TEST(FrameSchedule, GraphicsFramesAreWholeAndStillOnesCostNothing) {
  Video v;
  Plain(v);
  FrameSchedule s;
  s.Take(v, kOn);
  ASSERT_TRUE(v.SetGraphicsMode(kMode640x350x16));
  EXPECT_TRUE(s.Take(v, kOn).whole);
  EXPECT_TRUE(s.Take(v, kOn).empty());
  EXPECT_TRUE(s.Take(v, raster::Phase{false, false}).empty());
  EXPECT_EQ(s.NextWakeUs(0), FrameSchedule::kNever);
  v.GraphicsPixels()[100] = 3;
  EXPECT_TRUE(s.Take(v, kOn).whole);
  v.palette().SetRegister(3, 9);
  EXPECT_TRUE(s.Take(v, kOn).whole);
  EXPECT_TRUE(s.Take(v, kOn).empty());
  v.LeaveGraphics();
  EXPECT_EQ(s.Take(v, kOn), (FrameRows{0, 25, true}));
}

}  // namespace
}  // namespace pc::host
