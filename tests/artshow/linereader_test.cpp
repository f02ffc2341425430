/*
 * Checks how a byte stream is cut into text lines, and how little of it is read to do so. Fake
 * sources hand out bytes in chosen blocks, fail on demand or count what they gave; a reader pulls
 * from them, and the tests join its pieces into whole lines to compare with expected lists. The
 * cases cover the default rule, the rule that may settle on Unix line ends, and the rule for
 * texts. Later tests bound the reader's buffer, the bytes read in one step and the bytes read for
 * a line's start. Each source has to outlive the reader built on it.
 */
#include "artshow/linereader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/harness.h"

namespace {

using artshow::ByteSource;
using artshow::LineReader;
using artshow::MemorySource;

// Every line left in `reader`, each read whole by pieces of `capacity` bytes.
std::vector<std::string> ReadAll(LineReader& reader, std::size_t capacity) {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> piece(capacity);
  // The end is asked for before each line, because a read past the end gives an empty piece marked
  // as ended; without this check the list would gain a blank line that is not in the file.
  while (!reader.AtEnd()) {
    std::string line;
    for (;;) {
      const LineReader::Piece p = reader.ReadLinePiece(piece.data(), capacity);
      EXPECT_LE(p.length, capacity);
      line.append(reinterpret_cast<const char*>(piece.data()), p.length);
      // The flag decides, not the length: a piece can fill its buffer exactly and still end the
      // line, or end nothing while being short.
      if (p.line_ended) break;
    }
    lines.push_back(line);
  }
  return lines;
}

// Every line, read whole by pieces of `capacity` bytes, from blocks of `block` bytes.
std::vector<std::string> Lines(std::string_view bytes, std::size_t block, std::size_t capacity) {
  MemorySource source(bytes.data(), bytes.size());
  LineReader reader(source, block);
  return ReadAll(reader, capacity);
}

// Brackets keep no lines at all, shown as an empty string, apart from one empty line, shown as [].
// Control and high bytes become hex, so a failure message shows a carriage return as <0D>.
std::string Show(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += '[';
    // Unsigned, so that 0xFF prints as <FF>; a signed char would widen to a negative int and
    // overflow the two hex digits.
    for (unsigned char c : line) {
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "<%02X>", c);
        out += hex;
      }
    }
    out += ']';
  }
  return out;
}

TEST(LineReader, SplitsLinesByTheViewersRule) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  using namespace std::string_literals;
  // Under the default rule a CR ends a line unless an LF that belongs to the text stands before
  // it. In "a\r\n\r" the LF is swallowed with the first CR, so the second CR still ends a line, an
  // empty one. The s suffix keeps embedded NULs, which would otherwise cut the string short, and
  // literals are split after \x1a because a following b or c would be read as part of the escape.
  const Case cases[] = {
      {"empty file", "", {}},
      {"last line without CR", "a", {"a"}},
      {"CR ends a line", "a\rb\r", {"a", "b"}},
      {"one LF after CR is skipped", "a\r\nb\r\n", {"a", "b"}},
      {"blank line between CR LFs", "a\r\n\r\nb", {"a", "", "b"}},
      {"only one LF is skipped", "a\r\n\nb", {"a", "\nb"}},
      {"LF alone stays in the text", "a\nb\r", {"a\nb"}},
      {"CR after LF stays in the text", "ab\n\rcd\r", {"ab\n\rcd"}},
      {"CR after CR-after-LF ends", "a\n\r\rb", {"a\n\r", "b"}},
      {"LF CR at the start of a line", "\n\rx\r", {"\n\rx"}},
      {"skipped LF does not protect the next CR", "a\r\n\r", {"a", ""}},
      {"lone CR is one empty line", "\r", {""}},
      {"CR CR is two empty lines", "\r\r", {"", ""}},
      {"CR CR LF", "a\r\r\n", {"a", ""}},
      {"lone LF is a line", "\n", {"\n"}},
      {"NULs are dropped", "a\0b\0\r\0c"s, {"ab", "c"}},
      {"NUL after the last CR makes no line", "a\r\0"s, {"a"}},
      {"only NULs", "\0\0\0"s, {}},
      {"LF after CR across a NUL is skipped", "a\r\0\nb"s, {"a", "b"}},
      {"CR after LF across a NUL stays", "a\n\0\rb\r"s, {"a\n\rb"}},
      {"Ctrl-Z ends the file",
       "a\r\n\x1a"
       "b\r\n",
       {"a"}},
      {"Ctrl-Z inside a line ends it",
       "ab\x1a"
       "cd\r",
       {"ab"}},
      {"Ctrl-Z first",
       "\x1a"
       "abc",
       {}},
      {"Ctrl-Z after CR", "a\r\x1a\r\n", {"a"}},
      {"other controls are text", "\x1b[1m\x07\x08\t\xff\r", {"\x1b[1m\x07\x08\t\xff"}},
  };
  for (const auto& c : cases) {
    // Blocks and pieces of one byte put every boundary between every two bytes.
    for (std::size_t block : {1, 2, 3, 512}) {
      for (std::size_t capacity : {1, 2, 5, 4096}) {
        EXPECT_EQ(Show(Lines(c.bytes, block, capacity)), Show(c.lines))
            << c.name << " (block " << block << ", piece " << capacity << ")";
      }
    }
    // The same bytes once more through ReadLine and the default block size, so both ways of
    // reading must agree on the lines.
    MemorySource source(c.bytes.data(), c.bytes.size());
    LineReader reader(source);
    std::vector<std::string> whole;
    std::string line;
    while (reader.ReadLine(line)) whole.push_back(line);
    EXPECT_EQ(Show(whole), Show(c.lines)) << c.name << " (ReadLine)";
    EXPECT_TRUE(reader.AtEnd()) << c.name;
    EXPECT_FALSE(reader.failed()) << c.name;
  }
}

