// The art formats' readers on any bytes: every cell format read to its end within the rows it
// promises, and each translation the same whether its bytes come whole or in pieces.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pc/artfile/artfile.h"

namespace {

class BytesInput : public pc::artfile::Input {
 public:
  BytesInput(const std::uint8_t* data, std::size_t size, std::size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& got) override {
    got = std::min({count, piece_, size_ - at_});
    if (got != 0) std::memcpy(buffer, data_ + at_, got);
    at_ += got;
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, at_ = 0, piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t cut = data[0];
  ++data;
  --size;
  using pc::artfile::Kind;
  static const char* const kMarks[] = {"", "XBIN\x1a", "\x18TUNDRA24", "\0041.4"};
  for (const Kind kind : {Kind::kBinaryText, Kind::kXBin, Kind::kArtWorx, Kind::kIceDraw,
                          Kind::kTundra, Kind::kAscii}) {
    // The mark the format needs before the fuzzer's bytes, so that its reader gets past it.
    const char* mark = kind == Kind::kXBin      ? kMarks[1]
                       : kind == Kind::kTundra  ? kMarks[2]
                       : kind == Kind::kIceDraw ? kMarks[3]
                                                : kMarks[0];
    std::vector<std::uint8_t> bytes(mark, mark + std::strlen(mark));
    bytes.insert(bytes.end(), data, data + size);
    BytesInput input(bytes.data(), bytes.size(), 1 + cut % 7);
    std::string error;
    bool read_failed = false;
    auto cells =
        pc::artfile::OpenCells(kind, input, cut % 3 == 0 ? 0 : 1 + cut, error, read_failed);
    if (!cells) continue;
    const pc::artfile::Look& look = cells->look();
    if (look.cols < 1 || look.cols > 65535) std::abort();
    if (!look.font.empty() &&
        look.font.size() != static_cast<std::size_t>(look.font512 ? 512 : 256) * look.font_height)
      std::abort();
    std::vector<std::uint8_t> row(static_cast<std::size_t>(look.cols) * 2);
    std::uint64_t rows = 0;
    while (cells->Row(row.data()) == pc::artfile::Status::kRow) {
      // A file never gives more rows than it holds pairs, or than its header says.
      if (++rows > std::max<std::uint64_t>(look.rows, 1) && look.rows != 0) std::abort();
      if (rows > 100001 + bytes.size()) std::abort();
    }
  }
  for (const Kind kind : {Kind::kPcBoard, Kind::kAvatar}) {
    std::string whole, pieces;
    auto one = pc::artfile::TranslatorOf(kind);
    one->Feed(data, size, whole);
    one->Finish(whole);
    auto other = pc::artfile::TranslatorOf(kind);
    const std::size_t piece = 1 + cut % 5;
    for (std::size_t at = 0; at < size; at += piece)
      other->Feed(data + at, std::min(piece, size - at), pieces);
    other->Finish(pieces);
    if (whole != pieces) std::abort();
  }
  return 0;
}
