#include <cstdio>

#include "pc/terminal/run.h"
#include "reqgen/reqgen.h"
#ifdef __EMSCRIPTEN__
#include "pc/web/run.h"
#endif

int main(int argc, char** argv) {
  const pc::terminal::ProgramInfo info{
      "reqgen", SD_PROGRAM_VERSION,
      "Static Delirium's request-form generator. A BBS operator asks the group for an ANSI or a "
      "VGA/RIP screen: type your two initials, answer the 24 questions of the form and up to ten "
      "lines of notes, each ended with Enter. The request is written as XY-ANSI.REQ or "
      "XY-VGA.REQ (XY your initials) in the current folder, ready to upload to the group's "
      "headquarters board. Keys: Up, Down and Enter in the menu, Esc to leave; in a field the "
      "cursor keys, Home, End, Ins, Del and Backspace; Ctrl-C quits at once."};
#ifdef __EMSCRIPTEN__
  return pc::web::RunInBrowser(argc, argv, info, reqgen::ReqGenMain);
#else
  const int code = pc::terminal::RunOnTerminal(argc, argv, info, reqgen::ReqGenMain);
  // Only now is the terminal the user's again, the last screen on it.
  std::fputs(reqgen::WrittenRequestsReport().c_str(), stderr);
  return code;
#endif
}
