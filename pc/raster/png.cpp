#include "pc/raster/png.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

namespace pc::raster {
namespace {

// Chosen by measurement on the corpus (bench/ansiscreen_bench.sh): pictures of text have long
// runs and repeated glyph lines, which run-length matching at a low level finds nearly as well
// as the default level does, at a fraction of the time.
constexpr int kZlibLevel = 1;
constexpr int kZlibStrategy = Z_RLE;
constexpr std::size_t kChunkBytes = 256 * 1024;  // deflated bytes an IDAT chunk
constexpr std::size_t kWriteBytes = 256 * 1024;  // bytes held before a write

void PutBigEndian(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

struct PngWriter::State {
  int fd = -1;
  std::string path;
  bool seekable = false;
  int error = 0;  // errno of the first failure; -1 for zlib's
  int width = 0;
  int bits = 8;
  std::uint32_t lines = 0;
  std::uint8_t header[17] = {};  // the header chunk's type and data, for its checksum
  z_stream zs{};
  bool zs_open = false;
  std::vector<std::uint8_t> line;  // the filter byte, then the packed indices
  std::vector<std::uint8_t> idat;  // deflated bytes not yet in a chunk
  std::vector<std::uint8_t> out;   // bytes not yet written

  ~State() {
    if (zs_open) deflateEnd(&zs);
    if (fd >= 0) close(fd);
  }

  void Chunk(const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    PutBigEndian(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data, data + size);
    uLong crc = crc32(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);  // a null buffer would restart the sum
    std::uint8_t tail[4];
    PutBigEndian(tail, static_cast<std::uint32_t>(crc));
    out.insert(out.end(), tail, tail + 4);
    if (seekable && out.size() >= kWriteBytes) Flush();
  }
  bool Flush() {
    std::size_t done = 0;
    while (done < out.size() && error == 0) {
      const ssize_t n = write(fd, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    out.clear();
    return error == 0;
  }
  bool Deflate(int flush) {
    for (;;) {
      std::uint8_t buffer[64 * 1024];
      zs.next_out = buffer;
      zs.avail_out = sizeof buffer;
      const int rc = deflate(&zs, flush);
      if (rc == Z_STREAM_ERROR) {
        error = -1;
        return false;
      }
      idat.insert(idat.end(), buffer, buffer + (sizeof buffer - zs.avail_out));
      if (idat.size() >= kChunkBytes) {
        Chunk("IDAT", idat.data(), idat.size());
        idat.clear();
      }
      if (zs.avail_out != 0 && (flush == Z_NO_FLUSH || rc == Z_STREAM_END)) return true;
    }
  }
};

PngWriter::PngWriter() = default;
PngWriter::~PngWriter() { Abandon(); }

void PngWriter::Abandon() {
  if (s_ && s_->fd >= 0) {
    close(s_->fd);
    s_->fd = -1;
    unlink(s_->path.c_str());
  }
  s_.reset();
}

bool PngWriter::Open(const std::string& path, int width, std::span<const std::uint32_t> palette,
                     PixelShape shape, std::string& error) {
  Abandon();
  if (width <= 0 || palette.empty() || palette.size() > 256) {
    error = "no picture of that width and palette";
    return false;
  }
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (s.fd < 0) {
    error = std::strerror(errno);
    s_.reset();
    return false;
  }
  s.path = path;
  s.seekable = lseek(s.fd, 0, SEEK_CUR) == 0;
  s.width = width;
  s.bits = palette.size() <= 16 ? 4 : 8;
  s.line.assign(1 + (static_cast<std::size_t>(width) * s.bits + 7) / 8, 0);
  if (deflateInit2(&s.zs, kZlibLevel, Z_DEFLATED, 15, 9, kZlibStrategy) != Z_OK) {
    error = "cannot start the compressor";
    Abandon();
    return false;
  }
  s.zs_open = true;

  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  s.out.insert(s.out.end(), kSignature, kSignature + 8);
  std::uint8_t ihdr[13] = {};
  PutBigEndian(ihdr, static_cast<std::uint32_t>(width));
  PutBigEndian(ihdr + 4, 0);  // the height, once known
  ihdr[8] = static_cast<std::uint8_t>(s.bits);
  ihdr[9] = 3;  // palette
  s.Chunk("IHDR", ihdr, sizeof ihdr);
  std::memcpy(s.header, "IHDR", 4);
  std::memcpy(s.header + 4, ihdr, sizeof ihdr);
  if (shape.across != shape.down) {
    std::uint8_t phys[9] = {};
    PutBigEndian(phys, shape.across);
    PutBigEndian(phys + 4, shape.down);
    phys[8] = 0;  // unit unknown: only the shape is meant
    s.Chunk("pHYs", phys, sizeof phys);
  }
  std::vector<std::uint8_t> plte;
  for (const std::uint32_t rgb : palette) {
    plte.push_back(static_cast<std::uint8_t>(rgb >> 16));
    plte.push_back(static_cast<std::uint8_t>(rgb >> 8));
    plte.push_back(static_cast<std::uint8_t>(rgb));
  }
  s.Chunk("PLTE", plte.data(), plte.size());
  return true;
}

bool PngWriter::AddLine(const std::uint8_t* indices) {
  if (!s_ || s_->error != 0) return false;
  State& s = *s_;
  std::uint8_t* packed = s.line.data() + 1;  // after filter type 0, none
  if (s.bits == 4) {
    const int pairs = s.width / 2;
    for (int i = 0; i < pairs; ++i)
      packed[i] = static_cast<std::uint8_t>(indices[2 * i] << 4 | (indices[2 * i + 1] & 15));
    if (s.width % 2) packed[pairs] = static_cast<std::uint8_t>(indices[s.width - 1] << 4);
  } else {
    std::memcpy(packed, indices, static_cast<std::size_t>(s.width));
  }
  s.zs.next_in = s.line.data();
  s.zs.avail_in = static_cast<uInt>(s.line.size());
  ++s.lines;
  return s.Deflate(Z_NO_FLUSH);
}

bool PngWriter::Finish(std::string& error) {
  if (!s_) {
    error = "no picture open";
    return false;
  }
  State& s = *s_;
  if (s.error == 0 && s.lines == 0) s.error = EINVAL;
  if (s.error == 0 && s.Deflate(Z_FINISH)) {
    s.Chunk("IDAT", s.idat.data(), s.idat.size());
    s.Chunk("IEND", nullptr, 0);
    // The height into the header, and the header's checksum after it: bytes 20-23 and 29-32.
    PutBigEndian(s.header + 8, s.lines);
    std::uint8_t patch[8];
    PutBigEndian(patch, s.lines);
    PutBigEndian(patch + 4, static_cast<std::uint32_t>(crc32(0, s.header, sizeof s.header)));
    if (!s.seekable) {
      std::memcpy(s.out.data() + 20, patch, 4);
      std::memcpy(s.out.data() + 29, patch + 4, 4);
      s.Flush();
    } else if (s.Flush()) {
      if (pwrite(s.fd, patch, 4, 20) != 4 || pwrite(s.fd, patch + 4, 4, 29) != 4)
        s.error = errno != 0 ? errno : EIO;
    }
  }
  if (s.error == 0 && close(s.fd) != 0) s.error = errno;
  if (s.error == 0) {
    s.fd = -1;
    s_.reset();
    return true;
  }
  error = s.error == -1 ? "the compressor failed" : std::strerror(s.error);
  Abandon();
  return false;
}

PixelShape FourThreeShape(int width, int height) {
  // A pixel is (4 / width) wide and (3 / height) high: pixels per unit in the inverse ratio.
  const std::uint64_t across = 3ull * static_cast<std::uint64_t>(width);
  const std::uint64_t down = 4ull * static_cast<std::uint64_t>(height);
  const std::uint64_t g = std::gcd(across, down);
  if (g == 0) return {};
  return {static_cast<std::uint32_t>(across / g), static_cast<std::uint32_t>(down / g)};
}

bool WritePng(const std::string& path, int width, int height, const std::uint32_t* pixels,
              std::string& error, PixelShape shape) {
  std::vector<std::uint32_t> palette;
  std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
  auto index_of = [&](std::uint32_t rgb) -> int {
    const auto it = std::find(palette.begin(), palette.end(), rgb);
    if (it != palette.end()) return static_cast<int>(it - palette.begin());
    if (palette.size() == 256) return -1;
    palette.push_back(rgb);
    return static_cast<int>(palette.size() - 1);
  };
  const std::size_t count = static_cast<std::size_t>(width) * height;
  for (std::size_t i = 0; i < count; ++i) {
    if (index_of(pixels[i] & 0xFFFFFF) < 0) {
      error = "more than 256 colours";
      return false;
    }
  }
  PngWriter png;
  if (!png.Open(path, width, palette, shape, error)) return false;
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = pixels + static_cast<std::size_t>(y) * width;
    for (int x = 0; x < width; ++x)
      indices[x] = static_cast<std::uint8_t>(index_of(row[x] & 0xFFFFFF));
    if (!png.AddLine(indices.data())) break;
  }
  return png.Finish(error);
}

}  // namespace pc::raster
