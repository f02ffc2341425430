#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "artshow/artshow.h"
#include "pc/dos_names.h"
#include "pc/machine.h"
#include "pc/start/program.h"
#include "pc/zip_drive.h"

namespace {

constexpr const char* kViewerOptions =
    "\nOptions of the viewer:\n"
    "      --all-files\n"
    "                 list the scene's other files too: .DIZ, .1ST, .ME, .NOW and .DOC as\n"
    "                 info files, .ASC and .TXT as literature, .ICE, .PCB and .AVT as ANSi\n"
    "                 (played as ANSI), .BIN, .XB, .ADF, .IDF and .TND as ANSi (shown\n"
    "                 whole, scrolled with the cursor keys); read texts of any size; in a\n"
    "                 file list, S and a digit show\n"
    "                 that file's SAUCE record\n"
    "      --baud N   play art at a modem's pace, N bits a second from 300 to 115200\n"
    "                 (14400 is a good start), instead of the Speed's pause\n"
    "      --pictures show the VGA list's GIF pictures and the RIP list's RIPscrip\n"
    "                 scenes (with --window); a key goes back to the list. This\n"
    "                 product uses RIPscrip. RIPscrip, RIPaint, RIPdraw, and RIPterm\n"
    "                 are trademarks of TeleGrafix Communications, Inc.\n";

// Set when the operand is one file: it is shown and the program ends.
std::string one_file;

// A name DOS opens as the host file it is: no device, drive or folder in it.
bool DosCanOpen(const std::string& name) {
  if (name.find('\\') != std::string::npos || (name.size() >= 2 && name[1] == ':')) return false;
  return !pc::IsDeviceName(pc::UpperCase(name.substr(0, name.find('.'))));
}

// "artshow FILE.ANS" plays one piece, "artshow FILE.NFO" reads one text, from its own folder.
bool TakeOneFile(const std::string& path, std::string& error) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!DosCanOpen(name)) {
    error = path + ": DOS takes this name for a device or a path; rename the file to show it";
    return false;
  }
  if (chdir(folder.c_str()) != 0) {
    error = path + ": cannot enter its folder: " + std::strerror(errno);
    return false;
  }
  one_file = name;
  return true;
}

// "artshow FOLDER" starts in that folder; "artshow PACK.ZIP" shows the pack from inside its
// archive; one art file or text is shown alone. Each is checked before the terminal is taken,
// so a bad one costs the user nothing.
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
  if (artshow::OneFileDisplay(name.substr(name.rfind('/') + 1)) != 0)
    return TakeOneFile(name, error);
  std::string why;
  // Shared only because a std::function must be copyable; the machine takes it over.
  auto drive = std::make_shared<std::unique_ptr<pc::ZipDrive>>(pc::ZipDrive::Open(name, why));
  if (!*drive) {
    if (artshow::ExtensionOf(name) == "ZIP")
      error = name + ": not a readable ZIP archive (" + why + ")";
    else
      error = name + ": not a ZIP archive, and not art or a text the viewer shows (try --help)";
    return false;
  }
  setup = [drive](pc::Machine& machine) { machine.dos().MountArchive(std::move(*drive)); };
  return true;
}

// The viewer's own options, taken out of the arguments before the common ones are read: 0 to go
// on, else the exit code.
int TakeViewerOptions(std::vector<char*>& args, bool& help) {
  std::vector<char*> rest;
  bool options_end = false;
  bool version_first = false;
  bool window = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options_end || i == 0 || arg.empty() || arg[0] != '-') {
      rest.push_back(args[i]);
      continue;
    }
    if (arg == "--") options_end = true;
    // --help shows these too, unless --version came first and is what is shown.
    if (arg == "--version" && !help) version_first = true;
    if ((arg == "--help" || arg == "-h") && !version_first) help = true;
    if (arg == "--window") window = true;
    // A terminal told to draw images shows pixels too.
    if (arg == "--graphics=sixel" || arg == "--graphics=kitty") window = true;
    if (arg == "--pictures") {
      artshow::Options.Pictures = true;
    } else if (arg == "--all-files") {
      artshow::Options.AllFiles = true;
    } else if (arg == "--baud" || arg.starts_with("--baud=")) {
      const char* value = arg == "--baud" ? (i + 1 < args.size() ? args[++i] : "") : args[i] + 7;
      char* end = nullptr;
      errno = 0;
      const unsigned long baud = std::strtoul(value, &end, 10);
      if (*value < '0' || *value > '9' || *end != '\0' || errno != 0 || baud < artshow::kMinBaud ||
          baud > artshow::kMaxBaud) {
        std::fprintf(stderr,
                     "artshow: --baud needs bits a second from %u to %u, as in --baud 14400\n",
                     artshow::kMinBaud, artshow::kMaxBaud);
        return 2;
      }
      artshow::Options.Baud = static_cast<std::uint32_t>(baud);
    } else {
      rest.push_back(args[i]);
    }
  }
  args = rest;
  // A terminal shows characters only: pictures need pixels (the browser's page has them).
#ifdef __EMSCRIPTEN__
  window = true;
#endif
  if (artshow::Options.Pictures && !window && !help && !version_first) {
    std::fputs(
        "artshow: --pictures needs pixels: add --window to show them in a window (or, in a "
        "terminal that draws images, --graphics=sixel or --graphics=kitty)\n",
        stderr);
    return 2;
  }
  return 0;
}

void Program() {
  if (!one_file.empty()) artshow::ShowOneFile(one_file);
  artshow::ArtShowMain();
}

}  // namespace

int main(int argc, char** argv) {
  const pc::start::ProgramInfo info{
      "artshow", SD_PROGRAM_VERSION,
      "Static Delirium's art-pack viewer. Start it in the folder of an unpacked art pack, or give "
      "it the folder or the pack's ZIP archive: it "
      "lists the ANSI screens, logos, pictures, RIP scripts, literature and info files found "
      "there, plays ANSI art at ten speeds in 80x25 or 80x50 and shows texts in a scrolling "
      "reader that can print. Given one art file (.ANS, .SDA, .LGO, .SDF) it plays that and "
      "ends; given one text (.NFO, .DIZ, .TXT, .ASC, .LIT, .SDL) it shows it in the reader. It "
      "needs a terminal of at least 80 columns by 50 rows, or --window "
      "for a window of its own. Keys: cursor "
      "keys, Enter, F1 help, F2 speed, F3 resolution, digits "
      "to choose a file, ESC back; Ctrl-C quits at once."};
  const pc::start::ProgramOperand place{"[PACK.ZIP | FOLDER | FILE]", TakePlace};
  std::vector<char*> args(argv, argv + argc);
  bool help = false;
  if (const int code = TakeViewerOptions(args, help); code != 0) return code;
  args.push_back(nullptr);
  const int count = static_cast<int>(args.size()) - 1;
  const int code = pc::start::RunProgramMain(count, args.data(), info, Program, place);
  if (help && code == 0) std::fputs(kViewerOptions, stdout);
  return code;
}
