/*
 * Opens an outline font with FreeType and turns characters into rows of dots, refusing whatever
 * does not land exactly on the dot grid. The constructor checks the font's vertical measures and
 * sets the pixel size; Glyph relies on the grid and ascent it leaves in Face. Each glyph is loaded
 * twice, first in font units to be checked, then as a one-bit bitmap to be copied into the cell.
 */
#include "pc/raster/pixel_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdio>
#include <stdexcept>

namespace pc::raster {

struct PixelFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  int grid = 0;    // font units a dot
  int ascent = 0;  // dots above the baseline
  // Runs also when the constructor throws midway, hence the null checks. The face goes first, as
  // closing the library frees its faces too.
  ~Face() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  [[noreturn]] void Fail(const std::string& why) const {
    throw std::runtime_error(path + ": " + why);
  }
};

PixelFont::PixelFont(const std::string& path, int height, int dots)
    : face_(std::make_unique<Face>()), height_(height), dots_(dots) {
  Face& f = *face_;
  f.path = path;
  // Sixteen dots fill a row's 16 bits; a height of at least 1 keeps the divisions below from
  // dividing by zero.
  if (height < 1 || height > 32 || dots < 1 || dots > 16) f.Fail("no cell of that size");
  if (FT_Init_FreeType(&f.library) != 0) f.Fail("cannot start FreeType");
  if (FT_New_Face(f.library, path.c_str(), 0, &f.face) != 0) f.Fail("cannot read the font");
  if (!FT_IS_SCALABLE(f.face) || f.face->units_per_EM % height != 0) {
    f.Fail("its em is not " + std::to_string(height) + " dots");
  }
  f.grid = f.face->units_per_EM / height;
  // The descender is negative below the baseline: with an em of 2048 and 16 lines, grid is 128,
  // and 1536 and -512 give 12 dots above and 4 below.
  if (f.face->ascender % f.grid != 0 ||
      f.face->ascender - f.face->descender != f.face->units_per_EM)
    f.Fail("its baseline is not on a dot");
  f.ascent = f.face->ascender / f.grid;
  if (FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(height)) != 0)
    f.Fail("cannot size it to " + std::to_string(height) + " lines");
}

PixelFont::~PixelFont() = default;

std::optional<std::vector<std::uint16_t>> PixelFont::Glyph(char32_t cp) const {
  const Face& f = *face_;
  const FT_UInt index = FT_Get_Char_Index(f.face, cp);
  if (index == 0) return std::nullopt;
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
  // Unscaled first: every point on the grid and the advance one cell, so that drawing it at one
  // line a dot is exact.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_NO_SCALE) != 0)
    f.Fail(std::string(name) + " unreadable");
  if (f.face->glyph->advance.x != static_cast<FT_Pos>(dots_) * f.grid)
    f.Fail(std::string(name) + " is not " + std::to_string(dots_) + " dots wide");
  const FT_Outline& outline = f.face->glyph->outline;
  for (int i = 0; i < outline.n_points; ++i) {
    if (outline.points[i].x % f.grid != 0 || outline.points[i].y % f.grid != 0)
      f.Fail(std::string(name) + " has a point between dots");
  }
  // This load replaces the slot's contents, so the outline must be checked before it.
  if (FT_Load_Glyph(f.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
    f.Fail(std::string(name) + " cannot be drawn");
  const FT_GlyphSlot slot = f.face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  std::vector<std::uint16_t> rows(static_cast<std::size_t>(height_));
  for (unsigned y = 0; y < bitmap.rows; ++y) {
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (unsigned x = 0; x < bitmap.width; ++x) {
      if (!(line[x / 8] & (0x80 >> (x % 8)))) continue;
      // The bitmap covers only the inked box: with ascent 12 and bitmap_top 10, its first line is
      // row 2.
      const int row = f.ascent - slot->bitmap_top + static_cast<int>(y);
      const int dot = slot->bitmap_left + static_cast<int>(x);
      if (row < 0 || row >= height_ || dot < 0 || dot >= dots_)
        f.Fail(std::string(name) + " reaches outside its cell");
      rows[static_cast<std::size_t>(row)] |= static_cast<std::uint16_t>(0x8000u >> dot);
    }
  }
  return rows;
}

}  // namespace pc::raster
