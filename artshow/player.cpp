#include <optional>

#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "artshow/sauce.h"
#include "pc/artfile/artfile.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace artshow {
namespace {

// At Speed 10 nothing waits between lines, so the key test must not pause either: the host is
// asked for input without waiting, and only this often (a frame is shown at most every 16 ms
// anyway); the buffer is looked at in between.
constexpr std::uint64_t kFastPollUs = 16000;
constexpr int kFastPollLines = 64;

// Keys are looked at once a line, so no line a person drew is cut. A line that has been written
// for this long is no such line (a huge one, or a run of NULs): inside it a key stops playback
// and Space pauses it, as at a line's end.
constexpr std::uint64_t kLongLineUs = 250000;

// The viewer's side of the line loop: the console channel, the Speed's pause, pause and cancel.
class Playback : public PlaySink {
 public:
  Playback(int channel, std::uint64_t pause_us, BytePacer* pacer)
      : channel_(channel),
        pause_us_(pause_us),
        pacer_(pacer),
        last_poll_us_(pc::TheMachine().NowUs()),
        line_start_us_(last_poll_us_) {
    if (pacer_ != nullptr) pacer_->Restart(last_poll_us_);
  }

  void Write(const std::uint8_t* bytes, std::size_t count) override {
    if (pacer_ != nullptr) {
      pc::Machine& m = pc::TheMachine();
      const std::uint64_t due = pacer_->Due(count);
      if (const std::uint64_t now = m.NowUs(); due > now) m.WaitUs(due - now);
    }
    WriteConsoleChannel(channel_, std::string_view(reinterpret_cast<const char*>(bytes), count));
  }

  // Inside a long line or a long run of NULs: the host gets to show the screen and to take
  // Ctrl-C, and once the line has run past kLongLineUs a key acts here too. At a modem's pace a
  // line can take minutes: keys act here at once.
  bool Breathe() override {
    pc::Machine& m = pc::TheMachine();
    if (pacer_ != nullptr) {
      m.CheckBreak();
      return !KeyWaiting(false) || Resumed();
    }
    const std::uint64_t now = m.NowUs();
    if (++pieces_ < kFastPollLines && now - last_poll_us_ < kFastPollUs) return true;
    pieces_ = 0;
    last_poll_us_ = now;
    m.PollNow();
    m.CheckBreak();  // a run of NULs writes nothing that would act on it
    if (now - line_start_us_ < kLongLineUs || m.keyboard().Empty()) return true;
    return Resumed();
  }

  bool LineDone() override {
    pc::Machine& m = pc::TheMachine();
    if (pause_us_ > 0) m.WaitUs(pause_us_);
    const bool go_on = !KeyWaiting(pause_us_ > 0) || Resumed();
    line_start_us_ = m.NowUs();
    return go_on;
  }

 private:
  // A key is waiting: Space pauses until the next key, any other stops.
  bool Resumed() {
    if (WaitKey() != " ") return false;
    WaitKey();
    if (pacer_ != nullptr) pacer_->Restart(pc::TheMachine().NowUs());
    return true;
  }

  bool KeyWaiting(bool paused_since_last) {
    pc::Machine& m = pc::TheMachine();
    if (!m.keyboard().Empty()) return true;
    if (paused_since_last) return false;  // the pause took the host's input already
    const std::uint64_t now = m.NowUs();
    if (++lines_ < kFastPollLines && now - last_poll_us_ < kFastPollUs) return false;
    lines_ = 0;
    last_poll_us_ = now;
    return m.console().KeyPressedNow();
  }

  int channel_;
  std::uint64_t pause_us_;
  BytePacer* pacer_;
  std::uint64_t last_poll_us_;
  std::uint64_t line_start_us_;  // when the line being written began
  int lines_ = 0;
  int pieces_ = 0;
};

}  // namespace

void PlayAnsiFile(const std::string& file_name, int resolution, int speed) {
  pc::Machine& m = pc::TheMachine();
  pc::Console& con = m.console();
  con.ClrScr();
  SetScreenRows(resolution == 2 ? 50 : 25);
  int file = -1;
  if (m.dos().Open(file_name, pc::OpenMode::kRead, file) != pc::dos::kOk) {
    Beep();  // gone since the scan: back to the list
    return;
  }
  const std::optional<SauceRecord> sauce = ReadSauce(m.dos(), file, true);
  // A piece drawn with iCE colours asks for bright backgrounds, as the viewers of its day did.
  // So does a file named as iCE art.
  const std::string ext = ExtensionOf(file_name);
  const bool ice = (sauce && sauce->ice_colours()) || ext == "ICE";
  if (ice) SetBlinking(false);
  // A window draws the piece with the letters and the aspect its artist chose.
  m.SetDisplayHints(DisplayHintsOf(sauce));
  // The driver's colours start as at power-on, not as the main screen left them: a piece that
  // never resets them is shown in the colours it was drawn in.
  m.ansi().SetAttribute(0x07);
  const int channel = OpenConsoleChannel();
  // At a modem's pace the bytes themselves take the time: no line pause.
  std::optional<BytePacer> pacer;
  if (Options.Baud != 0) pacer.emplace(Options.Baud);
  const std::uint64_t pause_us =
      pacer ? 0 : static_cast<std::uint64_t>(kPlaybackDelay[speed]) * kPlaybackRoundUs;
  {
    DosFileSource source(m.dos(), file);
    // With --all-files PCBoard's and Avatar's codes are played as the ANSI they mean; the
    // translation ends where the file's own bytes do.
    LimitedSource own(source, sauce ? sauce->content_bytes : UINT64_MAX);
    const pc::artfile::Kind kind = ext == "PCB"   ? pc::artfile::Kind::kPcBoard
                                   : ext == "AVT" ? pc::artfile::Kind::kAvatar
                                                  : pc::artfile::Kind::kAnsi;
    std::optional<TranslatedSource> translated;
    LineRules rules = DisplayRules(sauce);
    if (Options.AllFiles && kind != pc::artfile::Kind::kAnsi) {
      translated.emplace(own, pc::artfile::TranslatorOf(kind));
      rules.content_bytes = UINT64_MAX;
    }
    LineReader reader(translated ? static_cast<ByteSource&>(*translated) : source, rules);
    Playback playback(channel, pause_us, pacer ? &*pacer : nullptr);
    if (pacer)
      PlayLines(reader, playback, pacer->StepBytes());
    else
      PlayLines(reader, playback);
  }
  m.dos().Close(file);
  CloseConsoleChannel(channel);
  m.Sound(3000, 1);
  WaitKey();
  if (ice) SetBlinking(true);
  m.SetDisplayHints({});
  con.ClrScr();
  SetScreenRows(25);
}

}  // namespace artshow
