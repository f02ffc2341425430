/*
 * Checks how the parser cuts a byte stream into actions, however that stream is divided into
 * writes. Trace feeds each write to one parser in a Next loop and renders the actions as a compact
 * string, which the table test compares with the expected one. The parser lives across the writes
 * of a case, so a sequence begun in one write can finish in a later one; a trace ending in "..."
 * means it has not. The last test calls the parser directly to show what Reset does.
 */
#include "pc/ansi_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The actions for `writes`, one Next loop per write, as text: print runs of one write stay
// separate, so split points show.
std::string Trace(const std::vector<std::string>& writes) {
  pc::AnsiParser parser;
  std::string out;
  for (const auto& w : writes) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(w.data());
    const auto* end = p + w.size();
    while (p < end) {
      pc::AnsiAction a;
      const auto* next = parser.Next(p, end, a);
      // Next returns the place where it stopped, and the loop ends only because that place moves
      // forward on each call.
      EXPECT_GT(next, p) << "no progress";
      p = next;
      // kNone adds neither text nor a space, so the bytes of a half-read sequence leave no mark:
      // nine one-byte and two-byte writes can still trace as just S(12;34H) P(x).
      if (!out.empty() && a.kind != pc::AnsiActionKind::kNone) out += ' ';
      switch (a.kind) {
        case pc::AnsiActionKind::kNone: break;
        case pc::AnsiActionKind::kPrint:
          out += "P(" + std::string(reinterpret_cast<const char*>(a.text), a.length) + ")";
          break;
        case pc::AnsiActionKind::kCarriageReturn: out += "CR"; break;
        case pc::AnsiActionKind::kLineFeed: out += "LF"; break;
        case pc::AnsiActionKind::kBackspace: out += "BS"; break;
        case pc::AnsiActionKind::kTab: out += "TAB"; break;
        case pc::AnsiActionKind::kBell: out += "BEL"; break;
        // A batch of parameters handed over before the sequence has ended. Only the count and the
        // first value are shown, so Q(256x1) is 256 parameters starting with 1; the plus sign
        // marks a batch that continues an earlier one.
        case pc::AnsiActionKind::kParameters:
          if (a.continued) out += '+';
          out += "Q(" + std::to_string(a.param_count) + "x" + std::to_string(a.params[0]) + ")";
          break;
        case pc::AnsiActionKind::kSequence:
          if (a.continued) out += '+';
          out += "S(";
          if (a.marker) out += static_cast<char>(a.marker);
          for (int i = 0; i < a.param_count; ++i) {
            if (i) out += ';';
            out += std::to_string(a.params[i]);
          }
          out += static_cast<char>(a.final_byte);
          out += ')';
          break;
      }
    }
  }
  if (parser.in_sequence()) out += " ...";
  return out;
}

// Every parameter is closed by its semicolon, so one more is always open after the last: Ones(256)
// followed by "m" gives 256 ones and then an empty parameter, traced as Q(256x1) +S(0m).
std::string Ones(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "1;";
  return s;
}

TEST(AnsiParser, TracesBytesToActions) {
  struct Case {
    const char* name;
    std::vector<std::string> writes;
    std::string trace;
  };
  using namespace std::string_literals;
  // "\x07" and "f" are separate literals because a hex escape would take the f as another digit.
  // The s suffix keeps the zero byte, at which a plain literal would end when converted to
  // std::string.
  const Case cases[] = {
      {"one run", {"hello world"}, "P(hello world)"},
      {"controls split runs",
       {"a\rb\nc\bd\te\x07"
        "f"},
       "P(a) CR P(b) LF P(c) BS P(d) TAB P(e) BEL P(f)"},
      {"other C0 bytes, 7Fh and FFh are printed",
       {"\x01\x1a\x7f\xff\x00"s},
       "P(\x01\x1a\x7f\xff\x00)"s},
      {"sequence between runs", {"ab\x1b[1;31mcd"}, "P(ab) S(1;31m) P(cd)"},
      {"no parameters", {"\x1b[m\x1b[s"}, "S(m) S(s)"},
      {"empty parameters are 0", {"\x1b[;5H\x1b[1;m"}, "S(0;5H) S(1;0m)"},
      {"private markers", {"\x1b[?7h\x1b[=7l\x1b[>c"}, "S(?7h) S(=7l) S(>c)"},
      {"split in every place", {"\x1b", "[", "1", "2", ";", "3", "4", "H", "x"}, "S(12;34H) P(x)"},
      {"a run split by writes", {"abc", "def"}, "P(abc) P(def)"},
      {"parameters saturate", {"\x1b[123456789;70000A"}, "S(65535;65535A)"},
      {"more than 16 parameters",
       {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m"},
       "S(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m)"},
      {"past 256 parameters, in pieces", {"\x1b[" + Ones(256) + "2;3m"}, "Q(256x1) +S(2;3m)"},
      {"pieces split across writes", {"\x1b[" + Ones(255), "1;", "4", "m"}, "Q(256x1) +S(4m)"},
      {"three pieces", {"\x1b[" + Ones(512) + "4m"}, "Q(256x1) +Q(256x1) +S(4m)"},
      {"a control cuts a long sequence, the next starts afresh",
       {"\x1b[" + Ones(300) + "\r\x1b[4m\x1b[" + Ones(256) + "m"},
       "Q(256x1) CR S(4m) Q(256x1) +S(0m)"},
      {"ESC cuts a long sequence", {"\x1b[" + Ones(256), "\x1b[4m"}, "Q(256x1) S(4m)"},
      {"ESC and another byte", {"\x1bXa\x1b(B"}, "P(a) P(B)"},
      {"control cuts a sequence and acts", {"\x1b[1;3\r\nx"}, "CR LF P(x)"},
      {"control cuts an escape", {"\x1b\ra"}, "CR P(a)"},
      {"ESC restarts", {"\x1b[12\x1b[3m"}, "S(3m)"},
      {"other C0 cuts and prints", {"\x1b[5\x01"}, "P(\x01)"},
      {"marker only first", {"\x1b[1?m"}, "S(1?) P(m)"},
      {"quoted strings", {"\x1b[0;68;\"d;i;r\";13p"}, "S(0;68;0;13p)"},
      {"quote split across writes", {"\x1b[\"a", "b\"", "p"}, "S(0p)"},
      {"unfinished sequence waits", {"x\x1b[12"}, "P(x) ..."},
  };
  for (const auto& c : cases) EXPECT_EQ(Trace(c.writes), c.trace) << c.name;
}

TEST(AnsiParser, ResetDropsAPartialSequence) {
  pc::AnsiParser parser;
  const std::string bytes = "\x1b[12";
  pc::AnsiAction a;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  parser.Next(p, p + bytes.size(), a);
  EXPECT_TRUE(parser.in_sequence());
  // Without this call the H would complete the sequence with parameter 12; after it, H is ordinary
  // text.
  parser.Reset();
  EXPECT_FALSE(parser.in_sequence());
  const std::string more = "H";
  p = reinterpret_cast<const std::uint8_t*>(more.data());
  parser.Next(p, p + 1, a);
  EXPECT_EQ(a.kind, pc::AnsiActionKind::kPrint);
}

}  // namespace
