#include "pc/ansi_console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc {
namespace {

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white) to the PC's bits.
constexpr std::uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr unsigned kConcealed = 0x100;  // in a rendition, beside its colours

// Parameters 0-47; the last entry, doing nothing, stands for every larger one. As DOS's driver
// has them: 4 (underline, which colour cannot show) is a blue foreground, and 7 is black on
// white, not a swap of the colours in force.
constexpr int kSgrCount = 49;
constexpr std::uint16_t kKeepAllBut(unsigned bits) { return static_cast<std::uint16_t>(~bits); }
constexpr std::array<SgrEffect, kSgrCount> kSgr = [] {
  std::array<SgrEffect, kSgrCount> t{};
  t[0] = SgrEffect{0x0000, 0x07};
  t[1].set = 0x08;
  t[4] = SgrEffect{kKeepAllBut(0x07), 0x01};
  t[5].set = 0x80;
  t[7] = SgrEffect{kKeepAllBut(0x07), 0x70};
  t[8].set = kConcealed;
  for (int i = 0; i < 8; ++i) {
    t[30 + i] = SgrEffect{kKeepAllBut(0x07), kAnsiToPc[i]};
    t[40 + i] = SgrEffect{kKeepAllBut(0x70), static_cast<std::uint16_t>(kAnsiToPc[i] << 4)};
  }
  return t;
}();

// What `param` does after `acc`, as one effect.
constexpr SgrEffect Then(const SgrEffect& acc, unsigned param) {
  const SgrEffect& e = kSgr[std::min<unsigned>(param, kSgrCount - 1)];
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
  for (const char c : std::string_view("ABCDHJKfhlmsu")) t[static_cast<std::uint8_t>(c)] = false;
  return t;
}();

constexpr std::uint8_t kSpaces[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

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

inline void PutCells(std::uint8_t* cell, const std::uint8_t* text, std::size_t n,
                     std::uint8_t attr) {
  if constexpr (std::endian::native == std::endian::little) {
    // A cell is character then attribute: one 16-bit store each, which vectorises.
    const std::uint16_t high = static_cast<std::uint16_t>(attr << 8);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint16_t v = static_cast<std::uint16_t>(high | text[i]);
      std::memcpy(cell + 2 * i, &v, 2);
    }
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      cell[2 * i] = text[i];
      cell[2 * i + 1] = attr;
    }
  }
}

// Blanks in `attr`, one 16-bit word per cell.
void FillRow(std::uint8_t* cell, int count, std::uint8_t attr) {
  const std::uint8_t pair[2] = {' ', attr};
  std::uint16_t v;
  std::memcpy(&v, pair, 2);
  for (int i = 0; i < count; ++i) std::memcpy(cell + static_cast<std::size_t>(i) * 2, &v, 2);
}

}  // namespace

void AnsiConsole::Reset() {
  parser_.Reset();
  long_ = LongSequenceState{};
  SetAttribute(0x07);
  wrap_ = true;
  saved_ = CursorPos{};
}

void AnsiConsole::SetRendition(unsigned rendition) {
  rendition_ = static_cast<std::uint16_t>(rendition);
  attribute_ = Shown(rendition);
}

void AnsiConsole::SelectGraphicRendition(const AnsiAction& a) {
  static constexpr std::uint16_t kNone = 0;
  const int count = std::max<int>(a.param_count, 1);
  const std::uint16_t* const params = a.param_count != 0 ? a.params : &kNone;
  unsigned rendition = rendition_;
  for (int i = 0; i < count; ++i) {
    rendition = Render(rendition, kSgr[std::min<unsigned>(params[i], kSgrCount - 1)]);
  }
  SetRendition(rendition);
}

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
    case 'm': m.sgr = EffectOf(key, length); break;
    case 'C': m.first = ParamOf(key, length, 0); break;
    case 'H':
    case 'f':
      m.kind = MemoKind::kPosition;
      m.first = ParamOf(key, length, 0);
      m.second = ParamOf(key, length, 1);
      break;
    case 'A': moves(MemoKind::kUp); break;
    case 'B': moves(MemoKind::kDown); break;
    case 'D': moves(MemoKind::kBack); break;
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

inline void AnsiConsole::LoadScreen() {
  page_index_ = video_.write_page();
  page_ = video_.RingPage(page_index_);
  origin_ = video_.ring_origin();
  cols_ = video_.cols();
  rows_ = video_.rows();
  room_after_page_ =
      page_ + static_cast<std::size_t>(cols_) * rows_ * 2 + 32 <= video_.memory_end();
  const CursorPos at = video_.cursor(page_index_);
  cursor_ = CursorPos{std::clamp(at.row, 0, rows_ - 1), std::clamp(at.col, 0, cols_ - 1)};
}

void AnsiConsole::Apply(const AnsiAction& action) {
  switch (action.kind) {
    case AnsiActionKind::kNone: break;
    case AnsiActionKind::kPrint: Print(action.text, action.length); break;
    case AnsiActionKind::kCarriageReturn: cursor_.col = 0; break;
    case AnsiActionKind::kLineFeed: LineFeed(); break;
    case AnsiActionKind::kBackspace: cursor_.col = std::max(cursor_.col - 1, 0); break;
    case AnsiActionKind::kTab:
      Print(kSpaces, static_cast<std::size_t>(std::min(8 - cursor_.col % 8, cols_ - cursor_.col)));
      break;
    case AnsiActionKind::kBell:
      if (bell_) {
        // The hook may present the screen or unwind; the cursor must be where it is.
        video_.SetCursor(page_index_, cursor_);
        bell_();
        LoadScreen();
      }
      break;
    case AnsiActionKind::kParameters: LongSequence(action); break;
    case AnsiActionKind::kSequence:
      if (action.continued) {
        LongSequence(action);
      } else if (action.final_byte == 'm' && action.marker == 0) {
        SelectGraphicRendition(action);
      } else {
        Sequence(action);
      }
      break;
  }
}

