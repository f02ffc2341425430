/*
 * Cuts a stream of bytes into lines, in pieces of bounded size, so that a line of any length can
 * be handled. Bytes come from a ByteSource, possibly through a limiting or translating one, into
 * LineReader's block buffer; Fill loads a block and ReadLinePiece hands out text up to a line end.
 * ReadLine and ReadLineStart collect the pieces into strings, while ReadLines passes them to a
 * sink that can stop the reading. BytePacer works out when bytes sent at a given line speed are
 * due.
 */
#include "artshow/linereader.h"

#include <algorithm>
#include <cstring>

#include "pc/dos.h"

namespace artshow {
namespace {

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

bool DosFileSource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  return dos_.Read(handle_, buffer, count, got) == pc::dos::kOk;
}

// Reaching the end sets the stream's fail bit but not its bad bit, so a short last read still
// succeeds and gcount tells how much came.
bool StreamSource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  in_.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(count));
  got = static_cast<std::size_t>(in_.gcount());
  return !in_.bad();
}

bool MemorySource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  got = std::min(count, size_ - pos_);
  if (got > 0) std::memcpy(buffer, data_ + pos_, got);
  pos_ += got;
  return true;
}

// Line feeds are either declared to end lines, or the first block may decide it, or they are text.
// A block size of 0 is raised to 1, as Fill could not advance without room.
LineReader::LineReader(ByteSource& source, const LineRules& rules, std::size_t block_bytes)
    : limited_(source, rules.content_bytes),
      source_(limited_),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)),
      may_be_unix_(rules.unix_line_ends && !rules.line_feeds_end_lines),
      unix_(rules.line_feeds_end_lines),
      buffer_(new std::uint8_t[block_bytes_]) {}

// Continues at a saved place. Nothing here seeks, so the source must already stand at at.offset.
// The content limit shrinks to what is left, 1000 bytes resumed at 600 leaving 400, and an offset
// past the limit gives 0 instead of wrapping round. The line-end style comes from the saved state,
// so the first block is not examined again.
LineReader::LineReader(ByteSource& source, const LineRules& rules, const Resume& at,
                       std::size_t block_bytes)
    : limited_(source, rules.content_bytes > at.offset ? rules.content_bytes - at.offset : 0),
      source_(limited_),
      block_bytes_(std::max<std::size_t>(block_bytes, 1)),
      first_block_(false),
      unix_(at.unix_line_ends),
      buffer_(new std::uint8_t[block_bytes_]),
      skip_line_feed_(at.skip_line_feed),
      bytes_read_(at.offset),
      fill_start_(at.offset) {}

// Overwrites the buffer, so it may be called only when pos_ has reached len_. False means no more
// text: the end, a failed read with nothing gained, or a block starting with Ctrl-Z.
bool LineReader::Fill() {
  if (source_done_) return false;
  // The first block decides the line ends: it is read whole, however the source hands it out.
  const bool whole = first_block_ && may_be_unix_;
  first_block_ = false;
  std::uint8_t* const buffer = buffer_.get();
  std::size_t got = 0;
  for (;;) {
    std::size_t n = 0;
    if (!source_.Read(buffer + got, block_bytes_ - got, n)) {
      failed_ = true;
      source_done_ = true;
    }
    n = std::min(n, block_bytes_ - got);
    if (n == 0) source_done_ = true;
    got += n;
    // Without the need to judge line ends one read is enough. Otherwise go on until the block is
    // full, the source ends or the newest bytes hold a Ctrl-Z.
    if (source_done_ || !whole || got == block_bytes_ || std::memchr(buffer + got - n, kCtrlZ, n))
      break;
  }
  if (got == 0) return false;
  fill_start_ = bytes_read_;
  bytes_read_ += got;
  pos_ = 0;
  len_ = got;
  // Whatever follows the first Ctrl-Z is not the file's: drop it and read no further.
  if (const void* z = std::memchr(buffer, kCtrlZ, got)) {
    len_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - buffer);
    source_done_ = true;
  }
  if (whole) {
    // No carriage return in the block means line feeds end the lines. If it has no line feed
    // either, this is a guess that the first line end to turn up confirms or reverses.
    unix_ = std::memchr(buffer, kCarriageReturn, len_) == nullptr;
    first_line_decides_ = unix_ && std::memchr(buffer, kLineFeed, len_) == nullptr;
  }
  return len_ > 0;
}

