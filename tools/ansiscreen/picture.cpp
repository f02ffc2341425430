#include "tools/ansiscreen/picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ansiscreen {
namespace {

// A cell that shows nothing: a blank glyph on a black background.
bool Blank(const std::uint8_t* cell, bool blink) {
  const std::uint8_t code = cell[0];
  const int background = blink ? (cell[1] >> 4) & 7 : cell[1] >> 4;
  return (code == 0x00 || code == 0x20 || code == 0xFF) && background == 0;
}

pc::raster::PixelShape ShapeOf(const pc::raster::TextRows& look, bool four_three) {
  // The screen's pixel shape, whatever the picture's height.
  return four_three ? pc::raster::FourThreeShape(look.width(), 400) : pc::raster::PixelShape{};
}

}  // namespace

bool RowPainter::Open(const std::string& path, const pc::raster::TextRows& look, bool four_three,
                      std::string& error) {
  look_ = look;
  dots_.assign(static_cast<std::size_t>(look.width()) * look.font.height, 0);
  const int width = look.width();
  if (sizing_.never_enlarge && sizing_.thumb_width >= width) sizing_.thumb_width = 0;
  if (sizing_.thumb_width > 0) {
    if (sizing_.thumb_width > width) {
      error = "a thumbnail is at most " + std::to_string(width) + " pixels wide";
      return false;
    }
    factor_ = static_cast<double>(width) / sizing_.thumb_width;
    across_.assign(static_cast<std::size_t>(sizing_.thumb_width) * 3, 0);
    sum_.assign(across_.size(), 0);
    scaled_.assign(across_.size(), 0);
    return png_.Open(path, sizing_.thumb_width, {}, ShapeOf(look, four_three), error);
  }
  scaled_.assign(static_cast<std::size_t>(width) * sizing_.scale, 0);
  return png_.Open(path, width * sizing_.scale, look.colours, ShapeOf(look, four_three), error);
}

bool RowPainter::EmitThumbLine() {
  for (std::size_t i = 0; i < sum_.size(); ++i) {
    scaled_[i] = static_cast<std::uint8_t>(std::min(255.0, sum_[i] / weight_ + 0.5));
    sum_[i] = 0;
  }
  weight_ = 0;
  ++thumb_lines_;
  return png_.AddLine(scaled_.data());
}

bool RowPainter::Line(const std::uint8_t* indices) {
  const int width = look_.width();
  if (sizing_.thumb_width == 0) {
    if (sizing_.scale == 1) return png_.AddLine(indices);
    std::uint8_t* out = scaled_.data();
    for (int x = 0; x < width; ++x) out = std::fill_n(out, sizing_.scale, indices[x]);
    bool ok = true;
    for (int k = 0; k < sizing_.scale; ++k) ok = png_.AddLine(scaled_.data()) && ok;
    return ok;
  }
  // Shrunk across: each thumbnail column the average of the source pixels it covers, a pixel
  // cut by a column's edge shared by its part in each.
  std::fill(across_.begin(), across_.end(), 0.0f);
  for (int x = 0; x < width; ++x) {
    const std::uint32_t rgb = look_.colours[indices[x] & 15];
    const double from = x / factor_, to = (x + 1) / factor_;
    for (int c = static_cast<int>(from); c < sizing_.thumb_width && c < to; ++c) {
      const double part = std::min(to, c + 1.0) - std::max(from, static_cast<double>(c));
      float* px = &across_[static_cast<std::size_t>(c) * 3];
      px[0] += static_cast<float>(part * ((rgb >> 16) & 0xFF));
      px[1] += static_cast<float>(part * ((rgb >> 8) & 0xFF));
      px[2] += static_cast<float>(part * (rgb & 0xFF));
    }
  }
  // The same down: a source line is 1 / factor of a thumbnail line, perhaps of two.
  double left = 1;
  bool ok = true;
  while (left > 1e-9) {
    const double take = std::min(left, factor_ - weight_);
    for (std::size_t i = 0; i < sum_.size(); ++i) sum_[i] += static_cast<float>(across_[i] * take);
    weight_ += take;
    left -= take;
    if (weight_ >= factor_ - 1e-9) ok = EmitThumbLine() && ok;
  }
  return ok;
}

bool RowPainter::Row(const std::uint8_t* cells) {
  pc::raster::DrawRowIndices(look_, cells, {}, dots_.data());
  bool ok = true;
  for (int line = 0; line < look_.font.height; ++line)
    ok = Line(dots_.data() + static_cast<std::size_t>(line) * look_.width()) && ok;
  return ok;
}

bool RowPainter::Finish() {
  // A last part of a line is a line when it is the better half of one, or the only one.
  if (sizing_.thumb_width == 0 || weight_ <= 0) return true;
  if (weight_ < factor_ / 2 && thumb_lines_ > 0) return true;
  return EmitThumbLine();
}

bool FinishPicture(RowPainter& painter, pc::raster::PngWriter& png, bool rows_ok,
                   std::string& error) {
  rows_ok = painter.Finish() && rows_ok;
  if (!png.Finish(error)) return false;
  if (!rows_ok) {
    error = "the picture could not be written";
    return false;
  }
  return true;
}

bool WriteScreenPicture(const std::string& path, const pc::Video& video,
                        const pc::raster::Options& options, bool four_three, Sizing sizing,
                        int threads, std::string& error) {
  const pc::raster::TextRows look = pc::raster::TextRowsOf(video, options);
  pc::raster::PngWriter png;
  png.SetThreads(threads);
  RowPainter painter(png, sizing);
  if (!painter.Open(path, look, four_three, error)) return false;
  const int rows = std::min(video.rows(), 400 / look.font.height);
  bool ok = true;
  for (int row = 0; row < rows; ++row)
    ok = painter.Row(video.Cell(video.active_page(), row, 0)) && ok;
  return FinishPicture(painter, png, ok, error);
}

