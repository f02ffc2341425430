// How the viewer reads a text file: line by line, where a carriage return ends a line (and one
// line feed right after it is skipped), a carriage return right after a line feed stays in the
// line, NULs are dropped, and the first Ctrl-Z ends the file. Lines have no length limit, so
// they can be taken in pieces, and runs of NULs are dropped in steps; the reader's own memory
// is one block. Playback and the reader also take files from Unix machines (LineRules).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

#include "pc/ansi_console.h"
#include "pc/artfile/artfile.h"

namespace pc {
class Dos;
}

namespace artshow {

// Where the bytes come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `count` bytes into `buffer`; `got` 0 at the end. False on a read error.
  virtual bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) = 0;
};

// A file opened through the machine's DOS; the handle stays the caller's to close.
class DosFileSource : public ByteSource {
 public:
  DosFileSource(pc::Dos& dos, int handle) : dos_(dos), handle_(handle) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;

 private:
  pc::Dos& dos_;
  int handle_;
};

class StreamSource : public ByteSource {
 public:
  explicit StreamSource(std::istream& in) : in_(in) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;

 private:
  std::istream& in_;
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const void* data, std::size_t size)
      : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Hands over at most `limit` bytes of another source, then reports the end.
class LimitedSource : public ByteSource {
 public:
  LimitedSource(ByteSource& source, std::uint64_t limit) : source_(source), left_(limit) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;

 private:
  ByteSource& source_;
  std::uint64_t left_;
};

// A byte stream of codes of its own (PCBoard's, Avatar's) as the console's ANSI, translated as
// it is read.
class TranslatedSource : public ByteSource {
 public:
  TranslatedSource(ByteSource& source, std::unique_ptr<pc::artfile::Translator> codes)
      : source_(source), codes_(std::move(codes)) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override;

 private:
  ByteSource& source_;
  std::unique_ptr<pc::artfile::Translator> codes_;
  std::string out_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

// A byte source as the cell readers take it.
class CellsInput : public pc::artfile::Input {
 public:
  explicit CellsInput(ByteSource& source) : source_(source) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    return source_.Read(buffer, count, got);
  }

 private:
  ByteSource& source_;
};

// What a file's displays add to the line rule.
struct LineRules {
  // Bytes past this many are not the file's own (a SAUCE record and what belongs to it).
  std::uint64_t content_bytes = UINT64_MAX;
  // A file without a carriage return in its first block comes from a Unix machine: a line feed
  // ends its lines, as do a carriage return and the pair of both. A file with one keeps the rule
  // above byte for byte, and so does one whose first block holds no line end at all when its
  // first line, further on, ends in a carriage return (a DOS file with a long first line).
  bool unix_line_ends = false;
  // Every line feed ends a line too, wherever it stands (texts, whose line ends may change
  // part-way; in playback a bare line feed is the console's own move).
  bool line_feeds_end_lines = false;
};

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockBytes = 4096;

  explicit LineReader(ByteSource& source, std::size_t block_bytes = kDefaultBlockBytes)
      : LineReader(source, LineRules{}, block_bytes) {}
  LineReader(ByteSource& source, const LineRules& rules,
             std::size_t block_bytes = kDefaultBlockBytes);

  // Where the next line starts, so that a later reader can take the file up there: taken at a
  // line's start (before the first read, or after a piece that ended a line).
  struct Resume {
    std::uint64_t offset = 0;  // of the next byte the reader has not taken
    bool skip_line_feed = false;
    bool unix_line_ends = false;
  };
  Resume Position() const { return {fill_start_ + pos_, skip_line_feed_, unix_}; }
  // A reader of the same file whose `source` already stands at `at.offset`.
  LineReader(ByteSource& source, const LineRules& rules, const Resume& at,
             std::size_t block_bytes = kDefaultBlockBytes);

  // True when nothing is left before the end or the first Ctrl-Z (NULs and the line feed that
  // belongs to the last carriage return do not count). It reads through any run of NULs.
  bool AtEnd();

  // The same in steps: a call drops at most one block of ignored bytes, so that a caller can
  // keep the host live during a long run of NULs.
  enum class Next { kLine, kEnd, kNotYet };
  Next SkipToLine();

  struct Piece {
    std::size_t length = 0;   // bytes of line text stored
    bool line_ended = false;  // the line is complete with these bytes
  };
  // Up to `capacity` more bytes of the current line; fewer, even none, when a block of NULs was
  // dropped meanwhile. At the end of the file it gives an empty, ended piece.
  Piece ReadLinePiece(std::uint8_t* out, std::size_t capacity);

  // The next line whole, into `line`; false (and `line` empty) at the end of the file.
  bool ReadLine(std::string& line);

  // A read of the source failed; the reader has ended the file there.
  bool failed() const { return failed_; }
  // How many bytes the source has handed over so far.
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::size_t buffer_capacity() const { return block_bytes_; }
  // Line feeds end the lines (LineRules).
  bool unix_line_ends() const { return unix_; }

 private:
  bool Fill();
  // Drops NULs and the pending line feed, counting them in `dropped` up to one block.
  Next DropIgnored(std::size_t& dropped);

  LimitedSource limited_;
  ByteSource& source_;
  std::size_t block_bytes_;
  bool may_be_unix_ = false;
  bool first_block_ = true;
  bool unix_ = false;
  bool first_line_decides_ = false;  // no line end in the first block: the first one decides
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool source_done_ = false;     // end, error or Ctrl-Z seen: the source is not read again
  bool skip_line_feed_ = false;  // the last line ended at a carriage return
  bool last_was_line_feed_ = false;
  bool failed_ = false;
  std::uint64_t bytes_read_ = 0;
  std::uint64_t fill_start_ = 0;  // the offset of the buffer's first byte
};

