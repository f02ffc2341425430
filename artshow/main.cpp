#include "artshow/artshow.h"
#include "pc/terminal/run.h"

int main(int argc, char** argv) {
  const pc::terminal::ProgramInfo info{
      "artshow", SD_PROGRAM_VERSION,
      "Static Delirium's art-pack viewer. Start it in the folder of an unpacked art pack: it "
      "lists the ANSI screens, logos, pictures, RIP scripts, literature and info files found "
      "there, plays ANSI art at ten speeds in 80x25 or 80x50 and shows texts in a scrolling "
      "reader that can print. It needs a terminal of at least 80 columns by 50 rows. Keys: cursor "
      "keys, Enter, F1 help, F2 speed, F3 resolution, digits "
      "to choose a file, ESC back; Ctrl-C quits at once."};
  return pc::terminal::RunOnTerminal(argc, argv, info, [] { artshow::ArtShowMain(); });
}
