// Code page 437, the PC's character set, and its way to Unicode. Only backends need it.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

// The glyph a VGA card shows for code `ch`, including 0-31 and 127.
char32_t Cp437ToUnicode(std::uint8_t ch);

// The code whose glyph is `cp`, or -1 when code page 437 has none.
int UnicodeToCp437(char32_t cp);

void AppendUtf8(std::string& out, char32_t cp);

// Every byte of `cp437` as its glyph in UTF-8.
std::string Cp437ToUtf8(std::string_view cp437);

}  // namespace pc
