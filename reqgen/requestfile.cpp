// The request file and the upload notice.
//
// The file reaches the disk whole or not at all (the DOS layer's replacing create), so a failed
// write never destroys an earlier request of that name.
#include <algorithm>
#include <string>

#include "pc/machine.h"
#include "reqgen/reqgen.h"
#include "reqgen/screens.h"

namespace reqgen {

namespace {

// The file being written, for the clean-up on a failure.
struct OpenRequest {
  int handle = -1;
  // Only the pointer is kept, so it must outlive the write; the callers pass string literals.
  const char* place = "";
};
OpenRequest Current;

[[noreturn]] void RuntimeError(int code, const char* place) {
  pc::Machine& m = pc::TheMachine();
  m.console().WriteLn("Runtime error " + std::to_string(code) + " at " + place + ".");
  m.Exit(code);
}

// A write the disk did not take, or a close that could not put the file in place: the close's
// own code (5 for a folder or an earlier file the user may not replace), 101 for a disk's.
[[noreturn]] void FailWriting(int code) {
  // Closing after the failed write drops what was written.
  if (Current.handle >= 0) pc::TheMachine().dos().Close(Current.handle);
  RuntimeError(code, Current.place);
}

void WriteLine(int handle, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  if (const int rc = pc::TheMachine().dos().Write(handle, line.data(), line.size());
      rc != pc::dos::kOk)
    FailWriting(rc);
}

void WriteRequest(std::string_view suffix, std::string_view title, const char* place) {
  pc::Dos& dos = pc::TheMachine().dos();
  const std::string name = RequestAnswers.Initials + std::string(suffix);
  Current = OpenRequest{-1, place};
  // A read-only file (or a folder) of that name is refused with 5 and left alone.
  int handle = -1;
  if (const int rc = dos.CreateReplacing(name, handle); rc != pc::dos::kOk) RuntimeError(rc, place);
  Current.handle = handle;
  WriteLine(handle, "");
  WriteLine(handle, std::string(17, ' ') + std::string(title));
  for (int i = 0; i < 3; ++i) WriteLine(handle, "");
  WriteRequestBody(handle);
  Current.handle = -1;
  if (const int rc = dos.Close(handle); rc != pc::dos::kOk) FailWriting(rc);
  if (std::find(WrittenRequests.begin(), WrittenRequests.end(), name) == WrittenRequests.end())
    WrittenRequests.push_back(name);
}

std::string Labelled(std::string_view label, const std::string& answer) {
  std::string line(label);
  // Pads or cuts the label to 20 characters, so answers line up in column 23. An empty label gives
  // a continuation line, as for the second phone number.
  line.resize(20, ' ');
  return line + ": " + answer;
}

std::string Numbered(int n, const std::string& answer) { return std::to_string(n) + "] " + answer; }

}  // namespace

void WriteAnsiRequest() {
  // The escapes are code page 437 bytes. A hex escape takes in every hex digit after it, so none
  // may directly follow one in this text.
  WriteRequest("-ANSI.REQ", "\xF9-\xC4\xC4> ANSI Request Form <\xC4--\xF9", "WriteAnsiRequest");
}

void WriteVgaRequest() {
  WriteRequest("-VGA.REQ", "\xF9-\xC4\xC4> VGA/RIP Artist Application Form <\xC4--\xF9",
               "WriteVgaRequest");
}

// Always writes 51 lines, because an unanswered question still gets its label and an empty note
// its own line.
void WriteRequestBody(int handle) {
  const RequestAnswersRecord& a = RequestAnswers;
  auto line = [handle](std::string_view text) { WriteLine(handle, text); };
  line("Direct Application To : " + a.PreferredArtist);
  line("");
  line("Personal Info ");
  line("--------------");
  line(Labelled("Handle", a.Handle));
  line(Labelled("Real Name", a.RealName));
  line(Labelled("Voice Number", a.VoicePhone));
  line("");
  line("BBS Info ");
  line("--------------");
  line(Labelled("BBS Name", a.BbsName));
  line(Labelled("Number of Nodes", a.Nodes));
  line(Labelled("Phone Number(s)", a.Phones[0]));
  line(Labelled("", a.Phones[1]));
  line(Labelled("Modem Types", a.Modems));
  line(Labelled("Megabytes Online", a.Megabytes));
  line(Labelled("BBS Program", a.BbsProgram));
  line("");
  line(Labelled("Number of Months Up", a.MonthsUp));
  line(Labelled("Number of Callers", a.Users));
  line("");
  line("SysOps and CosysOps:");
  for (int i = 0; i < 3; ++i) line(Numbered(i + 1, a.SysOps[i]));
  line("");
  line("Group Affiliations");
  for (int i = 0; i < 5; ++i) line(Numbered(i + 1, a.Groups[i]));
  line("");
  line("Networks");
  for (int i = 0; i < 3; ++i) line(Numbered(i + 1, a.Networks[i]));
  line("");
  line("");
  line("Additional Notes");
  line(std::string(75, '-'));
  // A blank and up to 74 characters of note match the 75 dashes above.
  for (const std::string& note : a.Notes) line(" " + note);
}

std::string WrittenRequestsReport() {
  std::string report;
  for (const std::string& name : WrittenRequests) report += "reqgen: wrote ./" + name + "\n";
  return report;
}

void ShowUploadNotice() {
  pc::Console& con = Con();
  HideCursor();
  ShowScreen(UploadScreen.data(), UploadScreen.size());
  con.ReadKey();
  FlushKeyboard();
}

}  // namespace reqgen
