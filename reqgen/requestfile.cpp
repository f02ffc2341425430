// The request file and the upload notice.
//
// The file is written under a temporary name beside the real one and moved into place only once
// it is complete and closed, so a failed write never destroys an earlier request of that name.
#include <string>

#include "pc/machine.h"
#include "reqgen/reqgen.h"
#include "reqgen/screens.h"

namespace reqgen {

namespace {

// The file being written, for the clean-up on a failure.
struct OpenRequest {
  int handle = -1;
  std::string temp_name;
  const char* place = "";
};
OpenRequest Current;

[[noreturn]] void RuntimeError(int code, const char* place) {
  pc::Machine& m = pc::TheMachine();
  m.console().WriteLn("Runtime error " + std::to_string(code) + " at " + place + ".");
  m.Exit(code);
}

[[noreturn]] void FailWriting() {
  pc::Dos& dos = pc::TheMachine().dos();
  if (Current.handle >= 0) dos.Close(Current.handle);
  dos.Delete(Current.temp_name);
  RuntimeError(pc::dos::kDiskWriteError, Current.place);
}

void WriteLine(int handle, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  if (pc::TheMachine().dos().Write(handle, line.data(), line.size()) != pc::dos::kOk) FailWriting();
}

void WriteRequest(std::string_view suffix, std::string_view title, const char* place) {
  pc::Dos& dos = pc::TheMachine().dos();
  const std::string name = RequestAnswers.Initials + std::string(suffix);
  // AB-ANSI.REQ is written as AB-ANSI.$$$ first.
  const std::string temp = name.substr(0, name.find('.')) + ".$$$";
  Current = OpenRequest{-1, temp, place};
  // A read-only request file (or a folder of that name) is not replaced.
  std::uint8_t attr = 0;
  if (dos.GetAttributes(name, attr) == pc::dos::kOk &&
      (attr & (pc::dos::kAttrReadOnly | pc::dos::kAttrDirectory)) != 0)
    RuntimeError(pc::dos::kAccessDenied, place);
  int handle = -1;
  if (const int rc = dos.Create(temp, handle); rc != pc::dos::kOk) RuntimeError(rc, place);
  Current.handle = handle;
  WriteLine(handle, "");
  WriteLine(handle, std::string(17, ' ') + std::string(title));
  for (int i = 0; i < 3; ++i) WriteLine(handle, "");
  WriteRequestBody(handle);
  Current.handle = -1;
  if (dos.Close(handle) != pc::dos::kOk) FailWriting();
  if (const int rc = dos.Replace(temp, name); rc != pc::dos::kOk) {
    dos.Delete(temp);
    RuntimeError(rc, place);
  }
}

std::string Labelled(std::string_view label, const std::string& answer) {
  std::string line(label);
  line.resize(20, ' ');
  return line + ": " + answer;
}

std::string Numbered(int n, const std::string& answer) { return std::to_string(n) + "] " + answer; }

}  // namespace

void WriteAnsiRequest() {
  WriteRequest("-ANSI.REQ", "\xF9-\xC4\xC4> ANSI Request Form <\xC4--\xF9", "WriteAnsiRequest");
}

void WriteVgaRequest() {
  WriteRequest("-VGA.REQ", "\xF9-\xC4\xC4> VGA/RIP Artist Application Form <\xC4--\xF9",
               "WriteVgaRequest");
}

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
  for (const std::string& note : a.Notes) line(" " + note);
}

void ShowUploadNotice() {
  pc::Console& con = Con();
  HideCursor();
  ShowScreen(UploadScreen.data(), UploadScreen.size());
  con.ReadKey();
  FlushKeyboard();
}

}  // namespace reqgen
