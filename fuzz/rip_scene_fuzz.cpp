// RIPscrip scenes of any bytes: no crash, no sanitizer report, bounded time (the drawing budget
// is small here, so that each input stays fast).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/rip/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  pc::rip::Page page;
  const pc::rip::FileLoader load = [&](std::string_view, std::string& out) {
    out.assign(bytes.substr(0, 64));  // the input's head stands in for any icon it names
    return true;
  };
  pc::rip::DrawScene(bytes, page, load, 1'000'000);
  return 0;
}