TEST(LineReader, PieceEndingRightBeforeTheCarriageReturnEndsTheLine) {
  const std::string bytes = "abcd\r\nef";
  MemorySource source(bytes.data(), bytes.size());
  LineReader reader(source);
  std::uint8_t out[4];
  // The text fills the buffer exactly. The reader has to look at the CR behind it before it
  // answers, or the caller would need one more, empty piece to learn that the line is over.
  const LineReader::Piece p = reader.ReadLinePiece(out, 4);
  EXPECT_EQ(p.length, 4u);
  EXPECT_TRUE(p.line_ended);
  // Starts at "e": the LF after the CR belongs to the line end already handed over.
  const LineReader::Piece q = reader.ReadLinePiece(out, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), q.length), "ef");
  EXPECT_TRUE(q.line_ended);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.ReadLinePiece(out, 4).line_ended);  // past the end: empty, ended
}

// Hands out blocks of a script and fails the test on any read after the last one.
class ScriptedSource : public ByteSource {
 public:
  explicit ScriptedSource(std::vector<std::string> blocks) : blocks_(std::move(blocks)) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    // A read too many is reported here, then answered as a normal end of file so that the test can
    // finish.
    EXPECT_LT(reads_, blocks_.size()) << "read past the blocks that hold the file";
    got = 0;
    if (reads_ >= blocks_.size()) return true;
    const std::string& b = blocks_[reads_++];
    // The word ERROR in the script stands for a failed read: nothing is delivered, but the read
    // still counts.
    if (b == "ERROR") return false;
    // Whatever does not fit in count is lost, not kept for the next read, so the bytes that matter
    // must fit the reader's block.
    got = std::min(count, b.size());
    std::memcpy(buffer, b.data(), got);
    return true;
  }
  std::size_t reads() const { return reads_; }

 private:
  std::vector<std::string> blocks_;
  std::size_t reads_ = 0;
};

// With blocks of four bytes the second read brings the Ctrl-Z. It closes the unfinished line "d",
// and neither the bytes behind it nor a further read may follow, even when the end is asked for
// again.
TEST(LineReader, ReadsNothingAfterTheBlockWithTheFirstCtrlZ) {
  ScriptedSource source({"abc\r",
                         "d\x1a"
                         "ef\r"});  // a third read would fail the test
  LineReader reader(source, 4);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "abc");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "d");
  EXPECT_FALSE(reader.ReadLine(line));
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(source.reads(), 2u);
}

// Playback and the reader: a first block without a carriage return means Unix line ends; the
// file's own bytes end where its record starts.
// Hands out its chunks one a read (a part when the read is smaller), then the end.
class ChunkSource : public ByteSource {
 public:
  explicit ChunkSource(std::vector<std::string> chunks) : chunks_(std::move(chunks)) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    got = 0;
    // Zero bytes with a true result means the end of the file, so an empty chunk in the middle of
    // the list would also look like the end.
    if (next_ == chunks_.size()) return true;
    std::string& c = chunks_[next_];
    got = std::min(count, c.size());
    std::memcpy(buffer, c.data(), got);
    // What the reader had no room for stays at the front of the chunk for the next read, so a long
    // chunk reaches it in block-sized parts.
    c.erase(0, got);
    if (c.empty()) ++next_;
    return true;
  }

 private:
  std::vector<std::string> chunks_;
  std::size_t next_ = 0;
};

