/*
 * Builds ZIP archives in memory, where an entry may state a checksum or size that its data does
 * not have. MakeZip writes local headers and bodies into one string while collecting the central
 * directory in another, which it appends after the last body. The two generators compress long
 * runs of zeros piece by piece, and their ready streams are stored as they are.
 */
#include "support/zip_writer.h"

#include <bzlib.h>
#include <zlib.h>

#include <stdexcept>

namespace test {
namespace {

// Low byte first on any host, and bits above the sixteenth are dropped: 0x4b50 becomes the bytes
// 50 4B, "PK".
void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Raw deflate; with `flush_only` the stream is left open after a full flush, so that copies of
// it can follow one another.
std::string Deflate(const std::string& data, bool flush_only = false) {
  z_stream z{};
  // Negative window bits give raw deflate without the zlib header and trailer, which is the form a
  // ZIP entry holds.
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  // deflate is called just once, so the buffer must hold the whole result; the 64 spare bytes
  // leave room for the flush marker.
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, flush_only ? Z_FULL_FLUSH : Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace

std::string DeflatedZeros(std::uint32_t mebibytes) {
  // A full flush ends on a byte boundary and forgets the earlier data, so one compressed block can
  // be repeated. None of the copies is marked as final, hence the closing block below.
  const std::string block = Deflate(std::string(1 << 20, '\0'), true);
  std::string out;
  for (std::uint32_t i = 0; i < mebibytes; ++i) out += block;
  out += std::string("\x03\x00", 2);  // the last block, empty
  return out;
}

ZipEntry Bzip2Zeros(std::string name, const std::string& head, std::uint32_t zero_mebibytes,
                    const std::string& tail) {
  bz_stream bz{};
  if (BZ2_bzCompressInit(&bz, 9, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzCompressInit");
  std::string stream;
  uLong crc = crc32(0, nullptr, 0);
  char out[4096];
  // Each turn drains up to 4096 bytes of output. A run ends when its input is used up, but
  // finishing goes on until the library reports the end of the stream. The checksum grows across
  // calls, so it covers head, zeros and tail together.
  const auto feed = [&](const std::string& bytes, int action) {
    bz.next_in = const_cast<char*>(bytes.data());
    bz.avail_in = static_cast<unsigned>(bytes.size());
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    int rc;
    do {
      bz.next_out = out;
      bz.avail_out = sizeof out;
      rc = BZ2_bzCompress(&bz, action);
      if (rc < 0) throw std::runtime_error("BZ2_bzCompress");
      stream.append(out, sizeof out - bz.avail_out);
    } while (bz.avail_in > 0 || (action == BZ_FINISH && rc != BZ_STREAM_END));
  };
  feed(head, BZ_RUN);
  const std::string mebibyte(1 << 20, '\0');
  for (std::uint32_t i = 0; i < zero_mebibytes; ++i) feed(mebibyte, BZ_RUN);
  // The loop body runs at least once, so even an empty tail finishes the stream.
  feed(tail, BZ_FINISH);
  BZ2_bzCompressEnd(&bz);
  const auto size =
      static_cast<std::uint32_t>(head.size() + (std::uint64_t{zero_mebibytes} << 20) + tail.size());
  // The entry carries no data of its own, so without the explicit checksum and size MakeZip would
  // state those of an empty text.
  return ZipEntry(std::move(name), "")
      .Crc(static_cast<std::uint32_t>(crc))
      .Size(size)
      .Bzip2Stream(std::move(stream));
}

std::string MakeZip(const std::vector<ZipEntry>& entries) {
  // DOS format: hours start at bit 11 of the time; years since 1980 start at bit 9 of the date and
  // the month at bit 5. Being constant, they don't make archives differ from run to run.
  constexpr std::uint32_t kTime = 12 << 11, kDate = ((1996 - 1980) << 9) | (5 << 5) | 1;
  std::string out, central;
  for (const ZipEntry& e : entries) {
    // A ready stream is looked at first because `deflate` is true by default.
    const std::string body = !e.deflated.empty() ? e.deflated
                             : e.deflate         ? Deflate(e.data)
                                                 : e.data;
    // Taken over the uncompressed data, even when a ready stream is stored in its place.
    const std::uint32_t crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    const std::uint32_t size = e.size.value_or(static_cast<std::uint32_t>(e.data.size()));
    // 12 is bzip2, 8 deflate and 0 stored. bzip2 is tested first because its stream also sits in
    // `deflated`.
    const std::uint32_t method = e.bzip2 ? 12 : e.deflate || !e.deflated.empty() ? 8 : 0;
    // Noted before the local header is written, since the central record must point at that
    // header's first byte.
    const auto offset = static_cast<std::uint32_t>(out.size());
    // Writes the fields that both headers share, so an overridden checksum or size appears alike
    // in the two.
    auto common = [&](std::string& h) {
      Put16(h, e.bzip2 ? 46 : 20);  // version needed
      Put16(h, 0);                  // flags
      Put16(h, method);
      Put16(h, kTime);
      Put16(h, kDate);
      Put32(h, crc);
      // The compressed size is always the body's real length; an entry can't override it.
      Put32(h, static_cast<std::uint32_t>(body.size()));
      Put32(h, size);
      Put16(h, static_cast<std::uint32_t>(e.name.size()));
      Put16(h, 0);  // extra field
    };
    Put32(out, 0x04034b50);
    common(out);
    out += e.name;
    out += body;
    Put32(central, 0x02014b50);
    Put16(central, 20);  // made by
    common(central);
    Put16(central, 0);  // comment
    Put16(central, 0);  // disk
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, offset);
    central += e.name;
  }
  // Taken before the directory is appended, so it is where the directory starts.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  // The count is written twice, for this disk and for the whole archive, and only its low 16 bits
  // fit.
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, 0);
  return out;
}

}  // namespace test
