// Bytes to console actions, the way DOS's ANSI console driver reads them. The parser knows
// nothing of the screen; it keeps only the state of a partial escape sequence, so input may be
// split anywhere across calls. It never allocates and its state has a fixed size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {

enum class AnsiActionKind : std::uint8_t {
  kNone,            // the bytes ran out
  kPrint,           // a run of bytes to show as glyphs
  kCarriageReturn,  // 0Dh
  kLineFeed,        // 0Ah
  kBackspace,       // 08h
  kTab,             // 09h
  kBell,            // 07h
  kSequence,        // ESC [ ... final
  kParameters,      // the first kMaxParams parameters of a longer sequence; more follow
};

struct AnsiAction {
  // As many as DOS's driver holds. A longer sequence comes in pieces: kParameters actions of
  // kMaxParams each, then the kSequence with the rest, so that none is lost.
  static constexpr int kMaxParams = 256;
  static constexpr std::uint16_t kMaxParamValue = 65535;

  AnsiActionKind kind = AnsiActionKind::kNone;
  // kPrint: the run, inside the bytes handed to the parser.
  const std::uint8_t* text = nullptr;
  std::size_t length = 0;
  // kSequence and kParameters. A missing parameter is 0. `params` points into the parser and
  // holds until its next call.
  std::uint8_t final_byte = 0;  // kSequence only
  std::uint8_t marker = 0;      // a private marker ('?', '=', '<', '>') right after '[', else 0
  std::uint16_t param_count = 0;
  // kParameters and kSequence: earlier pieces of this sequence came before. A sequence cut off
  // by a control just ends; its pieces are never continued, so a receiver that folds them starts
  // afresh at the next piece without this flag.
  bool continued = false;
  const std::uint16_t* params = nullptr;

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
  const std::uint8_t* Next(const std::uint8_t* begin, const std::uint8_t* end, AnsiAction& action) {
    action.kind = AnsiActionKind::kNone;
    return Run(begin, end, [&action](const AnsiAction& a) {
      action = a;
      return false;
    });
  }

  // Hands every action of [begin, end) to `sink(const AnsiAction&)` in order, with no call per
  // action.
  template <class Sink>
  void Feed(const std::uint8_t* begin, const std::uint8_t* end, Sink&& sink) {
    // Inlined at each call site in Run, where the kind of action is known.
    const auto feed = [&sink](const AnsiAction& a) __attribute__((always_inline)) {
      sink(a);
      return true;
    };
    Run(begin, end, feed);
  }

  // The bytes below 20h that act; every other byte prints, outside a sequence.
  static constexpr bool IsControl(std::uint8_t b) {
    constexpr std::uint32_t kMask =
        (1u << 0x07) | (1u << 0x08) | (1u << 0x09) | (1u << 0x0A) | (1u << 0x0D) | (1u << 0x1B);
    return b < 0x20 && ((kMask >> b) & 1u) != 0;
  }
  // Whether `b`, coming where a parameter could, ends an unmarked sequence as its final; the
  // others (controls, quotes, markers) take the byte-by-byte way.
  static constexpr bool IsPlainFinal(std::uint8_t b) {
    return !(b < 0x20 || b == '"' || b == '\'' || (b >= 0x3C && b <= 0x3F));
  }

  void Reset() { state_ = State::kGround; }
  bool in_sequence() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kParams, kQuoted };

  // The end of the printable run that starts at `p`.
  static const std::uint8_t* RunEnd(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
    // Sixteen bytes at a time up to the first byte below 20h; only those can be controls.
    const __m128i low = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, low), v));
      if (mask == 0) {
        p += 16;
        continue;
      }
      p += __builtin_ctz(static_cast<unsigned>(mask));
      if (IsControl(*p)) return p;
      ++p;
    }
