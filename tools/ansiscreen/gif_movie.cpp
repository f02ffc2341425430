/*
 * Records the console's screen as an animated GIF. Write and LineDone feed the console and advance
 * a clock in microseconds, and Sample compares the screen with the one pending. A pending frame is
 * written by Emit only once a later tick brings a change, because its duration is unknown until
 * then. Each frame holds just the box that differs from what was written before. Open must succeed
 * first, and Finish writes the last frame; without it the destructor removes the file.
 */
#include "tools/ansiscreen/gif_movie.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/host/shared_library.h"

namespace ansiscreen {
namespace {

// The shortest time a GIF frame can be shown: a hundredth of a second.
constexpr std::uint64_t kTickUs = 10000;
// The last frame stays this long before a viewer that loops starts again.
constexpr std::uint64_t kHoldUs = 3000000;

}  // namespace

// giflib's functions, from the library opened when a GIF is first written.
struct Giflib {
  // Members are initialised in the order they are declared: the library has to come before ok,
  // which uses it, and the pointers too, or their nullptr initialisers would wipe out what Get
  // stored. The first name not found ends the chain and leaves ok false.
  pc::host::SharedLibrary library{SD_GIF_SONAME};
  decltype(&EGifOpenFileHandle) open_handle = nullptr;
  decltype(&EGifCloseFile) close_file = nullptr;
  decltype(&EGifSetGifVersion) set_version = nullptr;
  decltype(&EGifPutScreenDesc) put_screen = nullptr;
  decltype(&EGifPutExtension) put_extension = nullptr;
  decltype(&EGifPutImageDesc) put_image = nullptr;
  decltype(&EGifPutLine) put_line = nullptr;
  decltype(&GifMakeMapObject) make_map = nullptr;
  decltype(&GifFreeMapObject) free_map = nullptr;
  decltype(&GifErrorString) error_string = nullptr;
  bool ok =
      library.Get("EGifOpenFileHandle", open_handle) && library.Get("EGifCloseFile", close_file) &&
      library.Get("EGifSetGifVersion", set_version) &&
      library.Get("EGifPutScreenDesc", put_screen) &&
      library.Get("EGifPutExtension", put_extension) &&
      library.Get("EGifPutImageDesc", put_image) && library.Get("EGifPutLine", put_line) &&
      library.Get("GifMakeMapObject", make_map) && library.Get("GifFreeMapObject", free_map) &&
      library.Get("GifErrorString", error_string);
  // Needs error_string, so it may be called only when ok is true.
  const char* Error(int code) const {
    const char* said = error_string(code);
    return said != nullptr ? said : "the picture could not be written";
  }
};

GifMovie::GifMovie(pc::Video& video, pc::AnsiConsole& console, Pace pace)
    : video_(video), console_(console), pace_(pace) {}

// A gif_ still set means that Finish never ran, or that Open failed after the handle was made.
// Finish clears it, which is what keeps a finished picture on disk.
GifMovie::~GifMovie() {
  if (gif_ != nullptr) {
    int error = 0;
    giflib_->close_file(gif_, &error);
    unlink(path_.c_str());  // never finished
  }
}

// Fixes the look and the pixel size for the whole movie, then creates the file and writes the
// GIF's header with one palette of 16 colours. It ends by sampling the screen, so a first frame is
// pending before any byte is played.
bool GifMovie::Open(const std::string& path, const pc::raster::Options& options,
                    std::string& error) {
  path_ = path;
  options_ = options;
  look_ = pc::raster::TextRowsOf(video_, options_);
  width_ = look_.width();
  height_ = video_.rows() * look_.font.height;
  giflib_ = std::make_unique<Giflib>();
  if (!giflib_->ok) {
    error = "cannot write GIF pictures: " + giflib_->library.error();
    return false;
  }
  // Opened here, so that the file has the permissions the umask gives, as other files do.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  int code = 0;
  gif_ = giflib_->open_handle(fd, &code);
  if (gif_ == nullptr) {
    // Without a GIF handle the destructor has nothing to close or remove, so both are done here.
    close(fd);
    unlink(path.c_str());
    error = giflib_->Error(code);
    return false;
  }
  giflib_->set_version(gif_, true);  // frame delays need GIF89a
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) {
    colours[i].Red = static_cast<GifByteType>(look_.colours[i] >> 16);
    colours[i].Green = static_cast<GifByteType>(look_.colours[i] >> 8);
    colours[i].Blue = static_cast<GifByteType>(look_.colours[i]);
  }
  ColorMapObject* map = giflib_->make_map(16, colours);
  const bool ok = map != nullptr && giflib_->put_screen(gif_, width_, height_, 4, 0, map) == GIF_OK;
  giflib_->free_map(map);
  if (!ok) {
    error = giflib_->Error(gif_->Error);
    // The handle stays set, and the destructor closes and removes the file.
    return false;
  }
  // No drawn pixel has the value 0xFF, as colours run from 0 to 15, so the first frame differs
  // everywhere and covers the whole picture.
  written_.assign(static_cast<std::size_t>(width_) * height_, 0xFF);  // nothing drawn yet
  Sample();
  return true;
}

