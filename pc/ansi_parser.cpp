#include "pc/ansi_parser.h"

#include <algorithm>

namespace pc {

const std::uint8_t* AnsiParser::Escape(const std::uint8_t* p, const std::uint8_t* end, bool& done) {
  done = false;
  while (p < end) {
    const std::uint8_t b = *p;
    // A control byte cuts off any sequence and then counts as itself, so that a sequence broken
    // at a line's end does not swallow the next line.
    if (b < 0x20) {
      state_ = State::kGround;
      return p;
    }
    ++p;
    if (state_ == State::kParams) {
      if (index_ == AnsiAction::kMaxParams) {
        index_ = 0;
        params_[0] = 0;
      }
      const unsigned digit = b - static_cast<unsigned>('0');
      if (digit < 10) {
        // Whole numbers in one go; the common case.
        any_param_ = true;
        unsigned v = params_[index_] * 10u + digit;
        while (p < end && static_cast<unsigned>(*p - '0') < 10) {
          v = std::min<unsigned>(v * 10u + static_cast<unsigned>(*p - '0'), 1u << 20);
          ++p;
        }
        params_[index_] =
            static_cast<std::uint16_t>(std::min<unsigned>(v, AnsiAction::kMaxParamValue));
      } else if (b == ';') {
        any_param_ = true;
        if (++index_ == AnsiAction::kMaxParams) {
          // Full, and another follows: this piece goes out now.
          action_.kind = AnsiActionKind::kParameters;
          action_.param_count = AnsiAction::kMaxParams;
          action_.params = params_.data();
          action_.continued = pieces_;
          pieces_ = true;
          done = true;  // index_ stays past the end until the piece has been used
          return p;
        }
        params_[index_] = 0;
      } else if (b >= 0x3C && b <= 0x3F && !any_param_ && action_.marker == 0) {
        action_.marker = b;
      } else if (b == '"' || b == '\'') {
        // A quoted string parameter (the driver's key reassignment): consumed, ignored.
        any_param_ = true;
        quote_ = b;
        state_ = State::kQuoted;
      } else {
        state_ = State::kGround;
        action_.kind = AnsiActionKind::kSequence;
        action_.final_byte = b;
        action_.param_count = static_cast<std::uint16_t>(any_param_ ? index_ + 1 : 0);
        action_.params = params_.data();
        action_.continued = pieces_;
        done = true;
        return p;
      }
    } else if (state_ == State::kQuoted) {
      if (b == quote_) state_ = State::kParams;
    } else if (b == '[') {
      state_ = State::kParams;
      any_param_ = false;
      pieces_ = false;
      index_ = 0;
      action_.marker = 0;
      params_[0] = 0;
    } else {
      state_ = State::kGround;  // ESC and the byte after it, without effect
      return p;
    }
  }
  return p;
}

}  // namespace pc
