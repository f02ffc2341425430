#include "artshow/artshow.h"
#include "artshow/linereader.h"
#include "pc/machine.h"

namespace artshow {
namespace {

// A long line goes to the console in pieces, so no file is ever held in memory whole.
constexpr std::size_t kPieceBytes = 4096;
// At Speed 10 nothing waits between lines; the key test's own pause would then set the pace,
// so the host is asked for input only this often and the buffer is looked at in between.
constexpr std::uint64_t kFastPollUs = 16000;
constexpr int kFastPollLines = 64;

struct KeyWatch {
  std::uint64_t last_poll_us = 0;
  int lines = 0;

  bool KeyWaiting(bool paused_since_last) {
    pc::Machine& m = pc::TheMachine();
    if (!m.keyboard().Empty()) return true;
    if (paused_since_last) return false;  // the pause took the host's input already
    const std::uint64_t now = m.NowUs();
    if (++lines < kFastPollLines && now - last_poll_us < kFastPollUs) return false;
    lines = 0;
    last_poll_us = now;
    return m.console().KeyPressed();
  }

  // Inside a long line: no key is looked at, but the host gets to show the screen and to take
  // Ctrl-C, which the next write acts on.
  void Breathe() {
    pc::Machine& m = pc::TheMachine();
    const std::uint64_t now = m.NowUs();
    if (++pieces < kFastPollLines && now - last_poll_us < kFastPollUs) return;
    pieces = 0;
    last_poll_us = now;
    m.Poll();
  }
  int pieces = 0;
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
  const int channel = OpenConsoleChannel();
  const std::uint64_t pause_us =
      static_cast<std::uint64_t>(kPlaybackDelay[speed]) * kPlaybackRoundUs;
  {
    DosFileSource source(m.dos(), file);
    LineReader reader(source);
    KeyWatch watch;
    watch.last_poll_us = m.NowUs();
    std::uint8_t piece[kPieceBytes];
    bool cancelled = false;
    while (!cancelled && !reader.AtEnd()) {
      for (;;) {
        const LineReader::Piece p = reader.ReadLinePiece(piece, sizeof piece);
        WriteConsoleChannel(channel,
                            std::string_view(reinterpret_cast<const char*>(piece), p.length));
        if (p.line_ended) break;
        watch.Breathe();
      }
      WriteConsoleChannel(channel, "\r\n");
      if (pause_us > 0) m.WaitUs(pause_us);
      if (!watch.KeyWaiting(pause_us > 0)) continue;
      if (WaitKey() == " ") {
        WaitKey();
      } else {
        cancelled = true;
      }
    }
  }
  m.dos().Close(file);
  CloseConsoleChannel(channel);
  m.Sound(3000, 1);
  WaitKey();
  con.ClrScr();
  SetScreenRows(25);
}

}  // namespace artshow