void AnsiConsole::Write(const std::uint8_t* bytes, std::size_t count) {
  LoadScreen();
  const std::uint8_t* p = bytes;
  const std::uint8_t* const end = bytes + count;
  if (count >= kReadAhead) {
    WriteLong(p, end);
  } else {
    // Short writes, most of them a line's CR LF.
    for (; p < end && !parser_.in_sequence(); ++p) {
      if (*p == 0x0D) {
        cursor_.col = 0;
      } else if (*p == 0x0A) {
        LineFeed();
      } else {
        break;
      }
    }
    if (p < end) Parse(p, end);
  }
  video_.SetCursor(page_index_, cursor_);
}

// Out of line, like WriteLong: each would weigh on the short writes' way through Write.
__attribute__((noinline)) void AnsiConsole::Parse(const std::uint8_t* p, const std::uint8_t* end) {
  parser_.Feed(p, end, [this](const AnsiAction& action) { Apply(action); });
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

void AnsiConsole::LongSequence(const AnsiAction& a) {
  // The final is not known until the last piece: each piece is kept as what it would do as SGR,
  // whether it turns wrap, and its first two parameters for the commands that read them.
  // A sequence's first piece starts the fold afresh: one cut off by a control leaves nothing.
  if (!a.continued) long_ = LongSequenceState{{a.params[0], a.params[1]}, SgrEffect{}, false};
  if (a.kind == AnsiActionKind::kParameters) {
    SgrEffect e = long_.sgr;
    for (int i = 0; i < a.param_count; ++i) {
      e = Then(e, a.params[i]);
      long_.wrap_seen |= a.params[i] == 7;
    }
    long_.sgr = e;
    return;
  }
  if (a.final_byte == 'm' && a.marker == 0) {
    SetRendition(Render(rendition_, long_.sgr));
    SelectGraphicRendition(a);
    return;
  }
  if (a.final_byte == 'h' || a.final_byte == 'l') {
    if (long_.wrap_seen ||
        std::find(a.params, a.params + a.param_count, 7) != a.params + a.param_count)
      wrap_ = a.final_byte == 'h';
    return;
  }
  AnsiAction head = a;
  head.param_count = 2;
  head.params = long_.first.data();
  Sequence(head);
}

void AnsiConsole::Print(const std::uint8_t* text, std::size_t count) {
  const int cols = cols_;
  while (count > 0) {
    const std::size_t room = static_cast<std::size_t>(cols - cursor_.col);
    const std::size_t n = std::min(count, room);
    std::uint8_t* cell = CellAt(cursor_.row, cursor_.col);
    PutCells(cell, text, n, attribute_);
    text += n;
    count -= n;
    cursor_.col += static_cast<int>(n);
    if (cursor_.col < cols) break;
    if (wrap_) {
      // The driver wraps as soon as the last column is written, not at the next character.
      cursor_.col = 0;
      LineFeed();
    } else {
      cursor_.col = cols - 1;
      if (count > 0) {
        // Everything past the last column lands on it; only the final byte remains.
        cell = CellAt(cursor_.row, cursor_.col);
        cell[0] = text[count - 1];
        cell[1] = attribute_;
        count = 0;
      }
    }
  }
}

void AnsiConsole::LineFeed() {
  if (cursor_.row + 1 < rows_) {
    ++cursor_.row;
  } else {
    origin_ = video_.RingScroll(attribute_);
  }
}

void AnsiConsole::Sequence(const AnsiAction& a) {
  const std::uint8_t final_byte = a.final_byte;
  if (final_byte == 'h' || final_byte == 'l') {
    // Modes, with or without a private marker: only 7 (wrap at the last column) means anything
    // here; the video-mode numbers of ESC[=Nh never switch the mode.
    for (int i = 0; i < a.param_count; ++i) {
      if (a.params[i] == 7) wrap_ = final_byte == 'h';
    }
    return;
  }
  if (a.marker != 0) return;
  switch (final_byte) {
    case 'H':
    case 'f':
      cursor_.row = std::min(a.ParamOr(0, 1), rows_) - 1;
      cursor_.col = std::min(a.ParamOr(1, 1), cols_) - 1;
      break;
    case 'A': cursor_.row = std::max(cursor_.row - a.ParamOr(0, 1), 0); break;
    case 'B': cursor_.row = std::min(cursor_.row + a.ParamOr(0, 1), rows_ - 1); break;
    case 'C': cursor_.col = std::min(cursor_.col + a.ParamOr(0, 1), cols_ - 1); break;
    case 'D': cursor_.col = std::max(cursor_.col - a.ParamOr(0, 1), 0); break;
    case 's': saved_ = cursor_; break;
    case 'u':
      // Saved under another mode, it may lie off this screen.
      cursor_ = CursorPos{std::min(saved_.row, rows_ - 1), std::min(saved_.col, cols_ - 1)};
      break;
    case 'J':
      video_.ClearPage(page_index_, attribute_);
      origin_ = video_.ring_origin();  // a clear starts the rows afresh
      cursor_ = CursorPos{};
      break;
    case 'K': FillRow(CellAt(cursor_.row, cursor_.col), cols_ - cursor_.col, attribute_); break;
    case 'm': SelectGraphicRendition(a); break;
    default: break;  // among them ESC[6n: no reply is pushed into the keyboard
  }
}

}  // namespace pc
