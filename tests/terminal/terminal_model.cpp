/*
 * Plays terminal output into a grid of cells, so that a test can compare what a terminal would
 * show with the frame that was meant. Apply walks the bytes, giving printable characters to Put
 * and control sequences to Csi, which hands colour lists on to Sgr. Cursor, pen, scroll region and
 * modes persist between calls, so output may arrive in pieces, but a sequence must not be split
 * across two calls. Shows then compares cell by cell through Visible.
 */
#include "terminal_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace test {

using pc::terminal::Cell;

// Cells start as '?' rather than blank, so a cell that was never painted cannot pass for a blank
// one.
TerminalModel::TerminalModel(int cols, int rows)
    : cols_(cols),
      rows_(rows),
      cells_(static_cast<std::size_t>(cols) * rows, Cell{U'?', 0, 0, false}),
      bottom_(rows - 1) {}

// An erased cell takes the pen's current background, also as its foreground, which is the form
// Visible gives to blanks.
void TerminalModel::Erase(int row, int col) {
  cells_[row * cols_ + col] = Cell{U' ', bg_, bg_, false};
  touched_.insert({row, col});
}

void TerminalModel::Put(char32_t glyph) {
  cells_[row_ * cols_ + col_] = Cell{glyph, fg_, bg_, blink_};
  touched_.insert({row_, col_});
  // In the last column the cursor stays put, as on a terminal with autowrap off. With autowrap on,
  // a real terminal would wrap at the next character, which is not modelled, so that is a test
  // failure.
  if (col_ + 1 < cols_) {
    ++col_;
  } else if (autowrap_) {
    ADD_FAILURE() << "wrote the last column with autowrap on";
  }
}

void TerminalModel::ScrollUp(int lines) {
  for (int n = 0; n < lines; ++n) {
    // Going from the top down, each row is read before it is overwritten. Rows outside top_ to
    // bottom_ stay, and only the cleared bottom row enters touched_.
    for (int r = top_; r < bottom_; ++r)
      std::copy_n(&cells_[(r + 1) * cols_], cols_, &cells_[r * cols_]);
    for (int c = 0; c < cols_; ++c) Erase(bottom_, c);
  }
}

bool TerminalModel::Sgr(const std::vector<int>& p) {
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int v = p[i];
    if (v == 0) {
      fg_ = bg_ = kDefault;
      blink_ = false;
    } else if (v == 5) {
      blink_ = true;
    } else if (v == 25) {
      blink_ = false;
    } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      const std::uint32_t rgb =
          static_cast<std::uint32_t>((p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4]);
      (v == 38 ? fg_ : bg_) = rgb;
      i += 4;
    } else if (v >= 30 && v <= 37) {
      fg_ = static_cast<std::uint32_t>(v - 30);
    } else if (v >= 90 && v <= 97) {
      fg_ = static_cast<std::uint32_t>(v - 90 + 8);
    } else if (v >= 40 && v <= 47) {
      bg_ = static_cast<std::uint32_t>(v - 40);
    } else if (v >= 100 && v <= 107) {
      bg_ = static_cast<std::uint32_t>(v - 100 + 8);
    } else {
      return false;
    }
  }
  return true;
}

