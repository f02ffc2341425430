// Shared steps of the reqgen tests.
#pragma once

#include <string>

#include "pc/machine.h"
#include "reqgen/reqgen.h"
#include "support/harness.h"

// The tests speak the program's own names.
using namespace reqgen;  // NOLINT(google-build-using-namespace)

namespace reqgen_test {

// Past the fade and the title (about 7 s), then a key ends the pulsing logo screen.
inline void ToMenu(test::HeadlessMachine& hm) {
  hm.backend.Pause(10000);
  hm.backend.Type(" ");
}

inline std::string Fixture(const std::string& name) {
  return test::ReadFile(std::string(SD_FIXTURE_DIR) + "/reqgen/" + name);
}

// The cells of a row's span as text.
inline std::string Cells(const pc::Video& v, int row, int col, int len) {
  std::string out;
  for (int c = col; c < col + len; ++c)
    out.push_back(static_cast<char>(v.Cell(0, row - 1, c - 1)[0]));
  return out;
}

}  // namespace reqgen_test
