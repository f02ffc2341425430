/*
 * Shows a piece of character cells and lets the cursor keys scroll it. The file is first decoded
 * into memory as rows of character and attribute pairs and closed; after that each scrolling key
 * moves a window over those rows and the whole screen is repainted from them. The palette and the
 * blink setting are changed to suit the piece, so the way out has to put both back.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/artfile/artfile.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace artshow {
namespace {

// The most of a piece held to be shown; its rows past this are left out.
constexpr std::size_t kCellArtBytes = 16u << 20;

// Cells.size() stays equal to Rows * Look.cols * 2. DrawCellArt indexes on that basis, so a row is
// appended whole and counted in the same step.
struct CellArt {
  pc::artfile::Look Look;
  std::vector<std::uint8_t> Cells;  // every row, Look.cols pairs each
  int Rows = 0;
};

// The piece whole, or nothing when its file is not of its kind or cannot be read.
bool LoadCellArt(const std::string& file_name, CellArt& art) {
  pc::Machine& m = pc::TheMachine();
  int file = -1;
  if (m.dos().Open(file_name, pc::OpenMode::kRead, file) != pc::dos::kOk) return false;
  const std::optional<SauceRecord> sauce = ReadSauce(m.dos(), file, true);
  DosFileSource source(m.dos(), file);
  std::uint8_t head[16];
  std::size_t got = 0;
  pc::artfile::Record record;
  if (sauce) record = {sauce->data_type, sauce->file_type};
  bool ok = source.Read(head, sizeof head, got);
  const pc::artfile::Kind kind = pc::artfile::KindOf(file_name, head, got, record);
  std::int64_t position = 0;
  // Looking at the head moved the file position, and the decoder has to start from byte 0.
  ok = ok && m.dos().Seek(file, 0, 0, position) == pc::dos::kOk;
  int columns = 0;
  // For binary text the record's file type is half the width: 80 means 160 columns. Without it,
  // columns stays 0 and OpenCells gets no width from here.
  if (sauce && kind == pc::artfile::Kind::kBinaryText && sauce->file_type != 0)
    columns = sauce->file_type * 2;
  // The limit keeps the SAUCE record from being decoded as cells. It is set up after the head was
  // read, so those bytes do not count against it.
  LimitedSource own(source, sauce ? sauce->content_bytes : UINT64_MAX);
  CellsInput input(own);
  std::string error;
  bool read_failed = false;
  std::unique_ptr<pc::artfile::Cells> cells;
  if (ok && pc::artfile::IsCells(kind))
    cells = pc::artfile::OpenCells(kind, input, columns, error, read_failed);
  if (cells) {
    art.Look = cells->look();
    if (sauce && sauce->ice_colours()) art.Look.ice = true;
    const std::size_t row_bytes = static_cast<std::size_t>(art.Look.cols) * 2;
    std::vector<std::uint8_t> row(row_bytes);
    pc::artfile::Status status = pc::artfile::Status::kEnd;
    // The size is tested before a row is decoded. At 160 columns a row takes 320 bytes, so 52428
    // rows fit; stopping there leaves status at kRow, which counts as success.
    while (art.Cells.size() + row_bytes <= kCellArtBytes &&
           (status = cells->Row(row.data())) == pc::artfile::Status::kRow) {
      art.Cells.insert(art.Cells.end(), row.begin(), row.end());
      ++art.Rows;
    }
    // A file cut short shows what it has.
    ok = status != pc::artfile::Status::kReadError && art.Rows > 0;
  }
  // Failures after the open set ok or leave cells null instead of returning, so the handle is
  // closed on those paths too.
  m.dos().Close(file);
  return ok && cells != nullptr;
}

// The screen from row `top` and column `left` of the piece; black past its edges.
void DrawCellArt(const CellArt& art, int top, int left) {
  pc::Video& video = pc::TheMachine().video();
  for (int r = 0; r < video.rows(); ++r) {
    for (int c = 0; c < video.cols(); ++c) {
      std::uint8_t* cell = video.Cell(video.active_page(), r, c);
      const int row = top + r, col = left + c;
      if (row < art.Rows && col < art.Look.cols) {
        // Two bytes a cell, row after row: row 2, column 5 of an 80-column piece is at (2 * 80 +
        // 5) * 2 = 330.
        const std::size_t at = (static_cast<std::size_t>(row) * art.Look.cols + col) * 2;
        cell[0] = art.Cells[at];
        cell[1] = art.Cells[at + 1];
      } else {
        cell[0] = ' ';
        cell[1] = 0;
      }
    }
  }
}

}  // namespace

void ShowCellArt(const std::string& file_name, int resolution) {
  pc::Machine& m = pc::TheMachine();
  m.console().ClrScr();
  SetScreenRows(resolution == 2 ? 50 : 25);
  CellArt art;
  if (!LoadCellArt(file_name, art)) {
    Beep();  // gone since the scan, or not what its name says: back to the list
    return;
  }
  pc::Video& video = m.video();
  pc::Palette& palette = video.palette();
  // The piece's own colours while it is shown, the machine's again after.
  std::array<pc::Rgb6, 16> saved{};
  // A colour reaches the DAC through its palette register, so the entry to save and change is
  // Register(i), which need not be i.
  for (int i = 0; i < 16; ++i) saved[i] = palette.Dac(palette.Register(i));
  if (art.Look.has_palette) {
    for (int i = 0; i < 16; ++i) {
      // The DAC takes six bits a channel, so the low two bits of each byte are dropped: 0xAA5500
      // becomes 42, 21, 0.
      const std::uint32_t rgb = art.Look.palette[i];
      palette.SetDac(palette.Register(i), {static_cast<std::uint8_t>(rgb >> 18 & 63),
                                           static_cast<std::uint8_t>(rgb >> 10 & 63),
                                           static_cast<std::uint8_t>(rgb >> 2 & 63)});
    }
  }
  const bool ice = art.Look.ice;
  if (ice) SetBlinking(false);
  // The furthest scroll still fills the screen: 100 rows on a 25-row screen give 75. A piece
  // smaller than the screen gives 0 and does not scroll.
  const int last_top = std::max(0, art.Rows - video.rows());
  const int last_left = std::max(0, art.Look.cols - video.cols());
  int top = 0, left = 0;
  for (bool shown = true; shown;) {
    DrawCellArt(art, top, left);
    const std::string key = WaitKey();
    // An ordinary key is one byte and ends the show; this has to be settled before key[1] is read
    // as a scan code.
    if (key.size() == 1) break;
    switch (static_cast<std::uint8_t>(key[1])) {
      case pc::kScanUp: top = std::max(0, top - 1); break;
      case pc::kScanDown: top = std::min(last_top, top + 1); break;
      case pc::kScanPgUp: top = std::max(0, top - video.rows()); break;
      case pc::kScanPgDn: top = std::min(last_top, top + video.rows()); break;
      case pc::kScanHome: top = 0; break;
      case pc::kScanEnd: top = last_top; break;
      case pc::kScanLeft: left = std::max(0, left - 8); break;
      case pc::kScanRight: left = std::min(last_left, left + 8); break;
      // A break here leaves just the switch, so the flag is what ends the loop.
      default: shown = false; break;
    }
  }
  for (int i = 0; i < 16; ++i) palette.SetDac(palette.Register(i), saved[i]);
  if (ice) SetBlinking(true);
  m.Sound(3000, 1);
  WaitKey();
  m.console().ClrScr();
  SetScreenRows(25);
}

}  // namespace artshow
