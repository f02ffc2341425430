/*
 * Turns a file of character cells into a PNG, one row at a time, so that memory does not grow with
 * the number of rows held here. The opened file's look overrides the VGA defaults for colours and
 * font. Rows in the VGA font go to the painter as cells; rows in the file's own font are first
 * turned into dot lines here. Reading problems set read_failed, while problems with the picture
 * leave it false.
 */
#include "tools/ansiscreen/cells_picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ansiscreen {

bool WriteCellsPicture(const std::string& path, pc::artfile::Kind kind, artshow::ByteSource& source,
                       int columns, pc::raster::Options options, bool dots_given, bool four_three,
                       Sizing sizing, std::uint64_t max_rows, int threads, std::string& error,
                       bool& read_failed) {
  artshow::CellsInput input(source);
  std::unique_ptr<pc::artfile::Cells> cells =
      pc::artfile::OpenCells(kind, input, columns, error, read_failed);
  if (!cells) {
    // Set whatever OpenCells reported, so the caller blames the file and not the picture's path.
    read_failed = true;  // the file is at fault, unreadable or not of its kind
    return false;
  }
  const pc::artfile::Look& file = cells->look();
  const bool own_font = !file.font.empty();
  if (own_font && !dots_given) options.cell_dots = 8;  // their letters are 8 dots wide
  if (file.ice) options.bright_backgrounds = true;
  pc::Video video;  // the VGA's palette and font where the file has none
  pc::raster::TextRows look = pc::raster::TextRowsOf(video, options);
  // The columns and the scale must be set before look.width() is used below, since the line buffer
  // is sized by it.
  look.cols = file.cols;
  look.scale = 1;
  if (file.has_palette) look.colours = file.palette;
  if (own_font) look.font = pc::raster::FontView{file.font_height, file.font.data()};

  // From here on a failure is the picture's, unless a row cannot be read.
  read_failed = false;
  pc::raster::PngWriter png;
  png.SetThreads(threads);
  RowPainter painter(png, sizing);
  if (!painter.Open(path, look, four_three, error)) return false;

  // Two bytes a cell, the character code and then its attribute.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(file.cols) * 2);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(look.width()));
  const int glyphs = file.font512 ? 512 : 256;
  bool ok = true;
  for (std::uint64_t r = 0; max_rows == 0 || r < max_rows; ++r) {
    const pc::artfile::Status status = cells->Row(row.data());
    if (status == pc::artfile::Status::kEnd) break;
    // Neither a row nor a proper end: the file failed midway, and the rows already painted do not
    // count as a picture.
    if (status != pc::artfile::Status::kRow) {
      read_failed = true;
      error = status == pc::artfile::Status::kReadError ? std::strerror(errno)
                                                        : "its image is cut short";
      return false;  // the picture is removed with the writer
    }
    if (!own_font) {
      // The call stands before ok, so every row is still painted and read after a failure, and a
      // later success cannot hide an earlier one.
      ok = painter.Row(row.data()) && ok;
      continue;
    }
    // The dots are drawn here, since a font of 512 glyphs takes the bank from the attribute.
    for (int y = 0; y < file.font_height; ++y) {
      std::uint8_t* out = line.data();
      for (int col = 0; col < file.cols; ++col) {
        const std::uint8_t code = row[col * 2], attr = row[col * 2 + 1];
        // With 512 glyphs, attribute bit 3 picks the upper half of the font and no longer
        // brightens the text. Attribute 0x0C with code 65 draws glyph 256 + 65 = 321 in colour 4;
        // with 256 glyphs it draws glyph 65 in colour 12.
        const int bank = glyphs == 512 && (attr & 0x08) ? 256 : 0;
        const std::uint8_t bits =
            file.font[static_cast<std::size_t>(bank + code) * file.font_height + y];
        const int fg = glyphs == 512 ? attr & 7 : attr & 15;
        // When the top bit means blinking it is left out of the background: attribute 0x9F gives
        // background 1, otherwise 9.
        const int bg = look.blink ? (attr >> 4) & 7 : attr >> 4;
        for (int x = 0; x < 8; ++x)
          *out++ = static_cast<std::uint8_t>((bits >> (7 - x)) & 1 ? fg : bg);
        // The ninth dot repeats the eighth for codes 0xC0 to 0xDF, so that horizontal box lines
        // join across cells; elsewhere it is background.
        if (look.dots == 9)
          *out++ = static_cast<std::uint8_t>(code >= 0xC0 && code <= 0xDF && (bits & 1) ? fg : bg);
      }
      ok = painter.Line(line.data()) && ok;
    }
  }
  return FinishPicture(painter, png, ok, error);
}

}  // namespace ansiscreen