// Skips NULs and the line feed that belongs to the carriage return before it, even when the two
// fall in different blocks. After block_bytes_ dropped bytes it gives up with kNotYet, so that a
// long run of NULs cannot hold the caller.
LineReader::Next LineReader::DropIgnored(std::size_t& dropped) {
  for (;;) {
    if (pos_ == len_ && !Fill()) return Next::kEnd;
    const std::uint8_t b = buffer_[pos_];
    if (b == kNul) {
      ++pos_;
    } else if (b == kLineFeed && skip_line_feed_) {
      ++pos_;
      skip_line_feed_ = false;
    } else {
      skip_line_feed_ = false;
      return Next::kLine;
    }
    if (++dropped >= block_bytes_) return Next::kNotYet;
  }
}

LineReader::Next LineReader::SkipToLine() {
  std::size_t dropped = 0;
  return DropIgnored(dropped);
}

bool LineReader::AtEnd() {
  Next next;
  while ((next = SkipToLine()) == Next::kNotYet) {
  }
  return next == Next::kEnd;
}

// Returns the next part of a line, at most capacity bytes. A piece may be empty without ending the
// line, after many dropped bytes. At the end of the data it reports an empty, ended line, so a
// caller that must tell this from a blank line asks AtEnd or SkipToLine first.
LineReader::Piece LineReader::ReadLinePiece(std::uint8_t* out, std::size_t capacity) {
  Piece piece;
  std::size_t dropped = 0;
  switch (DropIgnored(dropped)) {
    case Next::kEnd:
      piece.line_ended = true;
      last_was_line_feed_ = false;
      return piece;
    case Next::kNotYet: return piece;
    case Next::kLine: break;
  }
  for (;;) {
    if (pos_ == len_ && !Fill()) {
      // The last line needs no carriage return.
      piece.line_ended = true;
      last_was_line_feed_ = false;
      return piece;
    }
    const std::uint8_t b = buffer_[pos_];
    if (b == kNul) {
      ++pos_;
      if (++dropped >= block_bytes_) return piece;
      continue;
    }
    // Where line feeds are text, a carriage return straight after one is text too: A LF CR B CR
    // reads as the single line A LF CR B.
    if (b == kCarriageReturn && (!last_was_line_feed_ || unix_)) {
      ++pos_;
      skip_line_feed_ = true;
      piece.line_ended = true;
      // The first line ended in a carriage return, so the guess was wrong and later line feeds are
      // text.
      if (first_line_decides_) unix_ = first_line_decides_ = false;
      return piece;
    }
    if (b == kLineFeed && unix_) {
      ++pos_;
      piece.line_ended = true;
      first_line_decides_ = false;
      return piece;
    }
    // Tested after the line ends: with a capacity of 3, ABC CR comes back as one ended piece, not
    // as a full piece and then an empty one.
    if (piece.length == capacity) return piece;
    if (b == kCarriageReturn) {
      // Right after a line feed a carriage return is text.
      out[piece.length++] = b;
      ++pos_;
      last_was_line_feed_ = false;
      continue;
    }
    // Copy the longest plain run in one go, cut at the nearest byte that needs a decision. The
    // byte at pos_ was cleared above, so the run holds at least one byte: the loop advances and
    // buffer_[q - 1] is part of this run.
    const std::size_t stop = pos_ + std::min(len_ - pos_, capacity - piece.length);
    const std::uint8_t* base = buffer_.get();
    std::size_t q = stop;
    if (const void* cr = std::memchr(base + pos_, kCarriageReturn, stop - pos_)) {
      q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - base);
    }
    if (unix_) {
      if (const void* lf = std::memchr(base + pos_, kLineFeed, q - pos_)) {
        q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - base);
      }
    }
    if (const void* nul = std::memchr(base + pos_, kNul, q - pos_)) {
      q = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - base);
    }
    std::memcpy(out + piece.length, buffer_.get() + pos_, q - pos_);
    piece.length += q - pos_;
    last_was_line_feed_ = buffer_[q - 1] == kLineFeed;
    pos_ = q;
  }
}

