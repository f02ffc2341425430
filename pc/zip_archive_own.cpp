// The ZIP drive's archive access without libzip, for the browser build: the archive read whole
// (it is in the page's memory already), its central directory parsed, stored entries read
// straight from it and deflated ones inflated as a stream.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "pc/dos_codes.h"
#include "pc/zip_drive.h"

namespace {

// The largest archive read; more is refused rather than exhausting the page's memory.
constexpr std::uint64_t kMaxArchiveBytes = 1ull << 30;

// Each byte goes through uint8_t first, as a negative char would set the high bits too. The caller
// must have checked that `at + 1` lies within the string.
std::uint32_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8;
}
std::uint32_t Le32(const std::string& b, std::size_t at) {
  return Le16(b, at) | Le16(b, at + 2) << 16;
}

// DEFLATE (RFC 1951) as a stream: each call inflates only as far as asked, keeping the last
// 32 KiB for the copies. Every read of the input and every copy is bounded; damage fails.
class Inflater {
 public:
  // The input is borrowed, not copied, so it must outlive the inflater.
  Inflater(const unsigned char* in, std::size_t size) : in_(in), size_(size) {}

  // Up to `want` bytes into `out`; their count (0 at the end), or -1 for damaged data.
  std::int64_t Read(char* out, std::size_t want) {
    std::size_t got = 0;
    while (got < want && !failed_) {
      // A copy may outlast the caller's buffer: with 258 bytes to copy and room for 100, the other
      // 158 come first in the next call. Each byte passes through the window as it is copied, so a
      // distance of 1 repeats the last byte.
      if (copy_left_ > 0) {
        for (; copy_left_ > 0 && got < want; --copy_left_)
          out[got++] = Emit(window_[(total_ - copy_dist_) & kWindowMask]);
      } else if (state_ == State::kHeader) {
        // After the last block the state stays at the header, so later calls return 0 again.
        if (last_) break;
        Header();
      } else if (state_ == State::kStored) {
        // Header() has checked that the whole stored block lies inside the input, so no bound is
        // tested here.
        const std::size_t n = std::min(stored_left_, want - got);
        for (std::size_t k = 0; k < n; ++k) out[got++] = Emit(static_cast<char>(in_[pos_++]));
        stored_left_ -= n;
        if (stored_left_ == 0) state_ = State::kHeader;
      } else {
        Symbol(out, got);
      }
    }
    // Damage outweighs the bytes already written in this call: the caller gets -1, not a short
    // count.
    return failed_ ? -1 : static_cast<std::int64_t>(got);
  }

 private:
  // The size must stay a power of two, because the mask wraps `total_` into the window.
  static constexpr std::size_t kWindow = 32768, kWindowMask = kWindow - 1;
  enum class State { kHeader, kStored, kCodes };
  // A canonical code: `count` has the number of codes of each bit length, `symbol` the symbols
  // sorted by length and then by value. No code bits are stored; Decode() derives them by
  // counting.
  struct Huffman {
    std::array<short, 16> count{};
    std::array<short, 320> symbol{};
  };

  char Emit(char c) {
    window_[total_++ & kWindowMask] = c;
    return c;
  }

  // Takes `need` bits, lowest first, loading a byte only when the buffer runs short, so fewer than
  // 8 bits remain afterwards. Past the input's end it sets `failed_` and returns 0, which callers
  // must tell from a real 0.
  int Bits(int need) {
    std::uint32_t value = bit_buffer_;
    while (bit_count_ < need) {
      if (pos_ >= size_) {
        failed_ = true;
        return 0;
      }
      value |= static_cast<std::uint32_t>(in_[pos_++]) << bit_count_;
      bit_count_ += 8;
    }
    bit_buffer_ = need == 32 ? 0 : value >> need;
    bit_count_ -= need;
    return static_cast<int>(value & ((1u << need) - 1));
  }

  void Header() {
    last_ = Bits(1) != 0;
    const int type = Bits(2);
    if (failed_) return;
    if (type == 0) {
      // Stored data starts at a byte boundary. The leftover bits all belong to the byte already
      // taken, so dropping them aligns `pos_`.
      bit_buffer_ = 0;
      bit_count_ = 0;
      if (pos_ + 4 > size_) return Fail();
      const unsigned len = in_[pos_] | in_[pos_ + 1] << 8;
      const unsigned nlen = in_[pos_ + 2] | in_[pos_ + 3] << 8;
      pos_ += 4;
      // The second length is the complement of the first: 5 goes with 0xFFFA. The check on `pos_ +
      // len` is what lets Read() copy without one.
      if (len != (~nlen & 0xFFFF) || pos_ + len > size_) return Fail();
      stored_left_ = len;
      state_ = len > 0 ? State::kStored : State::kHeader;
    } else if (type == 1) {
      Fixed();
      state_ = State::kCodes;
    } else if (type == 2) {
      if (Dynamic())
        state_ = State::kCodes;
      else
        Fail();
    } else {
      Fail();
    }
  }

