#include <string>
#include <string_view>

#include "artshow/artshow.h"
#include "pc/machine.h"
#include "pc/picture/gif.h"
#include "pc/picture/show.h"
#include "pc/rip/scene.h"
#include "pc/rip/show.h"

namespace artshow {
namespace {

// No GIF the VGA modes show needs more (the largest picture taken, coded at its worst); scenes
// and icons are far smaller still.
constexpr std::size_t kMaxGifBytes = 16u << 20;
constexpr std::size_t kMaxSceneBytes = 4u << 20;
constexpr std::size_t kMaxIconBytes = 64u << 10;

// A file of the pack through DOS, whole: false when it cannot be opened or read, or is larger
// than `limit`.
bool LoadPackFile(const std::string& name, std::size_t limit, std::string& bytes) {
  pc::Dos& dos = pc::TheMachine().dos();
  int file = -1;
  if (dos.Open(name, pc::OpenMode::kRead, file) != pc::dos::kOk) return false;
  bytes.clear();
  bool ok = true;
  char block[16384];
  for (;;) {
    std::size_t got = 0;
    if (dos.Read(file, block, sizeof block, got) != pc::dos::kOk) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (bytes.size() + got > limit) {
      ok = false;
      break;
    }
    bytes.append(block, got);
  }
  dos.Close(file);
  return ok;
}

// An icon a scene names is a file beside it: a plain name, never a path, drive or device.
bool LoadIcon(std::string_view name, std::string& bytes) {
  if (name.empty() || name.size() > 12 || name.find_first_of("\\/:") != std::string_view::npos)
    return false;
  return LoadPackFile(std::string(name), kMaxIconBytes, bytes);
}

// The picture stays until a key, then text mode comes back as it was left.
void HoldPicture() {
  pc::Machine& m = pc::TheMachine();
  // The monitor showed 320x200 and 640x350 on a 4:3 screen; --aspect still decides in a window.
  pc::DisplayHints hints;
  hints.aspect = pc::DisplayHints::Aspect::kFourThree;
  m.SetDisplayHints(hints);
  m.Sound(3000, 1);
  WaitKey();
  m.video().LeaveGraphics();
  m.SetDisplayHints({});
}

}  // namespace

void ShowGifFile(const std::string& file_name) {
  std::string bytes;
  pc::picture::IndexedPicture picture;
  std::string error;
  if (!LoadPackFile(file_name, kMaxGifBytes, bytes) ||
      !pc::picture::DecodeGif(bytes, picture, error)) {
    Beep();
    return;
  }
  bytes = std::string();
  pc::picture::ShowPicture(picture, pc::TheMachine().video());
  HoldPicture();
}

void ShowRipFile(const std::string& file_name) {
  std::string bytes;
  if (!LoadPackFile(file_name, kMaxSceneBytes, bytes)) {
    Beep();
    return;
  }
  pc::rip::Page page;
  pc::rip::DrawScene(bytes, page, LoadIcon);
  pc::rip::ShowPage(page, pc::TheMachine().video());
  HoldPicture();
}

}  // namespace artshow
