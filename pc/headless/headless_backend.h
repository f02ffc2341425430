// The machine without a person: a virtual clock that waits advance, keys from a script, and
// snapshots of the displayed page. Program tests read like the user's actions followed by what
// the screen shows.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/backend.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace pc {

// Thrown when the program waits for a key that the script will never give.
struct OutOfInput {};

class HeadlessBackend : public Backend {
 public:
  // How long (virtual) a program may poll for a key after the script has run out.
  static constexpr std::uint64_t kOutOfInputAfterUs = 120'000'000;
  // A poll that does not wait stands for the time the busy program spent since its last look,
  // so that a scripted pause can end while it works.
  static constexpr std::uint64_t kBusyPollUs = 1000;

  void Attach(Host& host) override { host_ = &host; }
  std::uint64_t NowUs() override { return now_us_; }
  void Idle(std::uint64_t deadline_us, bool wake_on_input) override;
  // Every tone is kept, for tests to hear.
  void Sound(const Tone& tone) override { tones_.push_back(tone); }
  const std::vector<Tone>& tones() const { return tones_; }

  // The script. A step is taken when the program waits with an empty keyboard buffer, as a
  // person types after looking at the screen; a pause delays the steps after it.
  void Type(std::string_view cp437);  // one key a character
  void Press(Key key);
  void Press(std::uint8_t scan) { Press(ExtendedKey(scan)); }
  void Pause(std::uint64_t ms);
  void CtrlBreak();
  // Keys the host receives faster than the program reads them (a paste, a key held down): all
  // at once, as many as the buffer has room for, the rest dropped as a PC drops them. A
  // CtrlBreak right after a burst arrives with it, not once the program has read the keys.
  void Burst(std::string_view cp437);
  // Runs `check` at that point of the script, e.g. to look at the screen.
  void Then(std::function<void()> check);
  // Keys already in the buffer before the program looks, as typed ahead.
  void TypeAhead(std::string_view cp437);
  bool script_done() const { return script_.empty(); }

 private:
  struct Step {
    enum class Kind { kKey, kPause, kBreak, kCall, kBurst } kind = Kind::kKey;
    Key key{};
    std::string keys;  // a burst's
    std::uint64_t pause_us = 0;
    std::function<void()> call;
  };
  // Takes the steps that are due; returns the time of the next one, or 0 when none is armed.
  std::uint64_t RunScript();

  Host* host_ = nullptr;
  std::uint64_t now_us_ = 0;
  std::deque<Step> script_;
  std::uint64_t pause_until_us_ = 0;
  bool pausing_ = false;
  std::uint64_t starved_since_us_ = 0;
  bool starving_ = false;
  std::vector<Tone> tones_;
};

// What the displayed page shows. Rows and columns are 1-based.
class Screen {
 public:
  explicit Screen(const Video& video) : video_(video) {}
  int rows() const { return video_.rows(); }
  int cols() const { return video_.cols(); }
  std::string Row(int row) const;      // code page 437 bytes, full width
  std::string RowUtf8(int row) const;  // the same as glyphs, trailing blanks cut
  std::string Text(int row, int col, int length) const;
  std::uint8_t Char(int row, int col) const;
  std::uint8_t Attr(int row, int col) const;
  CursorPos cursor() const;  // 1-based
  bool cursor_visible() const { return video_.cursor_shape().visible(); }
  int mode() const { return video_.mode(); }
  int page() const { return video_.active_page(); }
  // Rows first..last as text with trailing blanks cut, one line each; handy in failure output.
  std::string Dump(int first = 1, int last = 0) const;

 private:
  const std::uint8_t* Cell(int row, int col) const;
  const Video& video_;
};

}  // namespace pc
