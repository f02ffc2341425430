// The title effects and the palette fade of the start-up.
#include "pc/machine.h"
#include "reqgen/reqgen.h"

namespace reqgen {

// Animates the title by rewriting a text in changing colours or places, and fades the screen by
// reprogramming the DAC. The text effects block and pace themselves through TitleWait, which
// checks for a break after each delay, so a long effect can still be interrupted. FadeToBlack runs
// FadePalette, which takes the current colours from ReadPalette and blends them with
// FadeComponent.
void TitleWait(std::uint32_t ms) {
  Con().Delay(ms);
  pc::TheMachine().CheckBreak();
}

void FlashIn(std::uint16_t column, std::uint16_t row, std::string_view text) {
  for (std::uint8_t colour : {8, 7, 15}) {
    TitleWait(95);
    WriteAt(column, row, text, 0, colour, 0);
  }
}

void SlideIn(std::uint16_t column, std::uint16_t row, std::string_view text) {
  const std::string copy(text.substr(0, 255));
  for (std::size_t i = 1; i <= copy.size(); ++i) {
    const std::string letter(1, copy[i - 1]);
    // Three blanks behind the letter wipe out where it stood one step before.
    for (int x = 79; x > column + static_cast<int>(i); x -= 3) {
      WriteAt(static_cast<std::uint16_t>(x), row, letter + "   ", 0, 8, 0);
      TitleWait(10);
    }
    // The last step left the letter two to four cells right of its final place, so four blanks are
    // needed to wipe it out.
    WriteAt(static_cast<std::uint16_t>(column + i - 1), row, letter + "    ", 0, 8, 0);
  }
}

void Sparkle(std::uint16_t column, std::uint16_t row, std::string_view text) {
  const std::string copy(text.substr(0, 255));
  WriteAt(column, row, copy, 0, 8, 0);
  for (std::size_t i = 1; i <= copy.size(); ++i) {
    const auto at = static_cast<std::uint16_t>(column + i - 1);
    const std::string letter(1, copy[i - 1]);
    WriteAt(at, row, letter, 0, 3, 0);
    TitleWait(15);
    WriteAt(at, row, letter, 0, 11, 0);
    TitleWait(15);
    WriteAt(at, row, letter, 0, 8, 0);
  }
}

// Draws before it tests for a key, so the text shows at least once; the flush keeps that key from
// reaching the next prompt.
void PulseUntilKey(std::uint16_t column, std::uint16_t row, std::string_view text) {
  static constexpr std::uint8_t kPhaseColour[6] = {8, 7, 15, 15, 7, 8};
  pc::Console& con = Con();
  int phase = 1;
  do {
    WriteAt(column, row, text, 0, kPhaseColour[phase - 1], 0);
    phase = phase == 6 ? 1 : phase + 1;
    TitleWait(100);
  } while (!con.KeyPressed());
  FlushKeyboard();
}

void ReadPalette(PaletteTable& table) {
  const pc::Palette& p = pc::TheMachine().video().palette();
  for (int r = 0; r < 16; ++r) {
    // A colour reaches its DAC entry through a palette register, so colour r need not be entry r.
    const pc::Rgb6 c = p.Dac(p.Register(r));
    table[r * 3] = c.r;
    table[r * 3 + 1] = c.g;
    table[r * 3 + 2] = c.b;
  }
}

std::uint8_t FadeComponent(std::uint8_t start, std::uint8_t target, int k, int steps) {
  const auto difference = static_cast<std::int8_t>(target - start);
  // k must not exceed 127, the signed byte's limit. From 42 to 0 at step 64 of 127: -2688 / 127
  // gives -21, so 21.
  const auto product = static_cast<std::int16_t>(static_cast<std::int8_t>(k) * difference);
  return static_cast<std::uint8_t>(start + product / steps);  // division truncates toward zero
}

void FadePalette(const PaletteTable& target, std::uint8_t steps) {
  pc::Machine& m = pc::TheMachine();
  const PaletteTable goal = target;
  const pc::Palette& p = m.video().palette();
  std::array<std::uint8_t, 16> dac{};
  PaletteTable start{};
  for (int r = 0; r < 16; ++r) dac[r] = p.Register(r);
  ReadPalette(start);
  PaletteTable now{};
  for (int k = 1; k <= steps; ++k) {
    // Blending from the start colours each time keeps rounding errors from adding up, and the last
    // step hits the goal exactly.
    for (int i = 0; i < 48; ++i) now[i] = FadeComponent(start[i], goal[i], k, steps);
    // All arithmetic is done; the DAC is written right at the start of a retrace.
    while (m.In(0x3DA) & 0x08) {
    }
    // The loop above lets a retrace already under way pass, so this one catches the next from its
    // beginning.
    while (!(m.In(0x3DA) & 0x08)) {
    }
    for (int r = 0; r < 16; ++r) {
      m.Out(0x3C8, dac[r]);
      m.Out(0x3C9, now[r * 3]);
      m.Out(0x3C9, now[r * 3 + 1]);
      m.Out(0x3C9, now[r * 3 + 2]);
    }
    m.CheckBreak();
  }
}

void FadeToBlack() {
  const PaletteTable black{};
  FadePalette(black, 127);
  Con().TextMode(pc::kMode80x25);
}

}  // namespace reqgen
