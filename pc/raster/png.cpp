#include "pc/raster/png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace pc::raster {
namespace {

// Chosen by measurement on the corpus (bench/ansiscreen_vs_ansilove.py): the default level with
// a longer search for matches, which text pictures reward (a glyph's line recurs many rows
// back, behind runs of black that fill the hash chains), and the default hash size, whose
// smaller tables are faster than the largest here and no worse; that gives files smaller than
// the archives' renderer's. The time goes into compressing slices of the picture at once on
// several cores, each slice primed with the end of the one before: 48 KiB slices spread even
// a screenful over three cores and cost about 0.2% in size. A tall picture's later slices grow
// to a quarter of what went before, up to 256 KiB: each slice costs a thread, a compressor and
// its priming, which a batch of pictures pays on every core at once.
constexpr int kZlibLevel = 6, kMemLevel = 8;
constexpr int kGoodLength = 8, kMaxLazy = 16, kNiceLength = 258, kMaxChain = 512;
constexpr std::size_t kSliceBytes = 48 * 1024;  // filtered lines a slice, at first
constexpr std::size_t kMaxSliceBytes = 256 * 1024;
constexpr std::size_t kWindowBytes = 32 * 1024;  // what deflate can look back
constexpr std::size_t kChunkBytes = 256 * 1024;  // deflated bytes an IDAT chunk
constexpr std::size_t kWriteBytes = 256 * 1024;  // bytes held before a write
// A picture whose colours need fewer bits a pixel than its palette is written with only those
// (a page of text in two colours takes a bit a pixel, and its file a third less): its pixels
// are kept, up to this many (90 rows of 80-column text), until a colour too many is seen, and
// compressed once, when it is known which. Waiting costs no time on the corpus (measured against
// compressing meanwhile and again when fewer bits do): the lines kept then go to every core at
// once. Keeping more would cost: in a batch, a tall picture whose fifth colour comes late would
// be compressed in one burst at the end of the run.
constexpr std::size_t kHoldBytes = 1024 * 1024;

// One slice as raw deflate blocks, ended by a sync flush (byte-aligned, not final), the last
// by the final block; and the checksum of what went in, which the stream's combines from its
// slices' so that the drawing thread does not sum every byte.
struct Deflated {
  std::vector<std::uint8_t> bytes;
  uLong adler = 1;
  std::size_t size = 0;  // of the input
};

Deflated DeflateSlice(std::vector<std::uint8_t> input, std::vector<std::uint8_t> primer,
                      bool last) {
  z_stream zs{};
  if (deflateInit2(&zs, kZlibLevel, Z_DEFLATED, -15, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("cannot start the compressor");
  deflateTune(&zs, kGoodLength, kMaxLazy, kNiceLength, kMaxChain);
  if (!primer.empty()) deflateSetDictionary(&zs, primer.data(), static_cast<uInt>(primer.size()));
  // Room for the worst case, left unwritten: only the pages deflate fills are touched.
  const std::size_t room = deflateBound(&zs, static_cast<uLong>(input.size())) + 16;
  const std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[room]);
  zs.next_in = input.data();
  zs.avail_in = static_cast<uInt>(input.size());
  zs.next_out = out.get();
  zs.avail_out = static_cast<uInt>(room);
  const int rc = deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && zs.avail_in == 0;
  const std::size_t size = zs.total_out;
  deflateEnd(&zs);
  if (!done) throw std::runtime_error("the compressor failed");
  return {std::vector<std::uint8_t>(out.get(), out.get() + size),
          adler32_z(adler32(0, nullptr, 0), input.data(), input.size()), input.size()};
}

void PutBigEndian(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace

struct PngWriter::State {
  int fd = -1;
  std::string path;
  bool seekable = false;
  bool regular = false;  // a file of its own, removed when the picture is not finished
  int error = 0;         // errno of the first failure; -1 for zlib's
  int width = 0;
  int bits = 8;
  bool rgb = false;                    // three bytes a pixel, no palette
  std::vector<std::uint32_t> palette;  // as given
  PixelShape shape;
  // The lines so far while they may yet take fewer bits, at most kHoldBytes of them.
  bool holding = false;
  std::vector<std::uint8_t> held;
  std::array<std::uint8_t, 256> used{};  // the indices the held lines use
  int distinct = 0;
  std::array<std::uint8_t, 256> remap{};  // a given index's index in the file
  bool remapped = false;
  std::uint32_t lines = 0;
  std::uint8_t header[17] = {};  // the header chunk's type and data, for its checksum
  int threads = 1;
  uLong adler = adler32(0, nullptr, 0);
  std::size_t sent = 0;  // filtered bytes sent to be compressed
  std::size_t slice_bytes = kSliceBytes;
  std::vector<std::uint8_t> slice;            // filtered lines not yet sent to be compressed
  std::vector<std::uint8_t> primer;           // the end of the slice before
  std::deque<std::future<Deflated>> pending;  // in the picture's order
  std::vector<std::uint8_t> line;             // the filter byte, then the packed indices
  std::vector<std::uint8_t> idat;             // deflated bytes not yet in a chunk
  std::vector<std::uint8_t> out;              // bytes not yet written

  ~State() {
    for (auto& f : pending) f.wait();
    if (fd >= 0) close(fd);
  }

  // The header, the pixel shape and the palette; then lines of `bits` a pixel can follow.
  void Begin(std::span<const std::uint32_t> colours, int depth) {
    bits = depth;
    line.assign(1 + (static_cast<std::size_t>(width) * (rgb ? 24 : bits) + 7) / 8, 0);
    slice.reserve(slice_bytes + line.size());
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::uint8_t ihdr[13] = {};
    PutBigEndian(ihdr, static_cast<std::uint32_t>(width));
    PutBigEndian(ihdr + 4, 0);  // the height, once known
    ihdr[8] = static_cast<std::uint8_t>(rgb ? 8 : bits);
    ihdr[9] = rgb ? 2 : 3;  // RGB or palette
    Chunk("IHDR", ihdr, sizeof ihdr);
    std::memcpy(header, "IHDR", 4);
    std::memcpy(header + 4, ihdr, sizeof ihdr);
    if (shape.across != shape.down) {
      std::uint8_t phys[9] = {};
      PutBigEndian(phys, shape.across);
      PutBigEndian(phys + 4, shape.down);
      phys[8] = 0;  // unit unknown: only the shape is meant
      Chunk("pHYs", phys, sizeof phys);
    }
    std::vector<std::uint8_t> plte;
    for (const std::uint32_t c : colours) {
      plte.push_back(static_cast<std::uint8_t>(c >> 16));
      plte.push_back(static_cast<std::uint8_t>(c >> 8));
      plte.push_back(static_cast<std::uint8_t>(c));
    }
    if (!rgb) Chunk("PLTE", plte.data(), plte.size());
    idat = {0x78, 0x9C};  // the zlib stream's header: deflate, 32 KiB window, default level
  }
  static int BitsFor(std::size_t colours) {
    return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  }
  // Keeps a line while the lines so far may take fewer bits than the palette given; once they
  // cannot, the picture begins with that palette and the lines kept. False then.
  bool Hold(const std::uint8_t* indices) {
    const auto mark = [this](std::uint8_t v) {
      distinct += used[v] ^ 1;
      used[v] = 1;
    };
    // Eight pixels at a time: runs of one colour, or of one pattern, are looked at once.
    const int whole = width & ~7;
    std::uint64_t last = 0;
    for (int x = 0; x < whole; x += 8) {
      std::uint64_t eight;
      std::memcpy(&eight, indices + x, 8);
      if (x > 0 && eight == last) continue;
      last = eight;
      for (int k = 0; k < 8; ++k) mark(indices[x + k]);
    }
    for (int x = whole; x < width; ++x) mark(indices[x]);
    if (BitsFor(static_cast<std::size_t>(distinct)) < BitsFor(palette.size()) &&
        held.size() + static_cast<std::size_t>(width) <= kHoldBytes) {
      held.insert(held.end(), indices, indices + width);
      return true;
    }
    holding = false;
    Begin(palette, BitsFor(palette.size()));
    EmitHeld();
    return false;
  }
  // The picture with only the colours its lines use, in the order given.
  void BeginWithColoursUsed() {
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < remap.size(); ++i) {
      remap[i] = static_cast<std::uint8_t>(colours.size());
      if (used[i] && i < palette.size()) colours.push_back(palette[i]);
    }
    if (colours.empty()) colours.push_back(palette.front());  // indices beyond the palette only
    remapped = true;
    holding = false;
    Begin(colours, BitsFor(colours.size()));
    EmitHeld();
  }
  void EmitHeld() {
    const auto w = static_cast<std::size_t>(width);
    for (std::size_t at = 0; at + w <= held.size() && error == 0; at += w) Emit(held.data() + at);
    std::vector<std::uint8_t>().swap(held);
  }
  // Two pixels a byte, each as `index` gives it.
  template <typename Index>
  void PackPairs(const std::uint8_t* indices, std::uint8_t* packed, Index index) const {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i)
      packed[i] = static_cast<std::uint8_t>(index(indices[2 * i]) << 4 | index(indices[2 * i + 1]));
    if (width % 2) packed[pairs] = static_cast<std::uint8_t>(index(indices[width - 1]) << 4);
  }
  // One line into the slice being filled.
  void Emit(const std::uint8_t* indices) {
    std::uint8_t* packed = line.data() + 1;  // after filter type 0, none
    if (rgb || (bits == 8 && !remapped)) {
      std::memcpy(packed, indices, line.size() - 1);
    } else if (bits == 8) {
      for (int x = 0; x < width; ++x) packed[x] = remap[indices[x]];
    } else if (bits == 4) {
      // The palette given as it is, the common case, needs no table.
      if (remapped) {
        PackPairs(indices, packed, [this](std::uint8_t v) { return remap[v]; });
      } else {
        PackPairs(indices, packed,
                  [](std::uint8_t v) { return static_cast<std::uint8_t>(v & 15); });
      }
    } else {
      const int per = 8 / bits;
      std::memset(packed, 0, line.size() - 1);
      for (int x = 0; x < width; ++x)
        packed[x / per] |=
            static_cast<std::uint8_t>(remap[indices[x]] << (8 - bits * (x % per + 1)));
    }
    slice.insert(slice.end(), line.begin(), line.end());
    ++lines;
    if (slice.size() >= slice_bytes) SendSlice(false);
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
  // The compressed slice longest waited for, into IDAT chunks.
  void TakeOldest() {
    Deflated deflated;
    try {
      deflated = pending.front().get();
    } catch (const std::exception&) {
      if (error == 0) error = -1;
    }
    pending.pop_front();
    adler = adler32_combine(adler, deflated.adler, static_cast<z_off_t>(deflated.size));
    idat.insert(idat.end(), deflated.bytes.begin(), deflated.bytes.end());
    if (idat.size() >= kChunkBytes) {
      Chunk("IDAT", idat.data(), idat.size());
      idat.clear();
    }
  }
  void SendSlice(bool last) {
    sent += slice.size();
    std::vector<std::uint8_t> next_primer(
        slice.end() - static_cast<std::ptrdiff_t>(std::min(slice.size(), kWindowBytes)),
        slice.end());
    // The last slice is waited for at once: no thread for it.
    if (threads <= 1 || last) {
      std::promise<Deflated> now;
      try {
        now.set_value(DeflateSlice(std::move(slice), std::move(primer), last));
      } catch (...) {
        now.set_exception(std::current_exception());
      }
      pending.push_back(now.get_future());
    } else {
      pending.push_back(
          std::async(std::launch::async, DeflateSlice, std::move(slice), std::move(primer), last));
    }
    primer = std::move(next_primer);
    slice_bytes = std::clamp(sent / 4, kSliceBytes, kMaxSliceBytes);
    slice.clear();
    slice.reserve(slice_bytes + line.size());
    while (pending.size() > static_cast<std::size_t>(std::max(threads, 1))) TakeOldest();
  }
};

PngWriter::PngWriter() = default;
PngWriter::~PngWriter() { Abandon(); }

void PngWriter::Abandon() {
  if (s_ && s_->fd >= 0) {
    close(s_->fd);
    s_->fd = -1;
    if (s_->regular) unlink(s_->path.c_str());
  }
  s_.reset();
}

bool PngWriter::Open(const std::string& path, int width, std::span<const std::uint32_t> palette,
                     PixelShape shape, std::string& error) {
  Abandon();
  if (width <= 0 || palette.size() > 256) {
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
  struct stat st;
  // Only a half-written file is removed, never a device or a pipe given as the picture.
  s.regular = fstat(s.fd, &st) == 0 && S_ISREG(st.st_mode);
  s.seekable = lseek(s.fd, 0, SEEK_CUR) == 0;
  s.width = width;
  s.rgb = palette.empty();
  s.palette.assign(palette.begin(), palette.end());
  s.shape = shape;
  s.threads = threads_;
  for (std::size_t i = 0; i < s.remap.size(); ++i) s.remap[i] = static_cast<std::uint8_t>(i);
  const int bits = s.rgb ? 8 : State::BitsFor(palette.size());
  s.holding = !s.rgb && bits > 1;
  if (!s.holding) s.Begin(palette, bits);
  return true;
}

bool PngWriter::AddLine(const std::uint8_t* indices) {
  if (!s_ || s_->error != 0) return false;
  State& s = *s_;
  if (!s.holding || !s.Hold(indices)) s.Emit(indices);
  return s.error == 0;
}

bool PngWriter::Finish(std::string& error) {
  if (!s_) {
    error = "no picture open";
    return false;
  }
  State& s = *s_;
  if (s.holding) s.BeginWithColoursUsed();
  if (s.error == 0 && s.lines == 0) s.error = EINVAL;
  if (s.error == 0) {
    s.SendSlice(true);
    while (!s.pending.empty()) s.TakeOldest();
  }
  if (s.error == 0) {
    std::uint8_t adler[4];
    PutBigEndian(adler, static_cast<std::uint32_t>(s.adler));
    s.idat.insert(s.idat.end(), adler, adler + 4);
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
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::vector<std::uint8_t> indices(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t rgb = pixels[i] & 0xFFFFFF;
    auto it = std::find(palette.begin(), palette.end(), rgb);
    if (it == palette.end()) {
      if (palette.size() == 256) {
        error = "more than 256 colours";
        return false;
      }
      it = palette.insert(it, rgb);
    }
    indices[i] = static_cast<std::uint8_t>(it - palette.begin());
  }
  PngWriter png;
  if (!png.Open(path, width, palette, shape, error)) return false;
  for (int y = 0; y < height; ++y)
    if (!png.AddLine(indices.data() + static_cast<std::size_t>(y) * width)) break;
  return png.Finish(error);
}

}  // namespace pc::raster
