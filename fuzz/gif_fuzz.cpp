// GIF pictures of any bytes: refused or decoded whole and shown in video memory, never a crash
// or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pc/picture/gif.h"
#include "pc/picture/show.h"
#include "pc/video.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pc::picture::IndexedPicture picture;
  std::string error;
  if (pc::picture::DecodeGif(std::string_view(reinterpret_cast<const char*>(data), size), picture,
                             error)) {
    if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
      std::abort();
    for (const std::uint8_t p : picture.pixels) {
      if (p >= picture.palette.size()) std::abort();
    }
    pc::Video video;
    pc::picture::ShowPicture(picture, video);
    if (!video.graphics()) std::abort();
  }
  return 0;
}