  void Fail() { failed_ = true; }

  // False for an over-subscribed set of lengths; an incomplete one fails when a missing code
  // is met.
  static bool Build(Huffman& h, const short* lengths, int n) {
    h.count.fill(0);
    for (int s = 0; s < n; ++s) h.count[lengths[s]]++;
    // With no codes at all the table is accepted, and Decode() then finds no match in it. A block
    // of literals only may have such a distance table.
    if (h.count[0] == n) return true;
    // `left` counts the codes still free at each length. Two codes of length 1 bring it from 2 to
    // 0; a third would make it -1, which is refused.
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left <<= 1;
      left -= h.count[len];
      if (left < 0) return false;
    }
    // `offs` holds where each length's symbols start; walking the symbols in ascending order then
    // keeps them sorted within a length.
    std::array<short, 16> offs{};
    for (int len = 1; len < 15; ++len) offs[len + 1] = static_cast<short>(offs[len] + h.count[len]);
    for (int s = 0; s < n; ++s)
      if (lengths[s] != 0) h.symbol[offs[lengths[s]]++] = static_cast<short>(s);
    return true;
  }

  // Reads one bit at a time, `first` being the first code of the current length and `index` its
  // place in `symbol`. In the fixed table, with 24 codes of 7 bits, 0011000 is 24 and not below
  // 24, so one more 0 bit gives 48, the first 8-bit code, and symbol[24], which is literal 0.
  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      code |= Bits(1);
      if (failed_) return -1;
      const int count = h.count[len];
      if (code - count < first) return h.symbol[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  // One literal, the block's end, or a copy begun.
  void Symbol(char* out, std::size_t& got) {
    static constexpr short kLenBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                           15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                           67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr short kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                            2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static constexpr short kDistBase[30] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static constexpr short kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    // Read() calls this only with room for at least one byte, so a literal always fits; a copy is
    // only set up here and carried out by Read().
    int symbol = Decode(lencode_);
    if (symbol < 0) return Fail();
    if (symbol < 256) {
      out[got++] = Emit(static_cast<char>(symbol));
      return;
    }
    if (symbol == 256) {
      state_ = State::kHeader;
      return;
    }
    symbol -= 257;
    // The fixed table also gives codes to 286 and 287, which have no length entry and would index
    // past the tables.
    if (symbol >= 29) return Fail();
    // Symbol 265 becomes index 8: base 11 plus one extra bit, so a length of 11 or 12.
    const std::size_t len = kLenBase[symbol] + Bits(kLenExtra[symbol]);
    const int dsym = Decode(distcode_);
    if (dsym < 0 || dsym >= 30) return Fail();
    const std::size_t dist = kDistBase[dsym] + Bits(kDistExtra[dsym]);
    // A copy may not reach back before the first byte written, nor beyond the window. `failed_`
    // covers input that ran out in the extra bits.
    if (failed_ || dist > std::min<std::uint64_t>(total_, kWindow)) return Fail();
    copy_left_ = len;
    copy_dist_ = dist;
  }

  void Fixed() {
    // Built once and then copied into each inflater that meets a fixed block.
    static const std::pair<Huffman, Huffman> tables = [] {
      std::pair<Huffman, Huffman> t;
      short lengths[288];
      int s = 0;
      for (; s < 144; ++s) lengths[s] = 8;
      for (; s < 256; ++s) lengths[s] = 9;
      for (; s < 280; ++s) lengths[s] = 7;
      for (; s < 288; ++s) lengths[s] = 8;
      Build(t.first, lengths, 288);
      // Thirty 5-bit codes leave two of the 32 unused. Build() accepts that, and Decode() fails on
      // those two.
      for (s = 0; s < 30; ++s) lengths[s] = 5;
      Build(t.second, lengths, 30);
      return t;
    }();
    lencode_ = tables.first;
    distcode_ = tables.second;
  }

  bool Dynamic() {
    static constexpr short kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
    const int nlen = Bits(5) + 257;
    const int ndist = Bits(5) + 1;
    const int ncode = Bits(4) + 4;
    // These limits keep the sum at 316 or less, within `lengths`.
    if (failed_ || nlen > 286 || ndist > 30) return false;
    short lengths[320] = {};
    // The lengths arrive in the order of `kOrder`; those not sent stay 0, meaning no code.
    for (int i = 0; i < ncode; ++i) lengths[kOrder[i]] = static_cast<short>(Bits(3));
    // `lencode_` serves first for the code that packs the lengths, and is rebuilt for the literals
    // at the end.
    if (failed_ || !Build(lencode_, lengths, 19)) return false;
    int index = 0;
    while (index < nlen + ndist) {
      int symbol = Decode(lencode_);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[index++] = static_cast<short>(symbol);
        continue;
      }
      // Symbol 16 repeats the previous length 3 to 6 times, 17 gives 3 to 10 zeros, 18 gives 11 to
      // 138. A run may cross from the literal lengths into the distance lengths, as both share one
      // array.
      short len = 0;
      if (symbol == 16) {
        if (index == 0) return false;
        len = lengths[index - 1];
        symbol = 3 + Bits(2);
      } else if (symbol == 17) {
        symbol = 3 + Bits(3);
      } else {
        symbol = 11 + Bits(7);
      }
      if (failed_ || index + symbol > nlen + ndist) return false;
      while (symbol-- > 0) lengths[index++] = len;
    }
    // Without a code for 256 the block could never end.
    if (lengths[256] == 0) return false;
    return Build(lencode_, lengths, nlen) && Build(distcode_, lengths + nlen, ndist);
  }

  const unsigned char* in_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint32_t bit_buffer_ = 0;
  int bit_count_ = 0;
  bool failed_ = false;
  bool last_ = false;
  State state_ = State::kHeader;
  std::size_t stored_left_ = 0;
  std::size_t copy_left_ = 0, copy_dist_ = 0;
  // Counts every byte put out: it gives the window position and bounds how far back a copy may
  // reach.
  std::uint64_t total_ = 0;
  std::array<char, kWindow> window_{};
  Huffman lencode_, distcode_;
};

