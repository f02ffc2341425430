/*
 * Hands ReqGenMain to the shared program runner together with the program's name, version and
 * description, then reports the request files written.
 */
#include <cstdio>

#include "pc/start/program.h"
#include "reqgen/reqgen.h"

int main(int argc, char** argv) {
  const pc::start::ProgramInfo info{
      "reqgen", SD_PROGRAM_VERSION,
      "Static Delirium's request-form generator. A BBS operator asks the group for an ANSI or a "
      "VGA/RIP screen: type your two initials, answer the 24 questions of the form and the ten "
      "note lines (each may be empty), each ended with Enter. The request is written as "
      "XY-ANSI.REQ or "
      "XY-VGA.REQ (XY your initials) in the current folder, ready to upload to the group's "
      "headquarters board. Keys: Up, Down and Enter in the menu, Esc to leave; in a field the "
      "cursor keys, Home, End, Ins, Del and Backspace; Ctrl-C quits at once."};
  // The run's exit code is kept while the report is printed, so a failed run still returns its own
  // code after listing the files finished before it.
  const int code = pc::start::RunProgramMain(argc, argv, info, reqgen::ReqGenMain);
#ifndef __EMSCRIPTEN__
  // Only now is the terminal the user's again, the last screen on it.
  std::fputs(reqgen::WrittenRequestsReport().c_str(), stderr);
#endif
  return code;
}