TEST(LineReader, DisplayRulesUnixLineEndsAndTheContentCut) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;  // as the source hands them out
    std::size_t block;
    std::uint64_t content_bytes;
    std::vector<std::string> lines;
    bool unix_ends;
  };
  using namespace std::string_literals;
  const std::uint64_t all = UINT64_MAX;
  // A CR anywhere in the first block selects the DOS rule, even behind an LF. If that block holds
  // neither, the first line end found later decides: "abcdef\r\n..." in blocks of four starts with
  // "abcd", which settles nothing, and the CR in the next block brings the DOS rule. Bytes past
  // content_bytes take no part: with a content of 4, "a\nb\n\rSAUCE" has no CR and gets Unix ends.
  const Case cases[] = {
      {"line feeds end the lines", {"a\nb\n"}, 4096, all, {"a", "b"}, true},
      {"a blank line between two", {"a\n\nb"}, 4096, all, {"a", "", "b"}, true},
      {"no line end at all", {"abc"}, 4096, all, {"abc"}, true},
      {"NULs still dropped, Ctrl-Z still ends", {"a\0\nb\x1a\r"s}, 4096, all, {"a", "b"}, true},
      {"later a CR, a CR LF and an LF CR end lines too",
       {"ab\ncd\r\nef\rg\n\rh"},
       4,
       all,
       {"ab", "cd", "ef", "g", "", "h"},
       true},
      {"one CR in the first block keeps the DOS rule", {"ab\ncd\r"}, 4096, all, {"ab\ncd"}, false},
      {"the first block is read whole: a CR in a later read counts",
       {"a\n", "b\r\n"},
       4096,
       all,
       {"a\nb"},
       false},
      {"nothing past the content", {"art\r\nSAUCE00\r\n"}, 4096, 5, {"art"}, false},
      {"the cut before any CR makes Unix ends", {"a\nb\n\rSAUCE"}, 4096, 4, {"a", "b"}, true},
      {"no line end in the first block, then CR LF: the DOS rule",
       {"abcdef\r\ng\nh\r\n"},
       4,
       all,
       {"abcdef", "g\nh"},
       false},
      {"no line end in the first block, then a lone CR: the DOS rule",
       {"abcdef\rg\nh"},
       4,
       all,
       {"abcdef", "g\nh"},
       false},
      {"no line end in the first block, then LF: Unix ends",
       {"abcdef\ng\r\nh"},
       4,
       all,
       {"abcdef", "g", "h"},
       true},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : {1, 3, 4096}) {
      // A new source for each capacity, since reading uses up its copy of the chunks.
      ChunkSource source(c.reads);
      artshow::LineRules rules;
      rules.unix_line_ends = true;
      rules.content_bytes = c.content_bytes;
      LineReader reader(source, rules, c.block);
      const std::vector<std::string> lines = ReadAll(reader, capacity);
      EXPECT_EQ(Show(lines), Show(c.lines)) << c.name << " (piece " << capacity << ")";
      // Asked after the whole file is read, because the first block alone may leave the choice
      // open.
      EXPECT_EQ(reader.unix_line_ends(), c.unix_ends) << c.name;
    }
  }
}

// Texts: a line feed ends a line wherever it stands, whatever the first block holds; a carriage
// return and the pair of both still do.
TEST(LineReader, TextRulesEveryLineFeedEndsALine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // In blocks of four, the last case meets its first line end, a CR LF, after "xxxx" and "xxxx".
  // The display rule would then choose DOS ends and keep "y\nz" as one line; line_feeds_end_lines
  // overrides that choice.
  const Case cases[] = {
      {"CR LF lines, then LF lines", "a\r\nb\r\nc\nd\n", {"a", "b", "c", "d"}},
      {"LF lines, then CR LF lines", "a\nb\r\nc\r\n", {"a", "b", "c"}},
      {"a lone CR still ends a line", "a\rb\nc", {"a", "b", "c"}},
      {"an LF past the first block", std::string(10, 'x') + "\r\ny\nz", {"xxxxxxxxxx", "y", "z"}},
  };
  for (const Case& c : cases) {
    for (std::size_t capacity : {1, 4096}) {
      MemorySource source(c.bytes.data(), c.bytes.size());
      artshow::LineRules rules;
      rules.unix_line_ends = true;
      rules.line_feeds_end_lines = true;
      LineReader reader(source, rules, 4);
      EXPECT_EQ(Show(ReadAll(reader, capacity)), Show(c.lines)) << c.name;
    }
  }
}