class Crc32 {
 public:
  void Add(const char* data, std::size_t n) {
    static const std::array<std::uint32_t, 256> table = [] {
      std::array<std::uint32_t, 256> t{};
      for (std::uint32_t k = 0; k < 256; ++k) {
        std::uint32_t c = k;
        // The CRC-32 polynomial with its bits reversed, to match the right shift. For k = 128,
        // seven shifts leave 1, and the eighth step gives 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[k] = c;
      }
      return t;
    }();
    for (std::size_t i = 0; i < n; ++i)
      crc_ = table[(crc_ ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc_ >> 8);
  }
  // Leaves the running state alone, so more data can be added afterwards. With no data the result
  // is 0.
  std::uint32_t value() const { return crc_ ^ 0xFFFFFFFFu; }

 private:
  std::uint32_t crc_ = 0xFFFFFFFFu;
};

}  // namespace

struct zip {
  struct Member {
    std::uint32_t flags = 0, method = 0, crc = 0;
    std::uint64_t packed = 0, size = 0, local = 0;
  };
  // Open files point straight into these bytes, so they must neither change nor go away before the
  // files are closed.
  std::string bytes;
  std::vector<Member> members;
};

// Exactly one source is set: `inflater` for a deflated entry, otherwise `stored`. Reading goes
// forward only; to go back, the entry is opened anew.
struct zip_file {
  // A stored entry is read straight from the archive, a deflated one through the inflater.
  const char* stored = nullptr;
  std::size_t stored_size = 0;
  std::size_t position = 0;
  std::unique_ptr<Inflater> inflater;
  Crc32 crc;
  std::uint32_t want_crc = 0;
};

