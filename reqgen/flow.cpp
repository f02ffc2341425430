// From start to exit: the title, the logo screen, the menu and the information pages.
#include "pc/machine.h"
#include "reqgen/reqgen.h"
#include "reqgen/screens.h"
#include "reqgen/settings.h"

namespace reqgen {

namespace {

// Starts from freshly reset globals, plays the title effects and the logo, then enters a menu loop
// that never returns. MenuStep handles one key at a time and reports through Menu: MenuSelection
// is the highlighted item, 1 to 4, and MenuChosen turns 1 when Enter takes it. RunMainMenu then
// calls the chosen page or request and draws the menu again once that returns.
constexpr std::uint8_t kEnter = 13, kEsc = 27;

}  // namespace

void ReqGenMain() {
  ResetGlobals();
  StartUp();
}

void StartUp() {
  pc::Console& con = Con();
  HideCursor();
  FadeToBlack();
  HideCursor();
  SaveTextMode();
  HideCursor();
  FlashIn(22, 2, "StATiC");
  FlashIn(29, 2, "DeLiRiUM");
  FlashIn(37, 2, " Request");
  FlashIn(45, 2, " Generator");
  SlideIn(32, 3, "Version 1.08");
  FlashIn(32, 3, "Version 1.08");
  Sparkle(28, 4, kCreditLine);
  FlashIn(28, 4, kCreditLine);
  TitleWait(1200);
  con.ClrScr();
  ShowScreen(IntroScreen.data(), IntroScreen.size());
  PulseUntilKey(15, 22, kPulseLine);
  con.ClrScr();
  RunMainMenu();
}

void RunMainMenu() {
  // Set once, outside the loop, so the item last chosen is still highlighted when the menu comes
  // back.
  Menu.MenuSelection = 1;
  for (;;) {
    Menu.MenuChosen = 0;
    FlushKeyboard();
    ShowScreen(MainMenuScreen.data(), MainMenuScreen.size());
    while (Menu.MenuChosen != 1) MenuStep();
    ShowCursor();
    // AskNotes switches the shimmer off, so it is switched on again here for the question fields
    // of the next request.
    Shimmer.ShimmerEnabled = 1;
    switch (Menu.MenuSelection) {
      case 1: RequestAnsi(); break;
      case 2: RequestVga(); break;
      case 3: ShowProgramInformation(); break;
      case 4: ExitProgram();
      default: break;
    }
  }
}

void MenuStep() {
  Menu.MenuChosen = 0;
  for (std::uint16_t i = 1; i <= 4; ++i) WriteAt(27, 17 + i, MenuItems[i - 1], 0, 5, 0);
  HighlightMenuItem();
  pc::Console& con = Con();
  const std::uint8_t key = con.ReadKey();
  // Code 0 announces an extended key; its scan code must be read now, or the next MenuStep would
  // take it for a key of its own.
  if (key == 0) {
    const std::uint8_t scan = con.ReadKey();
    if (scan == pc::kScanUp) MenuUp();
    if (scan == pc::kScanDown) MenuDown();
  } else if (key == kEnter) {
    Menu.MenuChosen = 1;
  } else if (key == kEsc) {
    ExitProgram();
  }
}

void HighlightMenuItem() {
  WriteAt(27, 17 + Menu.MenuSelection, MenuItems[Menu.MenuSelection - 1], 4, 15, 0);
}

void MenuUp() {
  // Wraps at the top: 2 goes to 1, and 1 goes to 4.
  Menu.MenuSelection = Menu.MenuSelection <= 1 ? 4 : Menu.MenuSelection - 1;
  HighlightMenuItem();
}

void MenuDown() {
  Menu.MenuSelection = Menu.MenuSelection >= 4 ? 1 : Menu.MenuSelection + 1;
  HighlightMenuItem();
}

void ShowProgramInformation() {
  pc::Console& con = Con();
  HideCursor();
  con.ClrScr();
  ShowScreen(AboutScreen.data(), AboutScreen.size());
  con.ReadKey();
  FlushKeyboard();
  con.ClrScr();
  ShowScreen(NewsScreen.data(), NewsScreen.size());
  con.ReadKey();
}

void ExitProgram() {
  pc::Machine& m = pc::TheMachine();
  m.console().ClrScr();
  RestoreTextMode();
  ShowScreen(ExitScreen.data(), ExitScreen.size());
  ShowCursor();
  m.console().GotoXY(1, 5);
  m.Exit(0);
}

}  // namespace reqgen