WholePicture::WholePicture(pc::Video& video, pc::AnsiConsole& console, Limits limits, Sizing sizing)
    : video_(video), console_(console), limits_(limits), painter_(png_, sizing) {}

bool WholePicture::Open(const std::string& path, const pc::raster::Options& options,
                        bool four_three, int threads, std::string& error) {
  png_.SetThreads(threads);
  look_ = pc::raster::TextRowsOf(video_, options);
  const std::size_t row_bytes = static_cast<std::size_t>(video_.cols()) * 2;
  saved_.assign(row_bytes * video_.rows(), 0);
  blank_.assign(row_bytes, 0x07);
  for (std::size_t i = 0; i < row_bytes; i += 2) blank_[i] = ' ';
  return painter_.Open(path, look_, four_three, error);
}

void WholePicture::AddRow(const std::uint8_t* cells) {
  if (Full()) return;
  if (on_row_) on_row_(cells);
  if (!painter_.Row(cells)) failed_ = true;
  ++rows_;
}

// The console scrolls only on a line feed, its own or the one of a wrap after the last column,
// and only cursor moves other than along the row can take it to another row. A write whose
// rows change only so (no LF but the last byte, no other moves, too few columns passed to wrap
// more than a few times) scrolls off only rows it has not touched: those of the screen before
// it. A forward move passes its columns as characters would, and the character after it may
// wrap. Sequences may be cut between writes, as the console allows.
std::size_t WholePicture::PieceLength(const std::uint8_t* bytes, std::size_t count,
                                      std::size_t& advance) {
  const int cols = video_.cols();
  const std::size_t cap = static_cast<std::size_t>(cols) * std::max(1, video_.rows() - 3);
  advance = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == 0x1B) {
      // After text a sequence simply begins; an unsure scan starts afresh in a write of its own.
      if (scan_ != Scan::kText && i > 0) return i;
      scan_ = Scan::kEscape;
      parameter_ = 0;
      continue;
    }
    switch (scan_) {
      case Scan::kText:
        if (b == 0x0A) return i + 1;
        advance += b == 0x09 ? 8 : 1;
        if (advance >= cap) return i + 1;
        break;
      case Scan::kEscape:
        scan_ = b == '[' ? Scan::kSequence : Scan::kText;
        if (scan_ == Scan::kText) return i + 1;
        break;
      case Scan::kSequence:
        if (b >= '0' && b <= '9') {
          parameter_ = std::min(parameter_ * 10 + (b - '0'), 1000u);
          break;
        }
        if (b >= 0x20 && b <= 0x3F) {  // more parameters or intermediates: a move of any length
          parameter_ = 1000;
          break;
        }
        if (b >= 0x40 && b <= 0x7E) {
          scan_ = Scan::kText;
          if (b == 'C') {
            advance += std::min<std::size_t>(std::max(parameter_, 1u), cols);
            if (advance >= cap) return i + 1;
            break;
          }
          // Colours, moves back along the row and erasing in it keep to the row.
          if (b == 'm' || b == 'D' || b == 'K') break;
          return i + 1;
        }
        scan_ = Scan::kUnsure;
        return i + 1;
      case Scan::kUnsure:
        if (b >= 0x40 && b <= 0x7E) scan_ = Scan::kText;
        return i + 1;
    }
  }
  return count;
}

void WholePicture::WritePiece(const std::uint8_t* bytes, std::size_t count, int may_scroll) {
  const std::size_t row_bytes = static_cast<std::size_t>(video_.cols()) * 2;
  const int page = video_.write_page();
  std::memcpy(saved_.data(), video_.Page(page), row_bytes * static_cast<std::size_t>(may_scroll));
  const std::uint64_t before = video_.scroll_count();
  console_.Write(bytes, count);
  const std::uint64_t scrolled = video_.scroll_count() - before;
  for (std::uint64_t i = 0; i < scrolled && i < static_cast<std::uint64_t>(may_scroll); ++i)
    AddRow(saved_.data() + i * row_bytes);
}

void WholePicture::Write(const std::uint8_t* bytes, std::size_t count) {
  while (count > 0 && !Full()) {
    std::size_t advance = 0;
    const std::size_t n = PieceLength(bytes, count, advance);
    // The rows a piece can scroll: its line feed and the wraps the columns it passes can make.
    int may_scroll = 3 + static_cast<int>(advance / static_cast<std::size_t>(video_.cols()));
    may_scroll = std::min(may_scroll, video_.rows());
    WritePiece(bytes, n, may_scroll);
    bytes += n;
    count -= n;
  }
}

bool WholePicture::LineDone() {
  if (Full()) return false;
  return limits_.max_lines == 0 || ++lines_ < limits_.max_lines;
}

bool WholePicture::Finish(std::string& error) {
  // The last screen down to its last row that shows anything.
  const int page = video_.active_page();
  int last = -1;
  for (int row = 0; row < video_.rows(); ++row) {
    const std::uint8_t* cells = video_.Cell(page, row, 0);
    for (int col = 0; col < video_.cols(); ++col) {
      if (!Blank(cells + col * 2, look_.blink)) {
        last = row;
        break;
      }
    }
  }
  for (int row = 0; row <= last; ++row) AddRow(video_.Cell(page, row, 0));
  while (rows_ < std::max<std::uint64_t>(limits_.min_rows, 1) && !Full()) AddRow(blank_.data());
  if (!painter_.Finish()) failed_ = true;
  if (!png_.Finish(error)) return false;
  if (failed_) {
    error = "the picture could not be written";
    return false;
  }
  return true;
}

}  // namespace ansiscreen
