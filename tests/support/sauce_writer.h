// SAUCE records for test files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test {

inline std::string Padded(std::string text, std::size_t size, char pad = ' ') {
  text.resize(size, pad);
  return text;
}

// A SAUCE record of a character file, 80 x 25 unless told, in the font "IBM VGA".
struct SauceFields {
  std::string title = "Dead World", author = "Shadow", group = "Galza", date = "20010831";
  std::uint8_t comments = 0, flags = 0x13;
  std::uint8_t lines = 25;
  std::uint16_t columns = 80;
  std::uint8_t data_type = 1, file_type = 1;  // character, ANSi
};

inline std::string Record(const SauceFields& f, std::string_view version = "00") {
  std::string r = "SAUCE" + std::string(version);
  r += Padded(f.title, 35) + Padded(f.author, 20) + Padded(f.group, 20) + Padded(f.date, 8);
  r += std::string("\x10\x00\x00\x00", 4);  // stated size 16
  r += static_cast<char>(f.data_type);
  r += static_cast<char>(f.file_type);
  // `columns` columns, `lines` lines
  r += static_cast<char>(f.columns & 0xFF);
  r += static_cast<char>(f.columns >> 8);
  r += static_cast<char>(f.lines) + std::string(5, '\0');
  r += static_cast<char>(f.comments);
  r += static_cast<char>(f.flags);
  r += Padded("IBM VGA", 22, '\0');
  return r;
}

}  // namespace test
