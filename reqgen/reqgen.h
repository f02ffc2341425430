// reqgen, the request-form generator: its global state and its procedures. Texts are code page
// 437 bytes and at most 255 long; a longer one is cut, never refused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {
class Console;
}

namespace reqgen {

// ---- global state, re-initialised at every start (tests run the program many times) ----------

struct ToolkitState {
  std::uint16_t SavedTextMode = 3;
};

struct MenuState {
  std::uint16_t MenuSelection = 1;
  std::uint8_t MenuChosen = 0;
};

struct ShimmerState {
  std::uint8_t ShimmerEnabled = 0;
  // All 0 until the first request resets it.
  std::uint16_t ShimmerLetter = 0;
  std::uint16_t ShimmerPhase = 0;
  std::uint16_t ShimmerTick = 0;
  std::string ShimmerText;
};

struct RequestAnswersRecord {
  std::string Initials;
  std::array<std::string, 10> Notes;
  std::string Handle, RealName, VoicePhone, BbsName, Nodes;
  std::array<std::string, 2> Phones;
  std::string Modems;
  std::array<std::string, 3> SysOps;
  std::array<std::string, 5> Groups;
  std::array<std::string, 3> Networks;
  std::string Megabytes, MonthsUp, Users, BbsProgram, PreferredArtist;
};

extern ToolkitState Toolkit;
extern MenuState Menu;
extern ShimmerState Shimmer;
extern RequestAnswersRecord RequestAnswers;
// The request files this run has written, each once, in the order first written.
extern std::vector<std::string> WrittenRequests;

void ResetGlobals();

// ---- screen toolkit ----------------------------------------------------------------------------

// The installed machine's console.
pc::Console& Con();

void WriteAt(std::uint16_t column, std::uint16_t row, std::string_view text,
             std::uint8_t background, std::uint8_t foreground, std::uint8_t extra);
void HideCursor();
void ShowCursor();
void FlushKeyboard();
void SaveTextMode();
void RestoreTextMode();
void ShowScreen(const std::uint8_t* image, std::size_t byte_count);

// ---- title effects and palette fade ------------------------------------------------------------

using PaletteTable = std::array<std::uint8_t, 48>;

// The start-up reads no key until the logo, so its waits end the program on a Ctrl-Break.
void TitleWait(std::uint32_t ms);
void FlashIn(std::uint16_t column, std::uint16_t row, std::string_view text);
void SlideIn(std::uint16_t column, std::uint16_t row, std::string_view text);
void Sparkle(std::uint16_t column, std::uint16_t row, std::string_view text);
void PulseUntilKey(std::uint16_t column, std::uint16_t row, std::string_view text);
void ReadPalette(PaletteTable& table);
void FadePalette(const PaletteTable& target, std::uint8_t steps);
void FadeToBlack();
// One component of fade step k (1..steps): start + k * difference / steps, low 8 bits.
std::uint8_t FadeComponent(std::uint8_t start, std::uint8_t target, int k, int steps);

// ---- field editor and prompts ------------------------------------------------------------------

// The working state of one field: T holds positions 1..N (index 0 is position 1).
struct FieldState {
  std::string T;
  int N = 1;
  int L = 0;
  int C = 0;
  bool insert = true;
};
// What a key did to the field.
enum class FieldKey { kRedraw, kEnter };

FieldState StartField(std::string_view initial, int width);
// One key: `code` as read, `scan` the second code when `code` is 0. Pure.
FieldKey FieldStep(FieldState& f, std::uint8_t code, std::uint8_t scan);
std::string FieldResult(const FieldState& f);

std::string EditField(std::string_view initial, std::uint16_t width);
std::string ReadInitials();
void ShowPrompt(std::string_view text);
void NameShimmer();
// What one step writes on row 2.
struct ShimmerWrite {
  std::uint16_t column;
  char letter;
  std::uint8_t colour;
  bool operator==(const ShimmerWrite&) const = default;
};
// One step: the state moves on, the cell is written. NameShimmer is this without the result.
ShimmerWrite StepShimmer();
// One step of `s` without the write.
ShimmerWrite AdvanceShimmer(ShimmerState& s);
// How many steps from now until one writes something else than `last` (at most a second's).
inline constexpr std::uint64_t kMaxShimmerSleepSteps = 1000;
std::uint64_t StepsToChange(const ShimmerWrite& last);
void ResetShimmer();
std::uint8_t ShimmerColour(std::uint16_t phase);

// ---- program flow ------------------------------------------------------------------------------

void ReqGenMain();
void StartUp();
[[noreturn]] void RunMainMenu();
void MenuStep();
void HighlightMenuItem();
void MenuUp();
void MenuDown();
void ShowProgramInformation();
[[noreturn]] void ExitProgram();

extern const std::array<std::string_view, 4> MenuItems;

// The title line that pulses on the logo screen.
extern const std::string_view kPulseLine;

// ---- request entry and file --------------------------------------------------------------------

void RequestAnsi();
void RequestVga();
void AskInitials();
void AskQuestions();
void AskNotes();

struct Question {
  std::uint16_t column, row, width;
  std::string_view prompt;  // empty: the prompt above stays
  std::string* answer;
};
// The 24 questions in order, bound to the fields of RequestAnswers.
std::array<Question, 24> Questions();

void WriteAnsiRequest();
void WriteVgaRequest();
// Lines 6 to 56 into the open request file.
void WriteRequestBody(int handle);
void ShowUploadNotice();
// What the run leaves to say once the screen is given back: one line for each request file it
// wrote ("reqgen: wrote ./AB-ANSI.REQ"), nothing when it wrote none.
std::string WrittenRequestsReport();

}  // namespace reqgen
