// The console driver's fast path: most of art (runs of text, CR, LF, and the colour,
// cursor-move and do-nothing sequences) in one SSE2 loop, each short sequence's effect learnt
// once under its exact bytes. It is an optimisation of the driver in ansi_console.cpp and must
// leave video memory exactly as that driver does; the tests replay every input both ways, whole
// and byte by byte, and compare all of video memory.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "pc/ansi_console.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {
namespace {

using ansi::Render;
using ansi::Shown;
using ansi::Then;

// Byte `i` of a memo key.
constexpr std::uint8_t KeyByte(std::uint64_t key, unsigned i) {
  return static_cast<std::uint8_t>(key >> (8 * i));
}

// What an SGR sequence does, from its `length` exact parameter bytes.
SgrEffect EffectOf(std::uint64_t key, unsigned length) {
  SgrEffect acc;
  unsigned v = 0;
  for (unsigned i = 0; i < length; ++i) {
    const std::uint8_t b = KeyByte(key, i);
    if (b == ';') {
      acc = Then(acc, v);
      v = 0;
    } else {
      v = std::min<unsigned>(v * 10u + (b - '0'), AnsiAction::kMaxParamValue);
    }
  }
  return Then(acc, v);
}

// Parameter `index` from exact parameter bytes, 0 taken as 1, for a memo: at most 255.
std::uint8_t ParamOf(std::uint64_t key, unsigned length, unsigned index) {
  unsigned v = 0;
  unsigned at = 0;  // the parameter being read
  for (unsigned i = 0; i < length; ++i) {
    const std::uint8_t b = KeyByte(key, i);
    if (b == ';') {
      if (at++ == index) break;
    } else if (at == index) {
      v = std::min<unsigned>(v * 10u + (b - '0'), 255);
    }
  }
  return static_cast<std::uint8_t>(v == 0 ? 1 : v);
}

// Finals that do nothing without a private marker.
constexpr std::array<bool, 256> kIgnoredFinal = [] {
  std::array<bool, 256> t{};
  t.fill(true);
  for (const std::uint8_t c : ansi::kCommands) t[c] = false;
  return t;
}();

#if defined(__SSE2__)
// Finals of sequences the fast path passes over whatever their parameters.
constexpr std::array<bool, 256> kSkippedFinal = [] {
  std::array<bool, 256> t{};
  for (int b = 0; b < 256; ++b) {
    t[b] = kIgnoredFinal[b] && AnsiParser::IsPlainFinal(static_cast<std::uint8_t>(b));
  }
  return t;
}();

// The bytes of a memo key from a sequence with `length` parameter bytes: those and the final.
constexpr std::array<std::uint64_t, 8> kKeyMask = [] {
  std::array<std::uint64_t, 8> t{};
  for (unsigned i = 0; i < 8; ++i) t[i] = ~0ull >> (56 - 8 * i);
  return t;
}();

// Lanes of a cell vector that belong to a run of n cells: 2n bytes of FFh from kRunMask + 32 - 2n.
alignas(64) constexpr std::uint8_t kRunMask[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// 16 cells, 32 bytes.
struct CellPair {
  __m128i lo, hi;
};

// The first `n` (at most 16) of the 16 bytes `text` as cells in `attr`, merged into the 16 cells
// `old` at the same place: those past the run keep what they held. No branch on the length,
// which art never repeats.
inline CellPair RunCells(CellPair old, __m128i text, unsigned n, __m128i attr) {
  const __m128i in_lo = Load(kRunMask + 32 - 2 * n);
  const __m128i in_hi = Load(kRunMask + 48 - 2 * n);
  const __m128i new_lo = _mm_unpacklo_epi8(text, attr);
  const __m128i new_hi = _mm_unpackhi_epi8(text, attr);
  return CellPair{_mm_xor_si128(old.lo, _mm_and_si128(in_lo, _mm_xor_si128(old.lo, new_lo))),
                  _mm_xor_si128(old.hi, _mm_and_si128(in_hi, _mm_xor_si128(old.hi, new_hi)))};
}

// A bit for each of the 16 bytes at `v` below 20h.
inline unsigned LowBytes(__m128i v) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v)));
}

// A bit for each of the 16 bytes at `v` from '0' to ';': the parameter bytes (digits and ';'),
// and ':', which is none but saves a test here; the callers look for it where it matters.
inline unsigned ParameterLanes(__m128i v) {
  const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(';' - '0')), d)));
}
#endif

}  // namespace

