// ansiscreen's pictures: the screen, or the whole piece on a canvas as tall as the rows it
// draws, as palette PNGs drawn straight from the cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "artshow/linereader.h"
#include "pc/ansi_console.h"
#include "pc/raster/png.h"
#include "pc/raster/raster.h"
#include "pc/video.h"

namespace ansiscreen {

// How a picture is sized: every dot `scale` pixels square, or the whole picture smoothly shrunk
// to `thumb_width` pixels across (an RGB picture then), the height in proportion.
struct Sizing {
  int scale = 1;
  int thumb_width = 0;         // 0: no thumbnail
  bool never_enlarge = false;  // a thumbnail wider than the picture: the picture as it is
};

// Text rows into a PNG, sized as asked.
class RowPainter {
 public:
  RowPainter(pc::raster::PngWriter& png, Sizing sizing) : png_(png), sizing_(sizing) {}
  bool Open(const std::string& path, const pc::raster::TextRows& look, bool four_three,
            std::string& error);
  // One text row of cells; false once a line could not be written.
  bool Row(const std::uint8_t* cells);
  // One line of look.width() palette indices drawn elsewhere.
  bool Line(const std::uint8_t* indices);
  // The last partial line of a thumbnail.
  bool Finish();

 private:
  bool EmitThumbLine();

  pc::raster::PngWriter& png_;
  Sizing sizing_;
  pc::raster::TextRows look_;
  std::vector<std::uint8_t> dots_;    // one text row drawn
  std::vector<std::uint8_t> scaled_;  // one line widened, or a thumbnail's line in RGB
  // A thumbnail: each source pixel's share of the thumbnail's columns, and the lines so far.
  double factor_ = 1;
  std::vector<float> across_;  // the current source line, shrunk across
  std::vector<float> sum_;     // weighted lines of the thumbnail line being made
  double weight_ = 0;
  std::uint64_t thumb_lines_ = 0;
};

// Ends a picture whose rows went through `painter` into `png`: its last thumbnail line, then
// the file; `rows_ok` false when a row could not be written.
bool FinishPicture(RowPainter& painter, pc::raster::PngWriter& png, bool rows_ok,
                   std::string& error);

// The displayed page as a picture (blinking text lit, no cursor).
// `threads`: the cores the compression may use.
bool WriteScreenPicture(const std::string& path, const pc::Video& video,
                        const pc::raster::Options& options, bool four_three, Sizing sizing,
                        int threads, std::string& error);

// Plays into `console` and draws every row that leaves the top of the screen into the picture
// at once, so that memory stays flat however long the piece is; Finish adds the rows of the
// last screen down to the last one drawn on.
class WholePicture : public artshow::PlaySink {
 public:
  struct Limits {
    std::uint64_t max_lines = 0;  // lines of the file played; 0: all
    std::uint64_t max_rows = 0;   // text rows in the picture; 0: all
    std::uint64_t min_rows = 0;   // rows the picture has at least (the record's line count)
  };
  WholePicture(pc::Video& video, pc::AnsiConsole& console, Limits limits, Sizing sizing);

  bool Open(const std::string& path, const pc::raster::Options& options, bool four_three,
            int threads, std::string& error);
  void Write(const std::uint8_t* bytes, std::size_t count) override;
  bool LineDone() override;
  // Once the picture has all its rows the rest of the file is not read.
  bool Breathe() override { return !Full(); }
  bool Finish(std::string& error);

  std::uint64_t rows() const { return rows_; }
  // Called with each row's cells as it goes into the picture, for checks.
  void OnRow(std::function<void(const std::uint8_t* cells)> on_row) { on_row_ = std::move(on_row); }

 private:
  // How far from `bytes` one write to the console may go so that every row it scrolls off the
  // screen is one the write left as it was.
  std::size_t PieceLength(const std::uint8_t* bytes, std::size_t count, std::size_t& advance);
  void WritePiece(const std::uint8_t* bytes, std::size_t count, int may_scroll);
  void AddRow(const std::uint8_t* cells);
  bool Full() const { return limits_.max_rows != 0 && rows_ >= limits_.max_rows; }

  pc::Video& video_;
  pc::AnsiConsole& console_;
  Limits limits_;
  std::uint64_t lines_ = 0;
  std::uint64_t rows_ = 0;
  pc::raster::TextRows look_;
  pc::raster::PngWriter png_;
  RowPainter painter_;
  bool failed_ = false;
  std::vector<std::uint8_t> saved_;  // the top rows of the screen before a write
  std::vector<std::uint8_t> blank_;  // a cleared row
  // Where the scan of the bytes stands between writes: in text, after ESC, inside "ESC [",
  // or not sure (after a control inside a sequence), where every byte goes alone.
  enum class Scan : std::uint8_t { kText, kEscape, kSequence, kUnsure };
  Scan scan_ = Scan::kText;
  unsigned parameter_ = 0;  // a sequence's first number so far
  std::function<void(const std::uint8_t*)> on_row_;
};

}  // namespace ansiscreen
