#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "artshow/artshow.h"
#include "pc/machine.h"
#include "pc/start/program.h"
#include "pc/zip_drive.h"

namespace {

// "artshow FOLDER" starts in that folder; "artshow PACK.ZIP" shows the pack from inside its
// archive. Either is checked before the terminal is taken, so a bad one costs the user nothing.
bool TakePlace(const char* operand, std::function<void(pc::Machine&)>& setup, std::string& error) {
  const std::string name = operand;
  struct stat st;
  if (stat(operand, &st) != 0) {
    error = name + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    if (chdir(operand) == 0) return true;
    error = name + ": cannot enter the folder: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = name + ": neither a folder nor a ZIP archive";
    return false;
  }
  std::string why;
  // Shared only because a std::function must be copyable; the machine takes it over.
  auto drive = std::make_shared<std::unique_ptr<pc::ZipDrive>>(pc::ZipDrive::Open(name, why));
  if (!*drive) {
    error = name + ": not a readable ZIP archive (" + why + ")";
    return false;
  }
  setup = [drive](pc::Machine& machine) { machine.dos().MountArchive(std::move(*drive)); };
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const pc::start::ProgramInfo info{
      "artshow", SD_PROGRAM_VERSION,
      "Static Delirium's art-pack viewer. Start it in the folder of an unpacked art pack, or give "
      "it the folder or the pack's ZIP archive: it "
      "lists the ANSI screens, logos, pictures, RIP scripts, literature and info files found "
      "there, plays ANSI art at ten speeds in 80x25 or 80x50 and shows texts in a scrolling "
      "reader that can print. It needs a terminal of at least 80 columns by 50 rows, or --window "
      "for a window of its own. Keys: cursor "
      "keys, Enter, F1 help, F2 speed, F3 resolution, digits "
      "to choose a file, ESC back; Ctrl-C quits at once."};
  const pc::start::ProgramOperand place{"[PACK.ZIP | FOLDER]", TakePlace};
  return pc::start::RunProgramMain(
      argc, argv, info, [] { artshow::ArtShowMain(); }, place);
}