// The text read before the failure is not lost: "c" has no line end, yet it comes out as a last
// line. After that the reader is at its end, and failed() tells this from a normal end of file.
TEST(LineReader, ReadErrorEndsTheFileAndIsReported) {
  ScriptedSource source({"ab\rc", "ERROR"});
  LineReader reader(source, 4);
  std::string line;
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "ab");
  ASSERT_TRUE(reader.ReadLine(line));
  EXPECT_EQ(line, "c");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_TRUE(reader.failed());
}

// A file of `size` bytes of text with no carriage return, made up as it is read.
class EndlessLineSource : public ByteSource {
 public:
  explicit EndlessLineSource(std::uint64_t size) : left_(size) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    // The smaller of the two is taken in 64 bits before narrowing, so a size beyond size_t would
    // not be cut.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
    std::memset(buffer, 'x', got);
    if (got > 0) buffer[got - 1] = '\n';  // LFs do not end a line
    left_ -= got;
    return true;
  }

 private:
  std::uint64_t left_;
};

TEST(LineReader, HandsAHugeLineOverInPiecesWithinItsOwnBlock) {
  // 300 MB, or 314,572,800 bytes. In pieces of 65,536 bytes that takes at least 4,800 calls; short
  // pieces may add more.
  constexpr std::uint64_t kSize = 300ull << 20;
  EndlessLineSource source(kSize);
  LineReader reader(source);
  std::vector<std::uint8_t> piece(64 * 1024);
  std::uint64_t total = 0;
  std::uint64_t pieces = 0;
  LineReader::Piece p;
  do {
    p = reader.ReadLinePiece(piece.data(), piece.size());
    total += p.length;
    ++pieces;
    // Checked after each piece, so the test stops as soon as the buffer grows to hold more of the
    // line.
    ASSERT_EQ(reader.buffer_capacity(), LineReader::kDefaultBlockBytes);
  } while (!p.line_ended);
  EXPECT_EQ(total, kSize);
  EXPECT_EQ(reader.bytes_read(), kSize);
  EXPECT_GE(pieces, kSize / piece.size());
  EXPECT_TRUE(reader.AtEnd());
}

// Counts the bytes handed over.
class CountingSource : public MemorySource {
 public:
  using MemorySource::MemorySource;
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    const bool ok = MemorySource::Read(buffer, count, got);
    // Adds what was delivered, not what was asked for, so a large request near the end of the data
    // does not inflate the total.
    total += got;
    return ok;
  }
  std::size_t total = 0;
};

TEST(LineReader, LineStartReadsOnlyAroundTheFirstLine) {
  std::string file(1 << 20, 'y');
  // The first 12 bytes are a seven-byte escape sequence, SHOW and a NUL; the explicit length keeps
  // that NUL. Of the 29 characters wanted, 11 come from here and 18 from the run of h, as the
  // dropped NUL does not count.
  file.replace(0, 40, std::string("\x1b[0;30mSHOW\0", 12) + std::string(28, 'h'));
  // The line's end lies within the 4096 bytes allowed but beyond the first 512, so reading on to
  // find it would break the limit below.
  file[2000] = '\r';
  {
    CountingSource source(file.data(), file.size());
    const std::string head = artshow::ReadLineStart(source, 29, 4096);
    EXPECT_EQ(head, "\x1b[0;30mSHOW" + std::string(18, 'h'));  // the NUL is dropped
    EXPECT_LE(source.total, 512u);
  }
  {
    const std::string shorter = "ab\r\ncd";
    CountingSource source(shorter.data(), shorter.size());
    EXPECT_EQ(artshow::ReadLineStart(source, 29, 4096), "ab");
  }
  {
    CountingSource source(file.data(), 0);
    EXPECT_EQ(artshow::ReadLineStart(source, 29, 4096), "");
  }
}

