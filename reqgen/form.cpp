// One request: the initials on the 40-column screen, the 24 questions and the ten note lines.
#include "pc/machine.h"
#include "reqgen/reqgen.h"
#include "reqgen/screens.h"

namespace reqgen {

namespace {

// Carries one request from the initials to the written file; the ANSI and VGA kinds differ only in
// the form image and the writer passed in. The answers gather in RequestAnswers, where
// write_request finds them, so it must run after AskQuestions, which also asks the notes.
// ResetShimmer comes before the questions because their fields step the shimmer while they wait
// for a key.
void RunRequest(const std::array<std::uint8_t, 3840>& form, void (*write_request)()) {
  pc::Console& con = Con();
  con.ClrScr();
  AskInitials();
  con.ClrScr();
  ResetShimmer();
  ShowScreen(form.data(), form.size());
  AskQuestions();
  write_request();
  ShowUploadNotice();
}

}  // namespace

void RequestAnsi() { RunRequest(AnsiFormScreen, WriteAnsiRequest); }
void RequestVga() { RunRequest(VgaFormScreen, WriteVgaRequest); }

void AskInitials() {
  pc::Console& con = Con();
  con.TextMode(pc::kMode40x25);
  ShowScreen(InitialsScreen.data(), InitialsScreen.size());
  con.GotoXY(19, 15);
  ShowCursor();
  con.TextColor(15);
  con.TextBackground(0);
  con.Write("  ");
  con.GotoXY(19, 15);
  RequestAnswers.Initials = ReadInitials();
  con.TextBackground(0);
  con.TextMode(pc::kMode80x25);
}

void AskQuestions() {
  pc::Console& con = Con();
  for (const Question& q : Questions()) {
    con.GotoXY(q.column, q.row);
    con.TextColor(11);
    if (!q.prompt.empty()) ShowPrompt(q.prompt);
    *q.answer = EditField("", q.width);
  }
  con.ClrScr();
  AskNotes();
}

void AskNotes() {
  pc::Console& con = Con();
  // With the shimmer off, the note fields wait in the key read itself and nothing is written over
  // row 2 of this screen.
  Shimmer.ShimmerEnabled = 0;
  ShowScreen(NotesScreen.data(), NotesScreen.size());
  for (int i = 1; i <= 10; ++i) {
    con.GotoXY(3, 10 + i);
    RequestAnswers.Notes[static_cast<std::size_t>(i - 1)] = EditField("", 74);
  }
  FlushKeyboard();
  con.ClrScr();
}

}  // namespace reqgen
