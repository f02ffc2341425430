// Build-time tool: turns the screen sources (*.scr) into cell images, written as a C++ file of
// byte arrays. A source is a text grid and an attribute grid of the same size:
//
//   # comment
//   screen IntroScreen 80 23      name, columns, rows
//   key w 7F                      an attribute letter of this file (two hex digits)
//   text
//   |...|                         one line a row: exactly `columns` glyphs between the bars
//   attr
//   |...|                         one code a cell: ' ' is 07h, 0-9 and A-F a colour on black,
//                                 any other character the attribute its `key` line gives
//
// Glyphs are written as Unicode and must exist in code page 437. In text rows {BOARD} and {PHONE}
// stand for the headquarters' name and number of reqgen/settings.h; the row keeps its width by
// giving up or gaining blanks where the token's sentence ends (the first two blanks after it).
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "reqgen/settings.h"

namespace {

struct Source {
  std::string name;
  int cols = 0, rows = 0;
  std::vector<std::uint8_t> bytes;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& what) {
  throw std::runtime_error(file + ":" + std::to_string(line) + ": " + what);
}

std::u32string DecodeUtf8(const std::string& s, const std::string& file, int line) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) Fail(file, line, "bad UTF-8");
    char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c >> 6) != 2) Fail(file, line, "bad UTF-8");
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

std::u32string Widen(std::string_view ascii) { return std::u32string(ascii.begin(), ascii.end()); }

// The bars' contents, with placeholders filled in.
std::u32string RowCells(const std::string& raw, int cols, bool substitute, const std::string& file,
                        int line) {
  std::u32string row = DecodeUtf8(raw, file, line);
  if (row.size() < 2 || row.front() != U'|' || row.back() != U'|')
    Fail(file, line, "a row must stand between two bars");
  row = row.substr(1, row.size() - 2);
  if (substitute) {
    const std::pair<std::u32string, std::string_view> fills[] = {
        {U"{BOARD}", reqgen::kHeadquartersBoard}, {U"{PHONE}", reqgen::kHeadquartersPhone}};
    for (const auto& [token, value] : fills) {
      for (std::size_t at; (at = row.find(token)) != std::u32string::npos;) {
        // The difference is made up at the first two blanks after the token, where its
        // sentence ends.
        const std::u32string with = Widen(value);
        const std::size_t gap = row.find(U"  ", at + token.size());
        if (gap == std::u32string::npos) Fail(file, line, "no blanks after a placeholder");
        if (with.size() > token.size()) {
          const std::size_t need = with.size() - token.size();
          std::size_t blanks = 0;
          while (gap + blanks < row.size() && row[gap + blanks] == U' ') ++blanks;
          if (blanks < need + 1) Fail(file, line, "no room for the value of a placeholder");
          row.erase(gap, need);
        } else {
          row.insert(gap, token.size() - with.size(), U' ');
        }
        const std::size_t end = at + token.size();
        row.replace(at, end - at, with);
      }
    }
  }
  if (static_cast<int>(row.size()) != cols)
    Fail(file, line,
         "row is " + std::to_string(row.size()) + " cells, not " + std::to_string(cols));
  return row;
}

Source Parse(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file);
  Source s;
  std::map<char32_t, std::uint8_t> keys;
  std::vector<std::u32string> text, attr;
  std::vector<std::u32string>* grid = nullptr;
  std::string raw;
  for (int line = 1; std::getline(in, raw); ++line) {
    if (grid != nullptr && !raw.empty() && raw[0] == '|') {
      grid->push_back(RowCells(raw, s.cols, grid == &text, file, line));
      continue;
    }
    if (raw.empty() || raw[0] == '#') continue;
    std::istringstream words(raw);
    std::string word;
    words >> word;
    if (word == "screen") {
      words >> s.name >> s.cols >> s.rows;
      if (s.name.empty() || s.cols <= 0 || s.rows <= 0) Fail(file, line, "bad screen line");
    } else if (word == "key") {
      std::string letter, hex;
      words >> letter >> hex;
      const std::u32string l = DecodeUtf8(letter, file, line);
      if (l.size() != 1 || hex.size() != 2) Fail(file, line, "bad key line");
      keys[l[0]] = static_cast<std::uint8_t>(std::stoi(hex, nullptr, 16));
    } else if (word == "text") {
      grid = &text;
    } else if (word == "attr") {
      grid = &attr;
    } else {
      Fail(file, line, "unknown line");
    }
  }
  if (static_cast<int>(text.size()) != s.rows || static_cast<int>(attr.size()) != s.rows)
    throw std::runtime_error(file + ": text and attr need " + std::to_string(s.rows) + " rows");
  for (int r = 0; r < s.rows; ++r) {
    for (int c = 0; c < s.cols; ++c) {
      const int glyph = pc::UnicodeToCp437(text[r][c]);
      if (glyph < 0)
        throw std::runtime_error(file + ": row " + std::to_string(r + 1) +
                                 ": a glyph code page 437 lacks");
      const char32_t code = attr[r][c];
      std::uint8_t a = 0x07;
      if (code == U' ') {
        a = 0x07;
      } else if (code >= U'0' && code <= U'9') {
        a = static_cast<std::uint8_t>(code - U'0');
      } else if (code >= U'A' && code <= U'F') {
        a = static_cast<std::uint8_t>(code - U'A' + 10);
      } else if (auto k = keys.find(code); k != keys.end()) {
        a = k->second;
      } else {
        throw std::runtime_error(file + ": row " + std::to_string(r + 1) +
                                 ": an attribute code without a key line");
      }
      if (a & 0x80) throw std::runtime_error(file + ": blink bit set");
      s.bytes.push_back(static_cast<std::uint8_t>(glyph));
      s.bytes.push_back(a);
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: mkscreens OUT.cpp SOURCE.scr...\n";
    return 2;
  }
  try {
    std::ostringstream out;
    out << "// Made by mkscreens from reqgen/screens/*.scr at build time.\n"
        << "#include \"reqgen/screens.h\"\n\nnamespace reqgen {\n\n";
    for (int i = 2; i < argc; ++i) {
      const Source s = Parse(argv[i]);
      out << "const std::array<std::uint8_t, " << s.bytes.size() << "> " << s.name << " = {";
      for (std::size_t k = 0; k < s.bytes.size(); ++k)
        out << (k % 16 == 0 ? "\n    " : " ") << static_cast<int>(s.bytes[k]) << ",";
      out << "\n};\n\n";
    }
    out << "}  // namespace reqgen\n";
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "mkscreens: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