// Runs of NULs come back in steps of at most a block, at a line's start and inside it, and the
// lines read are the same as in one go.
TEST(LineReader, RunsOfNulsComeBackInSteps) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const std::string run(100000, '\0');
  const Case cases[] = {
      {"leading", run + "a\r", {"a"}},
      {"between lines", "a\r\n" + run + "b", {"a", "b"}},
      {"inside a line", "a" + run + "b\r", {"ab"}},
      {"between CR and its LF", "a\r" + run + "\nb", {"a", "b"}},
      {"to the end", "a\r" + run, {"a"}},
  };
  constexpr std::size_t kBlock = 64;
  for (const Case& c : cases) {
    MemorySource source(c.bytes.data(), c.bytes.size());
    LineReader reader(source, kBlock);
    std::vector<std::string> lines;
    std::uint8_t piece[16];
    std::uint64_t last = 0;
    auto step = [&] {
      // The limit is 3 * 64 + 16 + 1 = 209 bytes a step, so a run of 100,000 NULs cannot pass in
      // one call. A SkipToLine that finds a line is not a step itself; its bytes count with the
      // piece after it.
      EXPECT_LE(reader.bytes_read() - last, 3 * kBlock + sizeof piece + 1) << c.what;
      last = reader.bytes_read();
    };
    for (;;) {
      LineReader::Next next;
      while ((next = reader.SkipToLine()) == LineReader::Next::kNotYet) step();
      if (next == LineReader::Next::kEnd) break;
      std::string line;
      LineReader::Piece p;
      // Inside a run of NULs a piece may come back empty with the line still open, so the loop
      // goes by line_ended alone.
      do {
        p = reader.ReadLinePiece(piece, sizeof piece);
        line.append(reinterpret_cast<const char*>(piece), p.length);
        step();
      } while (!p.line_ended);
      lines.push_back(line);
    }
    EXPECT_EQ(Show(lines), Show(c.lines)) << c.what;
    EXPECT_EQ(reader.bytes_read(), c.bytes.size()) << c.what;
  }
}

TEST(LineReader, LineStartReadsNoMoreThanItsBound) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string head;
  };
  const std::string nuls(1 << 20, '\0');
  // The bound counts bytes read, not characters kept: dropped NULs use it up, and "late" or "cd"
  // behind them is never reached. The last case stops earlier, once it has its 29 characters.
  const Case cases[] = {
      {"NULs first", nuls + "late\r", ""},
      {"NULs inside the line", "ab" + nuls + "cd\r", "ab"},
      {"no line end at all", std::string(1 << 20, 'x'), std::string(29, 'x')},
  };
  for (const Case& c : cases) {
    CountingSource source(c.bytes.data(), c.bytes.size());
    std::uint64_t read = 0;
    EXPECT_EQ(artshow::ReadLineStart(source, 29, 4096, 512, &read), c.head) << c.what;
    EXPECT_LE(source.total, 4096u) << c.what;
    EXPECT_EQ(read, source.total) << c.what;
  }
}

TEST(LineReader, ReadsThroughStreamsAndDosHandles) {
  const std::string bytes =
      "one\r\ntwo\r\n\x1a"
      "three\r\n";
  const std::vector<std::string> expected = {"one", "two"};
  {
    // Blocks of 3 and, further down, 5 bytes do not match the line lengths, so line ends fall at
    // differing places in a block.
    std::istringstream in(bytes);
    artshow::StreamSource source(in);
    LineReader reader(source, 3);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, expected);
  }
  {
    test::HeadlessMachine m;
    test::TempDir dir;
    dir.Write("ART.ANS", bytes);
    int handle = -1;
    ASSERT_EQ(m.machine.dos().Open("ART.ANS", pc::OpenMode::kRead, handle), pc::dos::kOk);
    artshow::DosFileSource source(m.machine.dos(), handle);
    LineReader reader(source, 5);
    std::vector<std::string> lines;
    std::string line;
    while (reader.ReadLine(line)) lines.push_back(line);
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(reader.failed());
    m.machine.dos().Close(handle);
  }
  {
    test::HeadlessMachine m;
    // A read that fails at once gives no lines, just like an empty file; failed() is what tells
    // the two apart.
    artshow::DosFileSource source(m.machine.dos(), 99);  // never opened
    LineReader reader(source);
    EXPECT_TRUE(reader.AtEnd());
    EXPECT_TRUE(reader.failed());
  }
}

}  // namespace