// Draws from the copies in cells_, cursor_ and cursor_on_, not from the live screen, so Sample
// must update those first. Each output byte is a palette index.
void GifMovie::Draw(std::vector<std::uint8_t>& out) const {
  out.resize(static_cast<std::size_t>(width_) * height_);
  const int cols = video_.cols();
  const int font_height = look_.font.height;
  const std::size_t line = static_cast<std::size_t>(width_);
  for (int row = 0; row < video_.rows(); ++row)
    pc::raster::DrawRowIndices(look_, cells_.data() + static_cast<std::size_t>(row) * cols * 2,
                               pc::raster::Phase{}, out.data() + row * font_height * line);
  if (!cursor_on_) return;
  // The cursor in the colour of the text under it, steady.
  const pc::raster::CursorLines lines =
      pc::raster::CursorLinesFor(video_.cursor_shape(), font_height);
  // The attribute is the second byte of the cell: row 2, column 5 on 80 columns is byte (2 * 80 +
  // 5) * 2 + 1 = 331.
  const std::uint8_t attr =
      cells_[(static_cast<std::size_t>(cursor_.row) * cols + cursor_.col) * 2 + 1];
  const int cell_width = width_ / cols;
  for (int y = lines.first; y <= lines.last && y < font_height; ++y) {
    std::uint8_t* at = out.data() + (cursor_.row * font_height + y) * line +
                       static_cast<std::size_t>(cursor_.col) * cell_width;
    std::fill(at, at + cell_width, static_cast<std::uint8_t>(attr & 15));
  }
}

// Takes the screen as the new pending frame if it changed. With a frame pending since 12000 us, a
// change at 17000 us is in the same tick and replaces it; one at 23000 us first has the old frame
// written. That write must come before Draw, which overwrites pending_.
void GifMovie::Sample() {
  const int page = video_.active_page();
  const std::uint8_t* screen = video_.Page(page);
  const std::size_t bytes = static_cast<std::size_t>(video_.cols()) * video_.rows() * 2;
  const pc::CursorPos cursor = video_.cursor(page);
  const bool cursor_on =
      video_.cursor_shape().visible() && cursor.row < video_.rows() && cursor.col < video_.cols();
  // Before the first sample cells_ is empty, so have_pending_ must be tested first. Where a hidden
  // cursor stands does not matter.
  if (have_pending_ && std::equal(screen, screen + bytes, cells_.begin()) &&
      cursor_on == cursor_on_ && (!cursor_on || cursor == cursor_))
    return;
  // A change within the frame's first tick replaces it: no frame is shown for no time.
  if (have_pending_ && now_us_ / kTickUs > shown_at_us_ / kTickUs && !Emit(false)) failed_ = true;
  cells_.assign(screen, screen + bytes);
  cursor_ = cursor;
  cursor_on_ = cursor_on;
  // A replacement within the same tick keeps the earlier start time.
  if (!have_pending_ || now_us_ / kTickUs > shown_at_us_ / kTickUs) shown_at_us_ = now_us_;
  Draw(pending_);
  have_pending_ = true;
}

