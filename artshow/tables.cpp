#include <cstddef>

#include "artshow/artshow.h"

namespace artshow {

// The program's state lives beside its tables; StartUp gives it its start values.
ViewerOptions Options;
ViewerSettings Settings;
ArtCatalogue Catalogue;
ViewerTables Tables;
ViewerState State;

// Declared without a bound, so sizeof cannot give the length and each array needs its size beside
// it.
extern const unsigned char k_mainscreen[];
extern const std::size_t k_mainscreen_size;
extern const unsigned char k_helpscreen[];
extern const std::size_t k_helpscreen_size;

// clang-format off
const ArtCategoryInfo kArtCategories[kExitItem + 1] = {
  // menu text  column  list title     patterns                    last slot
  {"",          0,      "",            {nullptr, nullptr},         0},
  {"ANSi",      5,      "ANSis",       {".\\*.SDA", ".\\*.ANS"},   150},
  {"LOGO",      17,     "Logos",       {".\\*.SDF", ".\\*.LGO"},   100},
  {"VGA",       29,     "VGAs",        {".\\*.GIF", nullptr},      100},
  {"RIP",       40,     "RIPs",        {".\\*.RIP", nullptr},      100},
  {"LIT",       51,     "Literatures", {".\\*.SDL", ".\\*.LIT"},   100},
  {"INFO",      62,     "Info Files",  {".\\*.NFO", nullptr},      50},
  {"EXiT",      73,     "",            {nullptr, nullptr},         0},
};

// Texts about the pack (its description, read-me files, news, documents) are info files; texts
// that are pieces in themselves (ASCII art, stories, lyrics) are literature, which has room for
// twice as many.
const char* const kAllFilesPatterns[kCategoryCount + 1][kMoreFilePatterns] = {
  {},
  {".\\*.ICE", ".\\*.PCB", ".\\*.AVT", ".\\*.BIN", ".\\*.XB", ".\\*.ADF", ".\\*.IDF", ".\\*.TND"},
  {},
  {},
  {},
  {".\\*.ASC", ".\\*.TXT"},
  {".\\*.DIZ", ".\\*.1ST", ".\\*.ME", ".\\*.NOW", ".\\*.DOC"},
};

const char* const kCellArtExtensions[] = {"BIN", "XB", "ADF", "IDF", "TND", nullptr};

//                                    Speed:  1      2      3      4      5      6     7     8     9     10
const std::int32_t kPlaybackDelay[11] = {0, 20000, 17500, 15000, 12500, 10000, 8000, 6000, 4000, 2000, 0};
// clang-format on

std::string_view StoredMenuScreen() {
  // The view copies nothing and takes its length from the size, so a zero byte would not end it.
  return {reinterpret_cast<const char*>(k_mainscreen), k_mainscreen_size};
}

std::string_view StoredHelpScreen() {
  return {reinterpret_cast<const char*>(k_helpscreen), k_helpscreen_size};
}

}  // namespace artshow