void AnsiConsole::Learn(SequenceMemo& m, std::uint64_t key, unsigned length) {
  const std::uint8_t final_byte = KeyByte(key, length);
  m = SequenceMemo{key, SgrEffect{}, 0, 0, MemoKind::kRender};
  const auto moves = [&](MemoKind kind) {
    m.kind = kind;
    m.first = ParamOf(key, length, 0);
  };
  bool colon = false;  // read as a parameter byte by the fast path, but a final
  for (unsigned i = 0; i < length; ++i) colon |= KeyByte(key, i) == ':';
  if (colon || !AnsiParser::IsPlainFinal(final_byte)) {
    m.kind = MemoKind::kParse;
    return;
  }
  switch (final_byte) {
    case ansi::kSGR: m.sgr = EffectOf(key, length); break;
    case ansi::kCUF: m.first = ParamOf(key, length, 0); break;
    case ansi::kCUP:
    case ansi::kHVP:
      m.kind = MemoKind::kPosition;
      m.first = ParamOf(key, length, 0);
      m.second = ParamOf(key, length, 1);
      break;
    case ansi::kCUU: moves(MemoKind::kUp); break;
    case ansi::kCUD: moves(MemoKind::kDown); break;
    case ansi::kCUB: moves(MemoKind::kBack); break;
    default:
      if (!kIgnoredFinal[final_byte]) m.kind = MemoKind::kParse;
      break;
  }
}

CursorPos AnsiConsole::Moved(const SequenceMemo& m, CursorPos at, int rows, int cols) {
  switch (m.kind) {
    case MemoKind::kPosition:
      return CursorPos{std::min<int>(m.first, rows) - 1, std::min<int>(m.second, cols) - 1};
    case MemoKind::kUp: return CursorPos{std::max(at.row - m.first, 0), at.col};
    case MemoKind::kDown: return CursorPos{std::min(at.row + m.first, rows - 1), at.col};
    case MemoKind::kBack: return CursorPos{at.row, std::max(at.col - m.first, 0)};
    case MemoKind::kRender:
    case MemoKind::kParse: break;
  }
  return at;
}

__attribute__((noinline)) void AnsiConsole::WriteLong(const std::uint8_t* bytes,
                                                      const std::uint8_t* end) {
#if defined(__SSE2__)
  // The last bytes go through the fast path from a copy, with room to read ahead and a control
  // to stop at. Copied first: read at once, the copy would wait for its stores.
  std::uint8_t tail[2 * kReadAhead];
  std::memcpy(tail, end - kReadAhead, kReadAhead);
  std::memset(tail + kReadAhead, 0x0D, kReadAhead);
  Input in{bytes, end - kReadAhead, end, tail};
  WriteSome(in);
#else
  Parse(bytes, end);
#endif
}

#if defined(__SSE2__)
void AnsiConsole::WriteSome(Input& in) {
  for (;;) {
    if (in.p >= in.stop && !in.ToCopy()) return;
    if (!parser_.in_sequence()) {
      FastPath(in);
      if (in.p >= in.stop) continue;
    }
    // Whatever the fast path leaves: one action the general way.
    AnsiAction action;
    in.p = parser_.Next(in.p, in.end, action);
    Apply(action);
  }
}
#endif