// Writes the pending frame, lasting from the end of the previous one until now, or three seconds
// longer for the last.
bool GifMovie::Emit(bool last) {
  if (gif_ == nullptr || failed_) return false;
  const std::uint64_t end_cs = last ? (now_us_ + kHoldUs) / kTickUs : now_us_ / kTickUs;
  // At least 1, and at most what the format's 16 bits hold. Measuring from the total already
  // written stops rounding from adding up: with 120 written and the clock at 1234567 us, the delay
  // is 123 - 120 = 3. Time cut off by the upper limit passes to the next frame.
  const std::uint64_t delay = std::min<std::uint64_t>(
      std::max<std::uint64_t>(end_cs, written_cs_ + 1) - written_cs_, 65535);
  written_cs_ += delay;
  // Only the box around what changed.
  int x0 = width_, y0 = height_, x1 = -1, y1 = -1;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t* now = pending_.data() + static_cast<std::size_t>(y) * width_;
    const std::uint8_t* was = written_.data() + static_cast<std::size_t>(y) * width_;
    // Equal rows must be skipped here, since the two searches below stop only at a differing
    // pixel.
    if (std::memcmp(now, was, static_cast<std::size_t>(width_)) == 0) continue;
    int left = 0, right = width_ - 1;
    while (now[left] == was[left]) ++left;
    while (now[right] == was[right]) --right;
    x0 = std::min(x0, left);
    x1 = std::max(x1, right);
    y0 = std::min(y0, y);
    y1 = y;
  }
  if (x1 < 0) x0 = y0 = x1 = y1 = 0;  // nothing changed: a pixel, to carry the time
  // The first byte asks the viewer to leave the frame in place, which lets the next one draw only
  // its box over it. The delay goes low byte first: 300 is 0x2C, 0x01.
  const GifByteType control[4] = {1 << 2, static_cast<GifByteType>(delay & 0xFF),
                                  static_cast<GifByteType>(delay >> 8), 0};
  if (giflib_->put_extension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_OK ||
      giflib_->put_image(gif_, x0, y0, x1 - x0 + 1, y1 - y0 + 1, false, nullptr) != GIF_OK)
    return false;
  for (int y = y0; y <= y1; ++y) {
    std::uint8_t* row = pending_.data() + static_cast<std::size_t>(y) * width_ + x0;
    if (giflib_->put_line(gif_, row, x1 - x0 + 1) != GIF_OK) return false;
  }
  const std::size_t box_width = static_cast<std::size_t>(x1) - x0 + 1;
  // Pixels outside the box are already equal, so copying the box makes written_ match the whole
  // frame.
  for (int y = y0; y <= y1; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * width_ + x0;
    std::memcpy(written_.data() + at, pending_.data() + at, box_width);
  }
  ++frames_;
  return true;
}

// Plays bytes into the console. Without a baud rate no time passes here and no frame is taken;
// LineDone does both.
void GifMovie::Write(const std::uint8_t* bytes, std::size_t count) {
  if (pace_.baud == 0) {
    console_.Write(std::string_view(reinterpret_cast<const char*>(bytes), count));
    return;
  }
  // A tick's worth of bytes at a time, each tick's screen a frame.
  const std::size_t step = std::max<std::size_t>(1, pace_.baud / 1000);
  for (std::size_t at = 0; at < count; at += step) {
    const std::size_t n = std::min(step, count - at);
    console_.Write(std::string_view(reinterpret_cast<const char*>(bytes + at), n));
    now_us_ += n * 10 * 1000000 / pace_.baud;
    Sample();
  }
}

// Ends a line and returns false when playing should stop, after a failed write or at the line
// limit, where 0 means no limit. With a baud rate the line's bytes have already taken their time,
// so line_us is not added.
bool GifMovie::LineDone() {
  if (pace_.baud == 0) {
    // With no pause a line still takes the shortest time a frame can show.
    now_us_ += std::max(pace_.line_us, kTickUs);
  }
  Sample();
  ++lines_;
  return !failed_ && (pace_.max_lines == 0 || lines_ < pace_.max_lines);
}

// Closes the movie, and must be called once, after a successful Open. Sample may still write the
// earlier frame before Emit writes the last one.
bool GifMovie::Finish(std::string& error) {
  Sample();
  bool ok = !failed_ && Emit(true);
  int code = 0;
  // Closing is tried even after a failure, and an error in it also spoils the picture. Clearing
  // gif_ next keeps the destructor from closing it again.
  if (giflib_->close_file(gif_, &code) != GIF_OK) ok = false;
  gif_ = nullptr;
  if (!ok) {
    error = code != 0 ? giflib_->Error(code) : "the picture could not be written";
    unlink(path_.c_str());
  }
  return ok;
}

}  // namespace ansiscreen
