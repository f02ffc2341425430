// The ten stored screens, made at build time from reqgen/screens/*.scr: rows of cells (character,
// attribute) in the layout of colour text video memory. The sizes are part of the contract with
// the code that writes into them.
#pragma once

#include <array>
#include <cstdint>

namespace reqgen {

extern const std::array<std::uint8_t, 3680> IntroScreen;     // 23 rows
extern const std::array<std::uint8_t, 320> ExitScreen;       // 2 rows
extern const std::array<std::uint8_t, 1440> InitialsScreen;  // 18 rows of 40 cells
extern const std::array<std::uint8_t, 3840> AnsiFormScreen;  // 24 rows
extern const std::array<std::uint8_t, 3840> VgaFormScreen;   // 24 rows
extern const std::array<std::uint8_t, 3520> NotesScreen;     // 22 rows
extern const std::array<std::uint8_t, 1600> UploadScreen;    // 10 rows
extern const std::array<std::uint8_t, 3840> MainMenuScreen;  // 24 rows
extern const std::array<std::uint8_t, 3200> AboutScreen;     // 20 rows
extern const std::array<std::uint8_t, 3520> NewsScreen;      // 22 rows

}  // namespace reqgen
