// The ANSI console driver's commands and its colour table, shared by the driver and its fast
// path so that the two cannot drift apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace pc {

// What SGR parameters do to the rendition (the colours as selected in the low byte, concealed
// in bit 8): it becomes (rendition & keep) | set.
struct SgrEffect {
  std::uint16_t keep = 0xFFFF, set = 0;
};

namespace ansi {

// The final bytes the driver acts on, under their usual mnemonics. Every other final is
// consumed without effect.
enum Command : std::uint8_t {
  kCUU = 'A',  // cursor up
  kCUD = 'B',  // cursor down
  kCUF = 'C',  // cursor forward
  kCUB = 'D',  // cursor back
  kCUP = 'H',  // cursor position
  kED = 'J',   // erase display
  kEL = 'K',   // erase line
  kHVP = 'f',  // cursor position, as CUP
  kSM = 'h',   // set mode (only 7, wrap, means anything)
  kRM = 'l',   // reset mode
  kSGR = 'm',  // select graphic rendition
  kSCP = 's',  // save cursor position
  kRCP = 'u',  // restore cursor position
};

constexpr std::uint8_t kCommands[] = {kCUU, kCUD, kCUF, kCUB, kCUP, kED, kEL,
                                      kHVP, kSM,  kRM,  kSGR, kSCP, kRCP};

constexpr unsigned kWrapMode = 7;  // the one mode SM and RM change

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's bits.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr unsigned kConcealed = 0x100;  // in a rendition, beside its colours

// Parameters 0-47; the last entry, doing nothing, stands for every larger one. As DOS's driver
// has them: 4 (underline, which colour cannot show) is a blue foreground, and 7 is black on
// white, not a swap of the colours in force.
constexpr int kSgrCount = 49;
constexpr std::uint16_t KeepAllBut(unsigned bits) { return static_cast<std::uint16_t>(~bits); }
constexpr std::array<SgrEffect, kSgrCount> kSgr = [] {
  std::array<SgrEffect, kSgrCount> t{};
  t[0] = SgrEffect{0x0000, 0x07};
  t[1].set = 0x08;
  t[4] = SgrEffect{KeepAllBut(0x07), 0x01};
  t[5].set = 0x80;
  t[7] = SgrEffect{KeepAllBut(0x07), 0x70};
  t[8].set = kConcealed;
  for (int i = 0; i < 8; ++i) {
    t[30 + i] = SgrEffect{KeepAllBut(0x07), kAnsiToPc[i]};
    t[40 + i] = SgrEffect{KeepAllBut(0x70), static_cast<std::uint16_t>(kAnsiToPc[i] << 4)};
  }
  return t;
}();

constexpr const SgrEffect& SgrOf(unsigned param) {
  return kSgr[std::min<unsigned>(param, kSgrCount - 1)];
}

// What `param` does after `acc`, as one effect.
constexpr SgrEffect Then(const SgrEffect& acc, unsigned param) {
  const SgrEffect& e = SgrOf(param);
  return SgrEffect{static_cast<std::uint16_t>(acc.keep & e.keep),
                   static_cast<std::uint16_t>((acc.set & e.keep) | e.set)};
}

constexpr unsigned Render(unsigned rendition, const SgrEffect& e) {
  return (rendition & e.keep) | e.set;
}

// The attribute new cells get. Concealed: the foreground takes the background's colour, not
// bright.
constexpr std::uint8_t Shown(unsigned rendition) {
  const auto colours = static_cast<std::uint8_t>(rendition);
  if ((rendition & kConcealed) == 0) return colours;
  return static_cast<std::uint8_t>((colours & 0xF0) | ((colours >> 4) & 0x07));
}

}  // namespace ansi
}  // namespace pc