#endif
    while (p < end && !IsControl(*p)) ++p;
    return p;
  }

  // A whole ordinary sequence after ESC "[" at `q`, read in one go into `out`; returns the byte
  // after its final, or nullptr when it is cut off or unusual, for the byte-by-byte path.
  const std::uint8_t* WholeSequence(const std::uint8_t* q, const std::uint8_t* end,
                                    AnsiAction& out) {
    std::uint8_t marker = 0;
    if (q < end && *q >= 0x3C && *q <= 0x3F) marker = *q++;
    const std::uint8_t* const first = q;
    int n = 0;
    for (;;) {
      if (q == end) return nullptr;
      unsigned v = 0;
      unsigned digit;
      while ((digit = static_cast<unsigned>(*q) - '0') < 10) {
        v = std::min<unsigned>(v * 10u + digit, AnsiAction::kMaxParamValue);
        if (++q == end) return nullptr;
      }
      const std::uint8_t b = *q++;
      params_[n] = static_cast<std::uint16_t>(v);
      if (b == ';') {
        if (++n == AnsiAction::kMaxParams) return nullptr;  // the long way hands over pieces
        continue;
      }
      if (!IsPlainFinal(b)) return nullptr;
      out.kind = AnsiActionKind::kSequence;
      out.final_byte = b;
      out.marker = marker;
      // Parameters exist when anything stood between '[' (and the marker) and the final.
      out.param_count = static_cast<std::uint16_t>(q - 1 != first ? n + 1 : 0);
      out.params = params_.data();
      return q;
    }
  }

  // Runs until `sink` returns false or the bytes run out; returns where it stopped.
  template <class Sink>
  const std::uint8_t* Run(const std::uint8_t* p, const std::uint8_t* end, Sink&& sink);

  // Reads sequence bytes from `p` on; returns where it stopped. True in `done` when a sequence
  // ended with a final byte or filled the parameters (then action_ holds it).
  const std::uint8_t* Escape(const std::uint8_t* p, const std::uint8_t* end, bool& done);

  State state_ = State::kGround;
  std::uint8_t quote_ = 0;
  bool any_param_ = false;
  bool pieces_ = false;  // a kParameters piece of this sequence went out
  int index_ = 0;        // the parameter being read
  AnsiAction action_;
  std::array<std::uint16_t, AnsiAction::kMaxParams> params_{};
};

template <class Sink>
const std::uint8_t* AnsiParser::Run(const std::uint8_t* p, const std::uint8_t* end, Sink&& sink) {
  AnsiAction a;
  while (p < end) {
    if (state_ != State::kGround) {
      bool done = false;
      p = Escape(p, end, done);
      if (done && !sink(action_)) return p;
      continue;
    }
    const std::uint8_t* q = RunEnd(p, end);
    if (q != p) {
      a.kind = AnsiActionKind::kPrint;
      a.text = p;
      a.length = static_cast<std::size_t>(q - p);
      p = q;
      if (!sink(a)) return p;
      if (p == end) break;
    }
    const std::uint8_t b = *p++;
    if (b == 0x1B) {
      // Art is runs and sequences in turn; a whole sequence in this buffer goes the short way.
      if (const std::uint8_t* after =
              p < end && *p == '[' ? WholeSequence(p + 1, end, a) : nullptr) {
        p = after;
        if (!sink(a)) return p;
      } else {
        state_ = State::kEscape;
      }
      continue;
    }
    // Each control gets its own call so that the sink sees a known kind.
    switch (b) {
      case 0x0D:
        a.kind = AnsiActionKind::kCarriageReturn;
        if (!sink(a)) return p;
        break;
      case 0x0A:
        a.kind = AnsiActionKind::kLineFeed;
        if (!sink(a)) return p;
        break;
      case 0x08:
        a.kind = AnsiActionKind::kBackspace;
        if (!sink(a)) return p;
        break;
      case 0x09:
        a.kind = AnsiActionKind::kTab;
        if (!sink(a)) return p;
        break;
      default:  // 07h
        a.kind = AnsiActionKind::kBell;
        if (!sink(a)) return p;
        break;
    }
  }
  return p;
}

}  // namespace pc
