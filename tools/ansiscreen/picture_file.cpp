#include "tools/ansiscreen/picture_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string_view>

#include "pc/picture/gif.h"
#include "pc/picture/show.h"
#include "pc/rip/scene.h"
#include "pc/rip/show.h"

namespace ansiscreen {
namespace {

// As the viewer takes them: no GIF it shows needs more, and scenes and icons far less.
constexpr std::size_t kMaxGifBytes = 16u << 20;
constexpr std::size_t kMaxSceneBytes = 4u << 20;
constexpr std::size_t kMaxIconBytes = 64u << 10;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The whole file, or false with a reason; larger than `limit` is refused.
bool ReadWhole(const std::string& path, std::size_t limit, std::string& bytes, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char block[16384];
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    if (bytes.size() + static_cast<std::size_t>(in.gcount()) > limit) {
      error = "larger than a picture the viewer shows";
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    error = "read error";
    return false;
  }
  return true;
}

}  // namespace

bool IsPictureFile(const std::string& path) {
  const std::string name = Upper(path.substr(path.rfind('/') + 1));
  return name.ends_with(".GIF") || name.ends_with(".RIP");
}

bool ShowPictureFile(const std::string& path, pc::Video& video, std::string& error) {
  const bool gif = Upper(path).ends_with(".GIF");
  std::string bytes;
  if (!ReadWhole(path, gif ? kMaxGifBytes : kMaxSceneBytes, bytes, error)) return false;
  if (gif) {
    pc::picture::IndexedPicture picture;
    if (!pc::picture::DecodeGif(bytes, picture, error)) return false;
    pc::picture::ShowPicture(picture, video);
    return true;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  // An icon is a file beside the scene, under its DOS name or that name in lower case; a name
  // with a path, a drive or a device's colon is none.
  const pc::rip::FileLoader load = [&folder](std::string_view name, std::string& icon) {
    if (name.empty() || name.size() > 12 || name.find_first_of("\\/:") != std::string_view::npos)
      return false;
    std::string why;
    for (const std::string& host : {std::string(name), Upper(name), Lower(name)})
      if (ReadWhole(folder + host, kMaxIconBytes, icon, why)) return true;
    return false;
  };
  pc::rip::Page page;
  pc::rip::DrawScene(bytes, page, load);
  pc::rip::ShowPage(page, video);
  return true;
}

}  // namespace ansiscreen
