// How the viewer reads a text file: line by line, where a carriage return ends a line (and one
// line feed right after it is skipped), a carriage return right after a line feed stays in the
// line, NULs are dropped, and the first Ctrl-Z ends the file. Lines have no length limit, so
// they can be taken in pieces; the reader's own memory is one block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>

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

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockBytes = 4096;

  explicit LineReader(ByteSource& source, std::size_t block_bytes = kDefaultBlockBytes);

  // True when nothing is left before the end or the first Ctrl-Z (NULs and the line feed that
  // belongs to the last carriage return do not count). The viewer reads lines until then.
  bool AtEnd();

  struct Piece {
    std::size_t length = 0;   // bytes of line text stored
    bool line_ended = false;  // the line is complete with these bytes
  };
  // Up to `capacity` more bytes of the current line. At the end of the file it gives an empty,
  // ended piece.
  Piece ReadLinePiece(std::uint8_t* out, std::size_t capacity);

  // The next line whole, into `line`; false (and `line` empty) at the end of the file.
  bool ReadLine(std::string& line);

  // A read of the source failed; the reader has ended the file there.
  bool failed() const { return failed_; }
  // How many bytes the source has handed over so far.
  std::uint64_t bytes_read() const { return bytes_read_; }
  std::size_t buffer_capacity() const { return block_bytes_; }

 private:
  bool Fill();
  // Drops NULs and the pending line feed; false when the file has ended.
  bool SkipIgnored();

  ByteSource& source_;
  std::size_t block_bytes_;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool source_done_ = false;     // end, error or Ctrl-Z seen: the source is not read again
  bool skip_line_feed_ = false;  // the last line ended at a carriage return
  bool last_was_line_feed_ = false;
  bool failed_ = false;
  std::uint64_t bytes_read_ = 0;
};

// Hands every line of the file (the first `max_lines` when that is not 0) to
// `write(const std::uint8_t*, std::size_t)` in pieces of at most `piece_bytes`, each line followed
// by a carriage return and a line feed: how the viewer plays a file through the console.
template <class Write>
void PlayLines(LineReader& reader, Write&& write, std::uint64_t max_lines = 0,
               std::size_t piece_bytes = 4096) {
  static constexpr std::uint8_t kCrLf[2] = {0x0D, 0x0A};
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[piece_bytes]);
  for (std::uint64_t line = 0; (max_lines == 0 || line < max_lines) && !reader.AtEnd(); ++line) {
    LineReader::Piece p;
    do {
      p = reader.ReadLinePiece(piece.get(), piece_bytes);
      if (p.length > 0) write(piece.get(), p.length);
    } while (!p.line_ended);
    write(kCrLf, sizeof kCrLf);
  }
}

// The first `count` bytes of the first line of `source` (fewer when the line is shorter), read
// in small blocks so that little past that line is touched. `bytes_read`, when given, gets what
// was taken from the source.
std::string ReadLineStart(ByteSource& source, std::size_t count, std::size_t block_bytes = 512,
                          std::uint64_t* bytes_read = nullptr);

}  // namespace artshow
