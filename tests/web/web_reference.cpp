// The yardstick of the browser tests: runs a program on the headless machine with the keys the
// test gives the page, then writes what the VGA shows at the end as RGBA bytes (the canvas's
// order), blinking held on as the page's steady mode draws it.
//
//   web_reference artshow|reqgen PLACE OUT.rgba [KEY...]
//
// PLACE is the folder to run in, or for artshow a pack's ZIP archive; PC_LPT1 names a file
// for the printer, SD_PICTURES=1 runs artshow with --pictures. A KEY is a key's name
// (Enter, Esc, Up, F1, ...), "text:" and the characters to type, or "wait:" and milliseconds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "artshow/artshow.h"
#include "pc/raster/raster.h"
#include "pc/zip_drive.h"
#include "reqgen/reqgen.h"
#include "support/harness.h"

namespace {

const std::map<std::string, pc::Key> kKeys = {
    {"Enter", pc::CharKey(13)},
    {"Esc", pc::CharKey(27)},
    {"Backspace", pc::CharKey(8)},
    {"Tab", pc::CharKey(9)},
    {"Space", pc::CharKey(' ')},
    {"Up", pc::ExtendedKey(pc::kScanUp)},
    {"Down", pc::ExtendedKey(pc::kScanDown)},
    {"Left", pc::ExtendedKey(pc::kScanLeft)},
    {"Right", pc::ExtendedKey(pc::kScanRight)},
    {"Home", pc::ExtendedKey(pc::kScanHome)},
    {"End", pc::ExtendedKey(pc::kScanEnd)},
    {"PgUp", pc::ExtendedKey(pc::kScanPgUp)},
    {"PgDn", pc::ExtendedKey(pc::kScanPgDn)},
    {"Ins", pc::ExtendedKey(pc::kScanIns)},
    {"Del", pc::ExtendedKey(pc::kScanDel)},
    {"F1", pc::ExtendedKey(pc::kScanF1)},
    {"F2", pc::ExtendedKey(pc::kScanF2)},
    {"F3", pc::ExtendedKey(pc::kScanF3)},
    {"F4", pc::ExtendedKey(pc::kScanF4)},
    {"F5", pc::ExtendedKey(pc::kScanF5)},
    {"F10", pc::ExtendedKey(pc::kScanF10)},
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "web_reference: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: web_reference artshow|reqgen PLACE OUT.rgba [KEY...]");
  const std::string program = argv[1], place = argv[2], out = argv[3];
  struct stat st;
  if (stat(place.c_str(), &st) != 0) return Fail(place + ": " + std::strerror(errno));
  const bool folder = S_ISDIR(st.st_mode);
  if (folder && chdir(place.c_str()) != 0) return Fail(place + ": cannot enter");

  test::HeadlessMachine hm;
  // The page's printer writes to a file; so does this one when told where.
  if (const char* lpt1 = std::getenv("PC_LPT1")) hm.machine.dos().printer().SendToFile(lpt1);
  if (!folder) {
    std::string why;
    std::unique_ptr<pc::ZipDrive> drive = pc::ZipDrive::Open(place, why);
    if (!drive) return Fail(place + ": " + why);
    hm.machine.dos().MountArchive(std::move(drive));
  }
  for (int i = 4; i < argc; ++i) {
    const std::string key = argv[i];
    if (key.rfind("text:", 0) == 0) {
      hm.backend.Type(key.substr(5));
    } else if (key.rfind("wait:", 0) == 0) {
      hm.backend.Pause(std::stoull(key.substr(5)));
    } else if (const auto k = kKeys.find(key); k != kKeys.end()) {
      hm.backend.Press(k->second);
    } else {
      return Fail("unknown key " + key);
    }
  }
  if (program == "artshow") {
    if (const char* pictures = std::getenv("SD_PICTURES"))
      artshow::Options.Pictures = *pictures == '1';
    test::RunProgram([] { artshow::ArtShowMain(); });
  } else if (program == "reqgen") {
    test::RunProgram(reqgen::ReqGenMain);
  } else {
    return Fail("unknown program " + program);
  }

  // As the window and the page draw it: 8-dot cells when the file asks for them.
  pc::raster::Options options;
  if (hm.machine.display_hints().cell_dots == 8) options.cell_dots = 8;
  std::vector<std::uint32_t> argb;
  pc::raster::RenderFrame(hm.machine.video(), pc::raster::Phase{}, options, argb);
  std::string rgba(argb.size() * 4, '\0');
  for (std::size_t i = 0; i < argb.size(); ++i) {
    rgba[i * 4 + 0] = static_cast<char>(argb[i] >> 16);
    rgba[i * 4 + 1] = static_cast<char>(argb[i] >> 8);
    rgba[i * 4 + 2] = static_cast<char>(argb[i]);
    rgba[i * 4 + 3] = static_cast<char>(0xFF);
  }
  std::ofstream(out, std::ios::binary) << rgba;
  const pc::raster::FrameSize size = pc::raster::SizeOf(hm.machine.video(), options);
  std::printf("%d %d\n", size.width, size.height);
  return 0;
}
