// Bytes to console actions, the way DOS's ANSI console driver reads them. The parser knows
// nothing of the screen; it keeps only the state of a partial escape sequence, so input may be
// split anywhere across calls. It never allocates and its state has a fixed size.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The exact bytes of a short sequence with no marker and no quote, for a caller that remembers
// what such a sequence does: the bytes between "[" and the final, zero-padded (they are never 0,
// so the padding shows the length), and the final.
struct SequenceKey {
  std::uint64_t lo = 0, hi = 0;
  std::uint8_t length = 0;
  std::uint8_t final_byte = 0;
};

class AnsiParser {
 public:
  // Feed's `known` when there is none.
  struct NoKnown {
    bool operator()(const SequenceKey&) const { return false; }
  };

  // Consumes bytes of [begin, end) up to the end of the next action and returns where it stopped.
  // The action is kNone when the bytes ran out first (inside a sequence or with nothing left).
  // A kPrint run points into [begin, end): use it before the bytes go away.
  const std::uint8_t* Next(const std::uint8_t* begin, const std::uint8_t* end, AnsiAction& action) {
    action.kind = AnsiActionKind::kNone;
    return Run(
        begin, end,
        [&action](const AnsiAction& a) {
          action = a;
          return false;
        },
        NoKnown{});
  }

  // Hands every action of [begin, end) to `sink(const AnsiAction&)` in order; the console's
  // way, with no call per action. `known(const SequenceKey&)`, when given, sees many sequences
  // before they are parsed; when it returns true it has acted on the sequence itself, and the
  // sequence is not parsed or handed to `sink`.
  template <class Sink, class Known = NoKnown>
  void Feed(const std::uint8_t* begin, const std::uint8_t* end, Sink&& sink, Known&& known = {}) {
    // Inlined at each call site in Run, where the kind of action is known.
    const auto feed = [&sink](const AnsiAction& a) __attribute__((always_inline)) {
      sink(a);
      return true;
    };
    Run(begin, end, feed, known);
  }

  void Reset() { state_ = State::kGround; }
  bool in_sequence() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kParams, kQuoted };

  static bool IsControl(std::uint8_t b) {
    constexpr std::uint32_t kMask =
        (1u << 0x07) | (1u << 0x08) | (1u << 0x09) | (1u << 0x0A) | (1u << 0x0D) | (1u << 0x1B);
    return b < 0x20 && ((kMask >> b) & 1u) != 0;
  }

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
      if (b < 0x20 || b == '"' || b == '\'' || (b >= 0x3C && b <= 0x3F)) return nullptr;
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
  template <class Sink, class Known>
  const std::uint8_t* Run(const std::uint8_t* p, const std::uint8_t* end, Sink&& sink,
                          Known&& known);

#if defined(__SSE2__)
  // The key of the sequence whose parameter bytes start at `q`, when its final lies within the
  // 16 bytes there and it has neither marker nor quote; false otherwise.
  static bool KeyOf(const std::uint8_t* q, SequenceKey& key) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i param = _mm_or_si128(digit, _mm_cmpeq_epi8(v, _mm_set1_epi8(';')));
    const unsigned stop = ~static_cast<unsigned>(_mm_movemask_epi8(param)) & 0xFFFFu;
    if (stop == 0) return false;
    const unsigned n = static_cast<unsigned>(__builtin_ctz(stop));
    const std::uint8_t b = q[n];
    if (b < 0x20 || b == '"' || b == '\'' || (b >= 0x3C && b <= 0x3F)) return false;
    const __m128i keep =
        _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                       _mm_set1_epi8(static_cast<char>(n)));
    const __m128i bytes = _mm_and_si128(v, keep);
    key.lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes));
    key.hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
    key.length = static_cast<std::uint8_t>(n);
    key.final_byte = b;
    return true;
  }
#endif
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

template <class Sink, class Known>
const std::uint8_t* AnsiParser::Run(const std::uint8_t* p, const std::uint8_t* end, Sink&& sink,
                                    Known&& known) {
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
#if defined(__SSE2__)
      if constexpr (!std::is_same_v<std::decay_t<Known>, NoKnown>) {
        SequenceKey key;
        bool known_all = false;
        // Art strings sequences one after another: the next ESC is looked at before any run.
        while (end - p > 16 && *p == '[' && KeyOf(p + 1, key) && known(key)) {
          p += 2 + key.length;
          if (p == end || *p != 0x1B) {
            known_all = true;
            break;
          }
          ++p;
        }
        if (known_all) continue;
      }
#endif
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