#if defined(__SSE2__)
// Most of art, in one loop: runs, sequences that move the cursor or set colours or do nothing,
// CR and LF. The cursor, the row and the colours stay in locals, since a store to a cell could
// alias every member. It stops at anything else, and at `stop`, and returns where, for the
// parser. It reads up to kReadAhead bytes from before `stop`; those from the end of the write
// on are CR, which the parser reads as cutting off a sequence.
void AnsiConsole::FastPath(Input& in) {
  if (!room_after_page_) return;
  const std::uint8_t* p = in.p;
  const std::uint8_t* stop = in.stop;
  const int cols = cols_;
  const int rows = rows_;
  const bool wrap = wrap_;
  int row = cursor_.row;
  int col = cursor_.col;
  std::uint8_t* cells = CellAt(row, 0);
  unsigned rendition = rendition_;
  std::uint8_t attr = attribute_;
  __m128i attr_v = _mm_set1_epi8(static_cast<char>(attr));
  // Each run's 16 cells are stored only once the next run has read its own. Read after a store
  // that overlaps it in part, they would wait for that store to reach the cache. Runs move
  // forward along the row and change no cell past their end: what the later one read is still
  // what those cells hold. Anything else stores the last run first.
  alignas(16) std::uint8_t nowhere[32];
  std::uint8_t* run_at = nowhere;
  CellPair run_cells{_mm_setzero_si128(), _mm_setzero_si128()};
  const auto put_run = [&](std::uint8_t* cell, __m128i text, unsigned n) {
    const CellPair old{Load(cell), Load(cell + 16)};
    Store(run_at, run_cells.lo);
    Store(run_at + 16, run_cells.hi);
    run_cells = RunCells(old, text, n, attr_v);
    run_at = cell;
  };
  const auto store_run = [&] {
    Store(run_at, run_cells.lo);
    Store(run_at + 16, run_cells.hi);
    run_at = nowhere;
  };
  const auto line_feed = [&] {
    store_run();
    if (row + 1 < rows) {
      ++row;
    } else {
      origin_ = video_.RingScroll(attr);
    }
    cells = CellAt(row, 0);
  };
  for (;;) {
    if (p >= stop) {
      in.p = p;
      if (!in.ToCopy()) break;
      p = in.p;
      stop = in.stop;
      continue;
    }
    // A run of up to 16 bytes, maybe none, and the control after it; a longer run is taken 16
    // bytes at a time. A sequence after the run is read from the same 32 bytes, so that where
    // the next action starts waits on one load only.
    const __m128i v = Load(p);
    const __m128i w = Load(p + 16);
    const unsigned params = ParameterLanes(v) | ParameterLanes(w) << 16;
    const auto n = static_cast<unsigned>(std::countr_zero(LowBytes(v) | 0x10000u));
    const std::uint8_t b = p[n];                     // the control after the run, unless n is 16
    if (n < 16 && !AnsiParser::IsControl(b)) break;  // a byte below 20h that prints
    const auto room = static_cast<unsigned>(cols - col);
    if (n >= room) {
      // The driver wraps as soon as the last column is written.
      if (!wrap) break;
      put_run(cells + 2 * col, v, room);
      p += room;
      col = 0;
      line_feed();
      continue;
    }
    put_run(cells + 2 * col, v, n);
    col += static_cast<int>(n);
    if (n == 16) {
      p += 16;
      continue;
    }
    const std::uint8_t* const q = p + n;
    p = q;
    if (q >= stop) continue;
    if (b == 0x1B) {
      if (q[1] != '[') break;
      const auto length = static_cast<unsigned>(std::countr_zero(~(params >> (n + 2))));
      if (n + 2 + length >= 32) break;  // the final lies further on
      if (length > 7) {
        // Too long for a key: only the ones that do nothing are passed over here.
        if (!kSkippedFinal[q[2 + length]] || std::memchr(q + 2, ':', length) != nullptr) break;
        p = q + 3 + length;
        continue;
      }
      // The parameter bytes and the byte after them, in a key of their own.
      std::uint64_t key;
      std::memcpy(&key, q + 2, 8);
      key &= kKeyMask[length];
      SequenceMemo& m = memo_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kMemoBits)];
      if (m.key != key) {
        // Read again once learnt: nothing from here on need outlive the call.
        Learn(m, key, length);
        continue;
      }
      if (m.kind == MemoKind::kRender) {
        rendition = Render(rendition, m.sgr);
        attr = Shown(rendition);
        attr_v = _mm_set1_epi8(static_cast<char>(attr));
        col = std::min(col + m.first, cols - 1);
      } else if (m.kind != MemoKind::kParse) {
        store_run();
        const CursorPos to = Moved(m, CursorPos{row, col}, rows, cols);
        row = to.row;
        col = to.col;
        cells = CellAt(row, 0);
      } else {
        break;
      }
      p = q + 3 + length;
    } else if (b == 0x0D) {
      store_run();
      col = 0;
      ++p;
    } else if (b == 0x0A) {
      line_feed();
      ++p;
    } else {
      break;
    }
  }
  store_run();
  cursor_ = CursorPos{row, col};
  rendition_ = static_cast<std::uint16_t>(rendition);
  attribute_ = attr;
  in.p = p;
}
#endif

}  // namespace pc
