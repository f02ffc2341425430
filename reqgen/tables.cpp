// The global state and the fixed texts.
#include "reqgen/reqgen.h"

namespace reqgen {

// Holds the program's shared mutable state as plain globals, with the menu captions, the pulsing
// title line and the table of form questions. The questions tie places and prompts on the form to
// fields of RequestAnswers by address, so an answer stored through a question lands straight in
// that record.
ToolkitState Toolkit;
MenuState Menu;
ShimmerState Shimmer;
RequestAnswersRecord RequestAnswers;
std::vector<std::string> WrittenRequests;

// Assigns in place, so pointers from an earlier Questions() call stay valid and now see default
// values. A new global needs a line here, or it outlives the reset.
void ResetGlobals() {
  Toolkit = ToolkitState{};
  Menu = MenuState{};
  Shimmer = ShimmerState{};
  RequestAnswers = RequestAnswersRecord{};
  WrittenRequests.clear();
}

// Each caption is padded to 27 characters, so any of them redrawn in another colour covers the
// same cells.
const std::array<std::string_view, 4> MenuItems = {
    "      Request an ANSI      ",
    "       Request a VGA       ",
    "    Program Information    ",
    "        Exit to DOS        ",
};

const std::string_view kPulseLine =
    "\xFE\xFE StATiC DeLiRiUM Request Generator Version 1.08 \xFE\xFE";

// An empty prompt marks a further line of the answer above it: Phones[1] belongs to the prompt of
// Phones[0].
std::array<Question, 24> Questions() {
  // A reference, not a copy: pointers into a local record would dangle after the return.
  RequestAnswersRecord& a = RequestAnswers;
  // Prompts after the second are padded to 51 so that each covers the one before it.
  return {{
      {19, 4, 20, "Your Handle", &a.Handle},
      {19, 5, 20, "Your Real Name (for reference purposes only)", &a.RealName},
      {19, 6, 20, "Your Voice Phone Number (include best time to call)", &a.VoicePhone},
      {4, 9, 34, "The name of your BBS                               ", &a.BbsName},
      {4, 11, 34, "Number of nodes                                    ", &a.Nodes},
      {4, 13, 34, "All pertinent phone numbers                        ", &a.Phones[0]},
      {4, 14, 34, "", &a.Phones[1]},
      {4, 16, 34, "Modem type and speeds for all nodes                ", &a.Modems},
      {43, 5, 34, "All SysOps and CoSysOps (List position also)       ", &a.SysOps[0]},
      {43, 6, 34, "", &a.SysOps[1]},
      {43, 7, 34, "", &a.SysOps[2]},
      {43, 9, 34, "Group Affiliations of your board (include position)", &a.Groups[0]},
      {43, 10, 34, "", &a.Groups[1]},
      {43, 11, 34, "", &a.Groups[2]},
      {43, 12, 34, "", &a.Groups[3]},
      {43, 13, 34, "", &a.Groups[4]},
      {43, 15, 34, "Networks carried by BBS                            ", &a.Networks[0]},
      {43, 16, 34, "", &a.Networks[1]},
      {43, 17, 34, "", &a.Networks[2]},
      {19, 18, 20, "Total Megabytes Online                             ", &a.Megabytes},
      {19, 19, 20, "Number of months that the BBS has been up          ", &a.MonthsUp},
      {19, 20, 20, "Approximate number of users/LD users               ", &a.Users},
      {62, 19, 17, "BBS Program currently running                      ", &a.BbsProgram},
      {62, 20, 17, "Which artist would you prefer?  (None if no preference)", &a.PreferredArtist},
  }};
}

}  // namespace reqgen