bool TerminalModel::Csi(const std::string& params, char final_byte) {
  if (!params.empty() && params[0] == '?') {
    const bool set = final_byte == 'h';
    if (final_byte != 'h' && final_byte != 'l') return false;
    if (params == "?25") {
      cursor_visible_ = set;
    } else if (params == "?7") {
      autowrap_ = set;
    } else {
      return false;
    }
    return true;
  }
  std::vector<int> p;
  std::string number;
  // The added semicolon closes the last number. An omitted one becomes -1, so "5;;7" gives 5, -1,
  // 7.
  for (char c : params + ";") {
    if (c == ';') {
      p.push_back(number.empty() ? -1 : std::stoi(number));
      number.clear();
    } else if (c >= '0' && c <= '9') {
      number.push_back(c);
    } else {
      return false;
    }
  }
  // The added semicolon turns an empty string into a single -1; clearing it lets 'm' and 'K' test
  // for no parameters with p.empty().
  if (params.empty()) p.clear();
  auto arg = [&p](std::size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
  switch (final_byte) {
    case 'H':
      // Positions arrive 1-based: "3;5" sets row_ 2 and col_ 4, and no parameters mean the
      // top-left corner.
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(arg(1, 1) - 1, 0, cols_ - 1);
      return true;
    case 'A': row_ = std::max(row_ - arg(0, 1), 0); return true;
    case 'B': row_ = std::min(row_ + arg(0, 1), rows_ - 1); return true;
    case 'C': col_ = std::min(col_ + arg(0, 1), cols_ - 1); return true;
    case 'D': col_ = std::max(col_ - arg(0, 1), 0); return true;
    case 'm':
      if (p.empty()) p.push_back(0);
      for (int& v : p) v = std::max(v, 0);
      return Sgr(p);
    case 'J':
      if (arg(0, 0) != 2) return false;
      for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c) Erase(r, c);
      return true;
    case 'K':
      if (!p.empty()) return false;
      for (int c = col_; c < cols_; ++c) Erase(row_, c);
      return true;
    case 'X':
      for (int c = col_; c < std::min(cols_, col_ + arg(0, 1)); ++c) Erase(row_, c);
      return true;
    case 'S': ScrollUp(arg(0, 1)); return true;
    case 'r':
      // On 25 rows, "2;24" gives top_ 1 and bottom_ 23. A region needs at least two rows, and
      // setting it sends the cursor home.
      top_ = arg(0, 1) - 1;
      bottom_ = arg(1, rows_) - 1;
      if (top_ >= bottom_ || bottom_ >= rows_) return false;
      row_ = col_ = 0;
      return true;
    default: return false;
  }
}

bool TerminalModel::Apply(const std::string& bytes) {
  touched_.clear();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1B) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
        ADD_FAILURE() << "unknown escape at " << i;
        return false;
      }
      std::size_t j = i + 2;
      // Parameter bytes lie below 0x40, so the first byte from 0x40 to 0x7E ends the sequence and
      // names its function.
      while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] > 0x7E))
        ++j;
      if (j >= bytes.size() || !Csi(bytes.substr(i + 2, j - i - 2), bytes[j])) {
        ADD_FAILURE() << "unknown sequence ESC " << bytes.substr(i + 1, j - i);
        return false;
      }
      i = j + 1;
    } else if (b == '\r') {
      col_ = 0;
      ++i;
    } else if (b == '\n') {
      // A line feed scrolls only on the region's bottom row; elsewhere it moves down, stopping at
      // the last row. The column is kept.
      if (row_ == bottom_) {
        ScrollUp(1);
      } else if (row_ + 1 < rows_) {
        ++row_;
      }
      ++i;
    } else if (b == '\a') {
      ++bells_;
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      ADD_FAILURE() << "control byte " << static_cast<int>(b) << " sent to the terminal";
      return false;
    } else {
      const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      // The mask strips the length bits from the lead byte: C3 A9 has length 2, so 0xC3 & 0x1F is
      // 3, and 3 << 6 | 0x29 gives U+00E9.
      char32_t cp = len == 1 ? b : b & (0x3F >> (len - 1));
      for (int k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
      Put(cp);
      i += static_cast<std::size_t>(len);
    }
  }
  return true;
}

Cell TerminalModel::Visible(int row, int col) const {
  Cell cell = at(row, col);
  if (pc::terminal::IsBlank(cell.glyph)) {
    cell.fg = cell.bg;
    cell.blink = false;
  }
  return cell;
}

bool TerminalModel::Shows(const pc::terminal::Frame& frame, std::string* why) const {
  for (int r = 0; r < frame.rows; ++r) {
    for (int c = 0; c < frame.cols; ++c) {
      if (Visible(r, c) != frame.at(r, c)) {
        if (why != nullptr) *why = "cell " + std::to_string(r) + "," + std::to_string(c);
        return false;
      }
    }
  }
  // A hidden cursor's position is not compared, since nobody can see it.
  if (frame.cursor_visible &&
      (row_ != frame.cursor.row || col_ != frame.cursor.col || !cursor_visible_)) {
    if (why != nullptr) *why = "cursor";
    return false;
  }
  if (!frame.cursor_visible && cursor_visible_) {
    if (why != nullptr) *why = "cursor shown";
    return false;
  }
  return true;
}

}  // namespace test
