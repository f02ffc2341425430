// Shared by the viewer's tests: art files with the header line, and key names.
#pragma once

#include <string>
#include <string_view>

#include "artshow/artshow.h"
#include "support/harness.h"
#include "support/sauce_writer.h"

namespace viewer_test {

// A fixture folder as the current directory, and a machine to run the viewer on in it.
struct ViewerRig {
  test::TempDir dir;
  test::HeadlessMachine hm;
  pc::Screen& s = hm.screen;
};

using test::Padded;
using test::Record;
using Fields = test::SauceFields;

// A first line carrying the invisible header; the artist is padded to its 18 characters.
inline std::string Header(std::string artist, const std::string& description) {
  artist.resize(18, ' ');
  return std::string(artshow::kHeaderMark) + artist + description;
}

// The screen's characters and attributes, to compare two runs stop by stop.
inline std::string Snapshot(const pc::Screen& s) {
  std::string out;
  for (int row = 1; row <= s.rows(); ++row) {
    out += s.Row(row);
    for (int col = 1; col <= s.cols(); ++col) out += static_cast<char>(s.Attr(row, col));
  }
  return out;
}

inline void Enter(test::HeadlessMachine& hm) { hm.backend.Type("\r"); }
inline void Esc(test::HeadlessMachine& hm) { hm.backend.Type("\x1b"); }
inline void Key(test::HeadlessMachine& hm, std::uint8_t scan) { hm.backend.Press(scan); }
inline void Right(test::HeadlessMachine& hm, int times = 1) {
  for (int i = 0; i < times; ++i) hm.backend.Press(pc::kScanRight);
}

// The tones of the list's beep (1500 Hz).
inline int Beeps(const test::HeadlessMachine& hm, std::uint32_t hz = 1500) {
  int n = 0;
  for (const pc::Tone& t : hm.backend.tones()) n += t.hz == hz;
  return n;
}

// The menu bar to EXiT and Enter: the program ends through its closing show.
inline void ExitViewer(test::HeadlessMachine& hm) {
  Right(hm, 6);
  Enter(hm);
}

}  // namespace viewer_test
