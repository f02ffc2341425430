/*
 * Plays the closing animation on a 50-row screen and prints the credit afterwards. ExitWipe draws
 * two lines that meet in the middle, shrinks the remaining line to a dot and lets it fade;
 * ExitCredit then writes from the top left corner.
 */
#include <string>

#include "artshow/artshow.h"
#include "pc/machine.h"

namespace artshow {
namespace {

void CountDelay(int counts) {
  pc::TheMachine().WaitUs(static_cast<std::uint64_t>(counts) * kExitCountUs);
}

}  // namespace

void ExitWipe() {
  const std::string line(80, '\xc4');
  const std::string blank(80, ' ');
  SetColours(15, 0);
  for (int r = 1; r <= 25; ++r) {
    PutTextAt(r, 1, line);
    // Row 51 - r mirrors row r: the lines start on rows 1 and 50 and meet on rows 25 and 26.
    PutTextAt(51 - r, 1, line);
    CountDelay(100);
    PutTextAt(r, 1, blank);
    PutTextAt(51 - r, 1, blank);
  }
  PutTextAt(24, 1, blank);
  PutTextAt(25, 1, blank);
  PutTextAt(26, 1, blank);
  PutTextAt(25, 1, line);
  std::string s = line.substr(0, 77);
  for (int r = 1; r <= 38; ++r) {
    PutTextAt(25, r, " " + s + "  ");
    CountDelay(75);
    // Two characters less and one column further right keep the line centred on column 40; 77
    // characters shrink to 1 after 38 rounds.
    s.resize(s.size() - 2);
  }
  PutTextAt(25, 39, " " + s + "  ");
  CountDelay(300);
  PutTextAt(25, 40, "-");
  CountDelay(450);
  SetColours(7, 0);
  PutTextAt(25, 40, "\xf9");
  CountDelay(450);
  SetColours(8, 0);
  PutTextAt(25, 40, "\xfa");
  CountDelay(300);
  MoveTo(1, 1);
}

void ExitCredit() {
  pc::Console& con = pc::TheMachine().console();
  SetColours(10, 0);
  MoveTo(1, 1);
  con.Write("Coded by: ");
  // The signature: a tall L over two rows, then the rest of the handle.
  SetColours(8, 0);
  con.WriteLn("\xb3");
  con.WriteLn(std::string(10, ' ') + "\xc0urker");
  con.WriteLn();
  SetColours(15, 0);
}

}  // namespace artshow
