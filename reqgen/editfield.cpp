// The one-line field editor, the initials reader, the prompt line and the group-name shimmer.
#include "pc/machine.h"
#include "reqgen/reqgen.h"

namespace reqgen {

namespace {

constexpr std::uint8_t kBackspace = 8, kEnter = 13;

// The key wait of a field. The shimmer makes one step before each key test and one for each
// key-test pause of time that passes. Most steps only redraw what is there, so the wait sleeps
// until the step that changes the picture (or a key), then makes the steps the time since
// stands for: the name moves as fast, and each change shows when it is due.
void WaitForKeyShimmering() {
  // Without the shimmer the key read itself waits, asleep.
  if (Shimmer.ShimmerEnabled != 1) return;
  pc::Console& con = Con();
  pc::Machine& m = pc::TheMachine();
  ShimmerWrite last = StepShimmer();
  std::uint64_t stepped_to_us = m.NowUs();
  for (bool key = false; !key;) {
    const std::uint64_t change_us = stepped_to_us + StepsToChange(last) * pc::kKeyTestPauseUs;
    key = con.KeyPressedBy(change_us);
    const std::uint64_t due = (m.NowUs() - stepped_to_us) / pc::kKeyTestPauseUs;
    for (std::uint64_t i = 0; i < due; ++i) last = StepShimmer();
    stepped_to_us += due * pc::kKeyTestPauseUs;
  }
}

}  // namespace

FieldState StartField(std::string_view initial, int width) {
  FieldState f;
  f.N = width;
  f.T = std::string(initial.substr(0, 255));
  f.L = f.C = static_cast<int>(f.T.size());
  if (static_cast<int>(f.T.size()) < width) f.T.resize(static_cast<std::size_t>(width), ' ');
  // Room for the character a full field pushes past position N.
  f.T.reserve(256);
  return f;
}

FieldKey FieldStep(FieldState& f, std::uint8_t code, std::uint8_t scan) {
  // Positions are 1-based as in the field; P(i) is position i of T.
  auto P = [&f](int i) -> char& {
    if (static_cast<int>(f.T.size()) < i) f.T.resize(static_cast<std::size_t>(i), ' ');
    return f.T[static_cast<std::size_t>(i - 1)];
  };
  const int shown = static_cast<int>(f.T.size());
  if (code == kBackspace) {
    if (f.C > 0) {
      for (int j = f.C; j < f.L; ++j) P(j) = P(j + 1);
      P(f.L) = ' ';
      --f.L;
      --f.C;
    }
  } else if (code == 0) {
    switch (scan) {
      case pc::kScanHome: f.C = 0; break;
      case pc::kScanEnd: f.C = f.L; break;
      case pc::kScanLeft:
        if (f.C > 0) --f.C;
        break;
      case pc::kScanRight:
        if (f.C < f.L) ++f.C;
        break;
      case pc::kScanIns: f.insert = !f.insert; break;
      case pc::kScanDel:
        if (f.C < f.L) {
          for (int j = f.C + 1; j < f.L; ++j) P(j) = P(j + 1);
          P(f.L) = ' ';
          --f.L;
        }
        break;
      default: break;
    }
  } else if (code == kEnter) {
    return FieldKey::kEnter;
  } else if (code < 28 || f.C == f.N) {
    // Esc, Tab and the other control codes do nothing; the cursor is past the last cell only
    // when an initial text is as long as the field.
  } else {
    if (f.insert && f.C < f.L) {
      for (int j = f.L; j >= f.C + 1; --j) P(j + 1) = P(j);
      ++f.L;
    }
    ++f.C;
    P(f.C) = static_cast<char>(code);
    if (f.L < f.C) f.L = f.C;
    if (f.L > f.N) f.L = f.N;  // a full field loses the character pushed past its end
  }
  // What the field shows stays its own length; a character pushed past it is gone.
  f.T.resize(static_cast<std::size_t>(shown));
  if (f.C >= f.N) f.C = f.N - 1;
  return FieldKey::kRedraw;
}

std::string FieldResult(const FieldState& f) {
  return f.T.substr(0, static_cast<std::size_t>(f.L));
}

std::string EditField(std::string_view initial, std::uint16_t width) {
  pc::Console& con = Con();
  FieldState f = StartField(initial, width);
  const int col = con.WhereX(), row = con.WhereY();
  con.GotoXY(col + f.C, row);
  for (;;) {
    WaitForKeyShimmering();
    const std::uint8_t code = con.ReadKey();
    const std::uint8_t scan = code == 0 ? con.ReadKey() : 0;
    if (FieldStep(f, code, scan) == FieldKey::kEnter) break;
    con.GotoXY(col, row);
    // The field's own width: an initial text longer than it is not drawn past its end.
    con.Write(std::string_view(f.T).substr(0, static_cast<std::size_t>(f.N)));
    con.GotoXY(col + f.C, row);
  }
  con.GotoXY(col, row);
  std::string result = FieldResult(f);
  con.Write(result);
  return result;
}

std::string ReadInitials() {
  pc::Console& con = Con();
  std::string result(2, ' ');
  int p = 1;
  for (;;) {
    const std::uint8_t k = con.ReadKey();
    if (k == kBackspace && p != 1) {
      --p;
      con.GotoXY(con.WhereX() - 1, con.WhereY());
      con.Write(" ");
      con.GotoXY(con.WhereX() - 1, con.WhereY());
    } else if (k == kEnter && p == 3) {
      return result;
    } else if (((k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z') || (k >= 'a' && k <= 'z')) &&
               p < 3) {
      const char ch = static_cast<char>(k >= 'a' ? k - 32 : k);
      con.Write(std::string(1, ch));
      result[static_cast<std::size_t>(p - 1)] = ch;
      ++p;
    }
  }
}

void ShowPrompt(std::string_view text) { WriteAt(3, 23, text, 0, 13, 0); }

std::uint8_t ShimmerColour(std::uint16_t phase) {
  static constexpr std::uint8_t kColour[6] = {3, 11, 15, 11, 3, 8};
  return phase >= 1 && phase <= 6 ? kColour[phase - 1] : 8;
}

void ResetShimmer() {
  Shimmer.ShimmerLetter = 1;
  Shimmer.ShimmerPhase = 1;
  Shimmer.ShimmerTick = 0;
  Shimmer.ShimmerText = "Static Delirium";
}

void NameShimmer() { StepShimmer(); }

ShimmerWrite StepShimmer() {
  const ShimmerWrite w = AdvanceShimmer(Shimmer);
  WriteAt(w.column, 2, std::string(1, w.letter), 0, w.colour, 0);
  return w;
}

std::uint64_t StepsToChange(const ShimmerWrite& last) {
  ShimmerState s = Shimmer;
  for (std::uint64_t n = 1; n < kMaxShimmerSleepSteps; ++n)
    if (!(AdvanceShimmer(s) == last)) return n;
  return kMaxShimmerSleepSteps;
}

ShimmerWrite AdvanceShimmer(ShimmerState& s) {
  const std::uint8_t colour = ShimmerColour(s.ShimmerPhase);
  if (s.ShimmerTick == 100) s.ShimmerPhase = s.ShimmerPhase >= 6 ? 1 : s.ShimmerPhase + 1;
  s.ShimmerTick = s.ShimmerTick <= 100 ? s.ShimmerTick + 1 : 0;
  const ShimmerWrite w{static_cast<std::uint16_t>(s.ShimmerLetter + 59),
                       s.ShimmerLetter >= 1 && s.ShimmerLetter <= s.ShimmerText.size()
                           ? s.ShimmerText[s.ShimmerLetter - 1]
                           : ' ',
                       colour};
  if (s.ShimmerPhase == 6 && s.ShimmerTick == 0)
    s.ShimmerLetter = s.ShimmerLetter >= 15 ? 1 : s.ShimmerLetter + 1;
  return w;
}

}  // namespace reqgen
