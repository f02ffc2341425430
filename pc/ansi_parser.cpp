#include "pc/ansi_parser.h"

#include <algorithm>
#include <cstring>

namespace pc {
namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// Whether any of the eight bytes is below 20h: only those can be controls.
bool HasLowByte(std::uint64_t word) { return ((word - kOnes * 0x20) & ~word & kHighs) != 0; }

}  // namespace

void AnsiParser::BeginSequence() {
  state_ = State::kParams;
  any_param_ = false;
  index_ = 0;
  marker_ = 0;
  params_.fill(0);
}

const std::uint8_t* AnsiParser::Ground(const std::uint8_t* p, const std::uint8_t* end,
                                       AnsiAction& action) {
  // Art is mostly printable runs; skip eight bytes at a time while none can be a control.
  const std::uint8_t* q = p;
  while (end - q >= 8) {
    std::uint64_t word;
    std::memcpy(&word, q, 8);
    if (HasLowByte(word)) break;
    q += 8;
  }
  while (q < end && !IsControl(*q)) ++q;
  if (q != p) {
    action.kind = AnsiActionKind::kPrint;
    action.text = p;
    action.length = static_cast<std::size_t>(q - p);
    return q;
  }
  switch (*p) {
    case 0x07: action.kind = AnsiActionKind::kBell; break;
    case 0x08: action.kind = AnsiActionKind::kBackspace; break;
    case 0x09: action.kind = AnsiActionKind::kTab; break;
    case 0x0A: action.kind = AnsiActionKind::kLineFeed; break;
    case 0x0D: action.kind = AnsiActionKind::kCarriageReturn; break;
    default: state_ = State::kEscape; break;  // 1Bh
  }
  return p + 1;
}

const std::uint8_t* AnsiParser::Next(const std::uint8_t* begin, const std::uint8_t* end,
                                     AnsiAction& action) {
  action.kind = AnsiActionKind::kNone;
  const std::uint8_t* p = begin;
  while (p < end) {
    const std::uint8_t b = *p;
    // A control byte cuts off any sequence and then counts as itself, so that a sequence broken
    // at a line's end does not swallow the next line.
    if (b < 0x20 && state_ != State::kGround) state_ = State::kGround;
    switch (state_) {
      case State::kGround:
        p = Ground(p, end, action);
        if (action.kind != AnsiActionKind::kNone) return p;
        continue;
      case State::kEscape:
        ++p;
        if (b == '[') {
          BeginSequence();
        } else {
          state_ = State::kGround;  // ESC and the byte after it, without effect
        }
        continue;
      case State::kQuoted:
        // A quoted string parameter (the driver's key reassignment); consumed and ignored.
        ++p;
        if (b == quote_) state_ = State::kParams;
        continue;
      case State::kParams:
        ++p;
        if (b >= '0' && b <= '9') {
          any_param_ = true;
          if (index_ < AnsiAction::kMaxParams) {
            const unsigned v = params_[index_] * 10u + (b - '0');
            params_[index_] =
                static_cast<std::uint16_t>(std::min<unsigned>(v, AnsiAction::kMaxParamValue));
          }
          continue;
        }
        if (b == ';') {
          any_param_ = true;
          if (index_ < AnsiAction::kMaxParams) ++index_;
          continue;
        }
        if (b >= 0x3C && b <= 0x3F && !any_param_ && marker_ == 0) {
          marker_ = b;
          continue;
        }
        if (b == '"' || b == '\'') {
          any_param_ = true;
          quote_ = b;
          state_ = State::kQuoted;
          continue;
        }
        state_ = State::kGround;
        action.kind = AnsiActionKind::kSequence;
        action.final_byte = b;
        action.marker = marker_;
        action.param_count = static_cast<std::uint8_t>(
            any_param_ ? std::min(index_ + 1, AnsiAction::kMaxParams) : 0);
        action.params = params_;
        return p;
    }
  }
  return p;
}

}  // namespace pc
