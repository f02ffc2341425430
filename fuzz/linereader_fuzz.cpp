// The line reader against a plain model of the viewer's line rule (and of playback's rules for
// Unix files and records), with any block size, piece size and short reads; and it never takes
// bytes from past the block with the first Ctrl-Z.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "artshow/linereader.h"

namespace {

// Playback's rules: with no CR in the first block, CR LF, CR and LF each end a line.
std::vector<std::string> UnixModel(const std::string& s) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::string line;
    while (i < s.size() && s[i] != '\r' && s[i] != '\n') line += s[i++];
    lines.push_back(line);
    if (i < s.size() && s[i++] == '\r' && i < s.size() && s[i] == '\n') ++i;
  }
  return lines;
}

std::vector<std::string> Model(const std::uint8_t* data, std::size_t size, bool unix_rules,
                               bool line_feeds_end_lines, std::size_t block) {
  std::string s;
  for (std::size_t i = 0; i < size && data[i] != 0x1A; ++i) {
    if (data[i] != 0) s += static_cast<char>(data[i]);
  }
  if (line_feeds_end_lines) return UnixModel(s);
  if (unix_rules) {
    std::size_t first = 0;
    while (first < std::min(size, block) && data[first] != 0x1A) ++first;
    // With no line end in the first block, the first line's own end decides.
    const bool long_first_line = std::memchr(data, '\n', first) == nullptr &&
                                 s.find_first_of("\r\n") != std::string::npos &&
                                 s[s.find_first_of("\r\n")] == '\r';
    if (std::memchr(data, '\r', first) == nullptr && !long_first_line) return UnixModel(s);
  }
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::string line;
    bool ended = false;
    while (i < s.size()) {
      const char c = s[i++];
      if (c == '\r' && (line.empty() || line.back() != '\n')) {
        ended = true;
        break;
      }
      line += c;
    }
    lines.push_back(line);
    if (ended && i < s.size() && s[i] == '\n') ++i;
  }
  return lines;
}

// Hands out short reads of varying length and remembers how far it was read.
class ChoppySource : public artshow::ByteSource {
 public:
  ChoppySource(const std::uint8_t* data, std::size_t size, std::uint32_t seed)
      : data_(data), size_(size), seed_(seed) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    seed_ = seed_ * 1103515245u + 12345u;
    // Gives 1 to 97 bytes, less if `count` or the remaining data is smaller. At the end `got` is 0
    // and the result is still true.
    got = std::min({count, size_ - pos_, static_cast<std::size_t>(1 + (seed_ >> 16) % 97)});
    std::memcpy(buffer, data_ + pos_, got);
    pos_ += got;
    return true;
  }
  std::size_t pos() const { return pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint32_t seed_;
};

// What the line loop hands over, and how far it read between two of its calls.
class Recorder : public artshow::PlaySink {
 public:
  Recorder(const artshow::LineReader& reader, std::uint64_t max_gap)
      : reader_(reader), max_gap_(max_gap) {}
  void Write(const std::uint8_t* bytes, std::size_t count) override {
    Check();
    played.append(reinterpret_cast<const char*>(bytes), count);
  }
  bool Breathe() override {
    Check();
    return true;
  }
  std::string played;

 private:
  void Check() {
    if (reader_.bytes_read() - last_ > max_gap_) std::abort();
    last_ = reader_.bytes_read();
  }
  const artshow::LineReader& reader_;
  std::uint64_t max_gap_;
  std::uint64_t last_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t block = data[0] == 0 ? 512 : data[0] % 64 + 1;
  const std::size_t capacity = data[1] % 200 + 1;
  // The display rules: Unix line ends, and a record of a few bytes cut off the end.
  artshow::LineRules rules;
  rules.unix_line_ends = (data[0] & 0x80) != 0;
  rules.line_feeds_end_lines = (data[0] & 0x40) != 0;
  const std::size_t cut = rules.unix_line_ends ? data[1] % 7 : 0;
  data += 2;
  size -= 2;
  const std::size_t content = size - std::min(cut, size);
  if (rules.unix_line_ends) rules.content_bytes = content;
  const std::vector<std::string> want =
      Model(data, content, rules.unix_line_ends, rules.line_feeds_end_lines, block);

  ChoppySource source(data, size, block * 31u + capacity);
  artshow::LineReader reader(source, rules, block);
  std::vector<std::uint8_t> piece(capacity);
  std::vector<std::string> got;
  while (!reader.AtEnd()) {
    std::string line;
    for (;;) {
      const artshow::LineReader::Piece p = reader.ReadLinePiece(piece.data(), capacity);
      if (p.length > capacity) std::abort();
      line.append(reinterpret_cast<const char*>(piece.data()), p.length);
      if (p.line_ended) break;
    }
    got.push_back(line);
    if (got.size() > size + 1) std::abort();  // every line takes at least one byte
  }
  if (got != want) std::abort();
  if (reader.buffer_capacity() != block) std::abort();
  const void* z = std::memchr(data, 0x1A, size);
  if (z != nullptr) {
    const std::size_t at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - data);
    if (source.pos() > at + block) std::abort();
  }

  // The line loop that plays files: the same lines, each then CR LF, and the host's turn never
  // far apart however many bytes are dropped.
  {
    ChoppySource played_source(data, size, block * 17u + capacity);
    artshow::LineReader played(played_source, rules, block);
    Recorder recorder(played, 3 * block + capacity + 2);
    artshow::ReadLines(played, recorder, capacity);
    std::string want_played;
    for (const std::string& l : want) want_played += l + "\r\n";
    if (recorder.played != want_played) std::abort();
  }

  artshow::MemorySource whole(data, size);
  artshow::LineReader by_line(whole, rules, block);
  std::vector<std::string> lines;
  std::string line;
  while (by_line.ReadLine(line)) lines.push_back(line);
  if (lines != want) std::abort();
  return 0;
}