namespace pc {

void ZipDrive::CloseArchive(zip* archive) { delete archive; }

std::unique_ptr<ZipDrive> ZipDrive::Open(const std::string& path, std::string& error) {
  auto archive = std::make_unique<zip>();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = "Can't open file";
    return nullptr;
  }
  char block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0 &&
         archive->bytes.size() + n <= kMaxArchiveBytes)
    archive->bytes.append(block, n);
  // The loop leaves `n` above 0 only when the next block would pass the limit.
  const bool too_big = n > 0;
  std::fclose(f);
  const std::string& b = archive->bytes;
  // The end record, searched back over the longest comment it may have.
  std::size_t end = std::string::npos;
  if (!too_big && b.size() >= 22) {
    // An archive of 100,000 bytes is searched from 99,978 down to 34,443; a shorter one down to 0.
    const std::size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
    for (std::size_t at = b.size() - 22 + 1; at-- > lowest;)
      if (Le32(b, at) == 0x06054b50) {
        end = at;
        break;
      }
  }
  if (end == std::string::npos) {
    error = "Not a zip archive";
    return nullptr;
  }
  const std::uint32_t count = Le16(b, end + 10);
  const std::uint64_t dir_size = Le32(b, end + 12);
  std::uint64_t at = Le32(b, end + 16);
  // The directory must lie wholly before the end record. The 64-bit sum cannot wrap.
  if (at + dir_size > end) {
    error = "Zip archive inconsistent";
    return nullptr;
  }
  std::vector<std::pair<ZipDrive::Entry, std::uint64_t>> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (at + 46 > end || Le32(b, at) != 0x02014b50) {
      error = "Zip archive inconsistent";
      return nullptr;
    }
    zip::Member m;
    m.flags = Le16(b, at + 8);
    m.method = Le16(b, at + 10);
    const std::uint32_t time = Le16(b, at + 12), date = Le16(b, at + 14);
    m.crc = Le32(b, at + 16);
    m.packed = Le32(b, at + 20);
    m.size = Le32(b, at + 24);
    const std::uint32_t name_len = Le16(b, at + 28), extra_len = Le16(b, at + 30),
                        comment_len = Le16(b, at + 32);
    m.local = Le32(b, at + 42);
    // The variable parts are checked before the name is taken and before `at` moves past them.
    if (at + 46 + name_len + extra_len + comment_len > end) {
      error = "Zip archive inconsistent";
      return nullptr;
    }
    ZipDrive::Entry entry;
    entry.name = b.substr(at + 46, name_len);
    entry.size = m.size;
    entry.packed_size = m.packed;
    std::tm tm{};
    // DOS counts years from 1980 and tm from 1900, months from 1 and tm from 0, and seconds in
    // twos. A time of 0x6B2F is 13:25:30. mktime reads it as local time, and the -1 lets it work
    // out daylight saving.
    tm.tm_year = static_cast<int>((date >> 9) + 80);
    tm.tm_mon = static_cast<int>(((date >> 5) & 15) - 1);
    tm.tm_mday = static_cast<int>(date & 31);
    tm.tm_hour = static_cast<int>(time >> 11);
    tm.tm_min = static_cast<int>((time >> 5) & 63);
    tm.tm_sec = static_cast<int>((time & 31) * 2);
    tm.tm_isdst = -1;
    entry.mtime = std::mktime(&tm);
    archive->members.push_back(m);
    // `i` is also the position in `members`, and stays valid when AddEntries() drops or renames
    // entries.
    entries.emplace_back(std::move(entry), i);
    at += 46 + name_len + extra_len + comment_len;
  }
  // Until here a failed return frees the archive; now the drive owns it and frees it through
  // CloseArchive().
  std::unique_ptr<ZipDrive> drive(new ZipDrive(archive.release()));
  drive->AddEntries(std::move(entries));
  return drive;
}

zip_file* ZipDrive::OpenFile(std::size_t i) {
  const zip::Member& m = archive_->members[ArchiveIndex(i)];
  const std::string& b = archive_->bytes;
  // Encrypted entries and other methods are not read.
  if ((m.flags & 1) != 0 || (m.method != 0 && m.method != 8) || m.local + 30 > b.size() ||
      Le32(b, m.local) != 0x04034b50)
    return nullptr;
  // The local header has name and extra lengths of its own, which may differ from the directory's,
  // so the data's start is worked out from these.
  const std::uint64_t data = m.local + 30 + Le16(b, m.local + 26) + Le16(b, m.local + 28);
  if (data + m.packed > b.size()) return nullptr;
  auto file = std::make_unique<zip_file>();
  file->want_crc = m.crc;
  const char* packed = b.data() + data;
  if (m.method == 0) {
    file->stored = packed;
    file->stored_size = static_cast<std::size_t>(m.packed);
  } else {
    file->inflater = std::make_unique<Inflater>(reinterpret_cast<const unsigned char*>(packed),
                                                static_cast<std::size_t>(m.packed));
  }
  return file.release();
}

void ZipDrive::CloseFile(zip_file* file) { delete file; }

std::int64_t ZipDrive::ReadFile(zip_file* file, void* buffer, std::uint64_t count, int& error) {
  char* out = static_cast<char*>(buffer);
  // A very large request is cut to 1 GiB, which fits any size_t in use here; callers must accept a
  // short count.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1u << 30));
  std::int64_t n = 0;
  if (file->inflater) {
    n = file->inflater->Read(out, want);
  } else {
    n = static_cast<std::int64_t>(std::min(want, file->stored_size - file->position));
    std::memcpy(out, file->stored + file->position, static_cast<std::size_t>(n));
    file->position += static_cast<std::size_t>(n);
  }
  if (n < 0) {
    error = dos::kReadFault;
    return -1;
  }
  // The checksum is compared only when a real request yields nothing, which means the end. A
  // request for 0 bytes also yields nothing, hence the test of `want`. ZipEntryStream::Finish()
  // reads one byte too many to bring this about.
  if (n == 0 && want > 0 && file->crc.value() != file->want_crc) {
    error = dos::kCrcError;
    return -1;
  }
  file->crc.Add(out, static_cast<std::size_t>(n));
  bytes_inflated_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace pc
