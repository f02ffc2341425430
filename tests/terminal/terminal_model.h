// A model of the host terminal that understands exactly the sequences the renderer emits, and
// fails the test on anything else. Colours are stored as sent; kDefault is the terminal's own.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/terminal/renderer.h"

namespace test {

class TerminalModel {
 public:
  static constexpr std::uint32_t kDefault = 0xFF000000;

  TerminalModel(int cols, int rows);
  // Applies `bytes`; returns false (with a test failure) on a sequence the model does not know.
  bool Apply(const std::string& bytes);

  const pc::terminal::Cell& at(int row, int col) const { return cells_[row * cols_ + col]; }
  // What a person sees: a blank shows its background only.
  pc::terminal::Cell Visible(int row, int col) const;
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool autowrap() const { return autowrap_; }
  int bells() const { return bells_; }
  // Cells that the last Apply wrote or erased.
  const std::set<std::pair<int, int>>& touched() const { return touched_; }

  // Whether the model shows `frame` in its top-left corner, blanks compared by background.
  bool Shows(const pc::terminal::Frame& frame, std::string* why = nullptr) const;

 private:
  void Put(char32_t glyph);
  void Erase(int row, int col);
  void ScrollUp(int lines);
  bool Csi(const std::string& params, char final_byte);
  bool Sgr(const std::vector<int>& p);

  int cols_, rows_;
  std::vector<pc::terminal::Cell> cells_;
  int row_ = 0, col_ = 0;
  int top_ = 0, bottom_;
  std::uint32_t fg_ = kDefault, bg_ = kDefault;
  bool blink_ = false;
  bool cursor_visible_ = true;
  bool autowrap_ = true;
  int bells_ = 0;
  std::set<std::pair<int, int>> touched_;
};

}  // namespace test