bool LineReader::ReadLine(std::string& line) {
  line.clear();
  // Settles the end first, so that a blank line returns true with an empty string.
  if (AtEnd()) return false;
  std::uint8_t chunk[512];
  for (;;) {
    const Piece piece = ReadLinePiece(chunk, sizeof chunk);
    line.append(reinterpret_cast<const char*>(chunk), piece.length);
    if (piece.line_ended) return true;
  }
}

// Keeps at most count bytes of the first line. max_read bounds the reading even where nothing is
// kept, as in a run of NULs, because the limit then looks like the end of the data.
std::string ReadLineStart(ByteSource& source, std::size_t count, std::uint64_t max_read,
                          std::size_t block_bytes, std::uint64_t* bytes_read) {
  LimitedSource limited(source, max_read);
  LineReader reader(limited, block_bytes);
  std::string head(count, '\0');
  std::size_t kept = 0;
  for (;;) {
    const LineReader::Piece piece =
        reader.ReadLinePiece(reinterpret_cast<std::uint8_t*>(head.data()) + kept, count - kept);
    kept += piece.length;
    if (piece.line_ended || kept == count) break;
  }
  head.resize(kept);
  if (bytes_read != nullptr) *bytes_read = reader.bytes_read();
  return head;
}

bool LimitedSource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  got = 0;
  // Success with no bytes is how a source reports its end.
  if (left_ == 0) return true;
  const bool ok =
      source_.Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)), got);
  left_ -= std::min<std::uint64_t>(got, left_);
  return ok;
}

bool TranslatedSource::Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) {
  // Translation can yield more or fewer bytes than it takes in, so blocks are fed until count
  // bytes wait or the source ends. Finish then runs once, guarded by ended_, for what the
  // translator still holds.
  while (out_.size() - at_ < count && !ended_) {
    std::uint8_t block[4096];
    std::size_t n = 0;
    if (!source_.Read(block, sizeof block, n)) return false;
    out_.erase(0, at_);
    at_ = 0;
    if (n == 0) {
      codes_->Finish(out_);
      ended_ = true;
    } else {
      codes_->Feed(block, n, out_);
    }
  }
  got = std::min(count, out_.size() - at_);
  std::memcpy(buffer, out_.data() + at_, got);
  at_ += got;
  return true;
}

// The sink can stop the reading between pieces, during long runs of dropped bytes and after each
// line. piece_bytes must be above 0, since a piece without room would make no progress.
void ReadLines(LineReader& reader, LineSink& sink, std::size_t piece_bytes) {
  std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[piece_bytes]);
  for (;;) {
    LineReader::Next next;
    while ((next = reader.SkipToLine()) == LineReader::Next::kNotYet) {
      if (!sink.Breathe()) return;
    }
    if (next == LineReader::Next::kEnd) return;
    for (;;) {
      const LineReader::Piece p = reader.ReadLinePiece(piece.get(), piece_bytes);
      if (p.length > 0) sink.Piece(piece.get(), p.length);
      if (p.line_ended) break;
      if (!sink.Breathe()) return;
    }
    if (!sink.LineEnd()) return;
  }
}

// The bytes due in one 16 ms step, at ten bits a byte: 9600 bits a second give 15. At 300 the
// division gives 0, so the minimum of 1 keeps playback moving.
std::size_t BytePacer::StepBytes() const {
  constexpr std::uint64_t kFrameUs = 16000;
  return static_cast<std::size_t>(
      std::max<std::uint64_t>(1, bits_per_second_ / 10 * kFrameUs / 1000000));
}

// Counted from the running total rather than step by step, so rounding does not add up: 960 bytes
// at 9600 bits a second are due 1000000 microseconds after the origin.
std::uint64_t BytePacer::Due(std::size_t count) {
  sent_ += count;
  return origin_us_ + sent_ * 10 * 1000000 / bits_per_second_;
}

// Writes both bytes whatever ended the line in the file, so a line ended by a bare line feed still
// returns to column 1.
bool PlaySink::LineEnd() {
  static constexpr std::uint8_t kCrLf[2] = {0x0D, 0x0A};
  Write(kCrLf, sizeof kCrLf);
  return LineDone();
}

}  // namespace artshow
