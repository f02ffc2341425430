// Bytes to console actions, the way DOS's ANSI console driver reads them. The parser knows
// nothing of the screen; it keeps only the state of a partial escape sequence, so input may be
// split anywhere across calls. It never allocates and its state has a fixed size.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

enum class AnsiActionKind : std::uint8_t {
  kNone,            // the bytes ran out, or a sequence was consumed without effect
  kPrint,           // a run of bytes to show as glyphs
  kCarriageReturn,  // 0Dh
  kLineFeed,        // 0Ah
  kBackspace,       // 08h
  kTab,             // 09h
  kBell,            // 07h
  kSequence,        // ESC [ ... final
};

struct AnsiAction {
  static constexpr int kMaxParams = 16;
  static constexpr std::uint16_t kMaxParamValue = 65535;

  AnsiActionKind kind = AnsiActionKind::kNone;
  // kPrint: the run, inside the bytes given to AnsiParser::Next.
  const std::uint8_t* text = nullptr;
  std::size_t length = 0;
  // kSequence. A missing parameter is 0; parameters past kMaxParams are dropped.
  std::uint8_t final_byte = 0;
  std::uint8_t marker = 0;  // a private marker ('?', '=', '<', '>') right after '[', else 0
  std::uint8_t param_count = 0;
  std::array<std::uint16_t, kMaxParams> params{};

  // Parameter `i`, or `fallback` when it is missing or 0.
  int ParamOr(int i, int fallback) const {
    const int v = i < param_count ? params[i] : 0;
    return v == 0 ? fallback : v;
  }
};

class AnsiParser {
 public:
  // Consumes bytes of [begin, end) up to the end of the next action and returns where it stopped.
  // The action is kNone when the bytes ran out first (inside a sequence or with nothing left).
  // A kPrint run points into [begin, end): use it before the bytes go away.
  const std::uint8_t* Next(const std::uint8_t* begin, const std::uint8_t* end, AnsiAction& action);

  void Reset() { state_ = State::kGround; }
  bool in_sequence() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kParams, kQuoted };

  static bool IsControl(std::uint8_t b) {
    constexpr std::uint32_t kMask =
        (1u << 0x07) | (1u << 0x08) | (1u << 0x09) | (1u << 0x0A) | (1u << 0x0D) | (1u << 0x1B);
    return b < 0x20 && ((kMask >> b) & 1u) != 0;
  }
  void BeginSequence();
  const std::uint8_t* Ground(const std::uint8_t* p, const std::uint8_t* end, AnsiAction& action);

  State state_ = State::kGround;
  std::uint8_t quote_ = 0;
  bool any_param_ = false;
  int index_ = 0;  // the parameter being read; may pass kMaxParams, whose values are dropped
  std::uint8_t marker_ = 0;
  std::array<std::uint16_t, AnsiAction::kMaxParams> params_{};
};

}  // namespace pc