// Where the line loop hands a file's lines, piece by piece.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // More bytes of the current line.
  virtual void Piece(const std::uint8_t* bytes, std::size_t count) = 0;
  // Between the pieces of a long line and during a long run of dropped bytes: the host's turn.
  // False stops the loop.
  virtual bool Breathe() { return true; }
  // The current line is complete. False stops the loop.
  virtual bool LineEnd() = 0;
};

// The line loop: every line of the file to `sink`, in pieces of at most `piece_bytes`.
void ReadLines(LineReader& reader, LineSink& sink,
               std::size_t piece_bytes = LineReader::kDefaultBlockBytes);

// How the viewer plays a file through the console: each line's bytes, then a carriage return
// and a line feed, all through Write.
class PlaySink : public LineSink {
 public:
  virtual void Write(const std::uint8_t* bytes, std::size_t count) = 0;
  // After a line and its CR LF: the place for the pause and the key test. False stops.
  virtual bool LineDone() { return true; }

 private:
  void Piece(const std::uint8_t* bytes, std::size_t count) final { Write(bytes, count); }
  bool LineEnd() final;
};

inline void PlayLines(LineReader& reader, PlaySink& sink,
                      std::size_t piece_bytes = LineReader::kDefaultBlockBytes) {
  ReadLines(reader, sink, piece_bytes);
}

// Bytes at a modem's pace: ten bits a byte (start, eight data bits, stop) at `bits_per_second`.
// A byte is shown once it would have arrived whole.
class BytePacer {
 public:
  explicit BytePacer(std::uint32_t bits_per_second) : bits_per_second_(bits_per_second) {}
  // About one frame's worth of bytes, at least one: the step in which playback writes.
  std::size_t StepBytes() const;
  // Counting starts again at `now_us`, as after a pause.
  void Restart(std::uint64_t now_us) {
    origin_us_ = now_us;
    sent_ = 0;
  }
  // When the next `count` bytes have arrived; they count as sent from then on.
  std::uint64_t Due(std::size_t count);

 private:
  std::uint32_t bits_per_second_;
  std::uint64_t origin_us_ = 0;
  std::uint64_t sent_ = 0;
};

// Plays into a console driver, only the first `max_lines` lines when that is not 0: how the
// tools and the tests look at art without the viewer around it.
class ConsolePlaySink : public PlaySink {
 public:
  explicit ConsolePlaySink(pc::AnsiConsole& console, std::uint64_t max_lines = 0)
      : console_(console), max_lines_(max_lines) {}
  void Write(const std::uint8_t* bytes, std::size_t count) override {
    console_.Write(bytes, count);
  }
  bool LineDone() override { return max_lines_ == 0 || ++lines_ < max_lines_; }

 private:
  pc::AnsiConsole& console_;
  std::uint64_t max_lines_;
  std::uint64_t lines_ = 0;
};

// The first `count` bytes of the first line of `source` (fewer when the line is shorter), read
// in small blocks so that little past that line is touched, and never more than `max_read`
// bytes whatever the file holds. `bytes_read`, when given, gets what was taken from the source.
std::string ReadLineStart(ByteSource& source, std::size_t count, std::uint64_t max_read,
                          std::size_t block_bytes = 512, std::uint64_t* bytes_read = nullptr);

}  // namespace artshow
