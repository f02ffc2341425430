#include "pc/headless/headless_backend.h"

#include "pc/cp437.h"

namespace pc {

void HeadlessBackend::Type(std::string_view cp437) {
  for (char c : cp437) Press(CharKey(static_cast<std::uint8_t>(c)));
}

void HeadlessBackend::Press(Key key) {
  Step s;
  s.kind = Step::Kind::kKey;
  s.key = key;
  script_.push_back(std::move(s));
}

void HeadlessBackend::Pause(std::uint64_t ms) {
  Step s;
  s.kind = Step::Kind::kPause;
  s.pause_us = ms * 1000;
  script_.push_back(std::move(s));
}

void HeadlessBackend::CtrlBreak() {
  Step s;
  s.kind = Step::Kind::kBreak;
  script_.push_back(std::move(s));
}

void HeadlessBackend::Burst(std::string_view cp437) {
  Step s;
  s.kind = Step::Kind::kBurst;
  s.keys = cp437;
  script_.push_back(std::move(s));
}

void HeadlessBackend::Then(std::function<void()> check) {
  Step s;
  s.kind = Step::Kind::kCall;
  s.call = std::move(check);
  script_.push_back(std::move(s));
}

void HeadlessBackend::TypeAhead(std::string_view cp437) {
  for (char c : cp437) host_->keyboard().Push(CharKey(static_cast<std::uint8_t>(c)));
}

std::uint64_t HeadlessBackend::RunScript() {
  while (!script_.empty() && host_->keyboard().Empty()) {
    Step& s = script_.front();
    if (s.kind == Step::Kind::kPause) {
      if (!pausing_) {
        pausing_ = true;
        pause_until_us_ = now_us_ + s.pause_us;
      }
      if (now_us_ < pause_until_us_) return pause_until_us_;
      pausing_ = false;
      script_.pop_front();
      continue;
    }
    Step step = std::move(s);
    script_.pop_front();
    switch (step.kind) {
      case Step::Kind::kKey: host_->keyboard().Push(step.key); break;
      case Step::Kind::kBreak: host_->RequestBreak(); break;
      case Step::Kind::kCall: step.call(); break;
      case Step::Kind::kPause: break;
      case Step::Kind::kBurst:
        for (char c : step.keys) host_->keyboard().Push(CharKey(static_cast<std::uint8_t>(c)));
        while (!script_.empty() && script_.front().kind == Step::Kind::kBreak) {
          script_.pop_front();
          host_->RequestBreak();
        }
        break;
    }
    // One key at a time: the next waits until the program has taken this one.
  }
  return 0;
}

void HeadlessBackend::Idle(std::uint64_t deadline_us, bool wake_on_input) {
  const bool busy = deadline_us <= now_us_;
  if (busy) deadline_us = now_us_ + kBusyPollUs;
  const std::uint64_t next_step_us = RunScript();
  if (wake_on_input && !host_->keyboard().Empty()) {
    // The busy program's time passes whether or not a key is waiting for it.
    if (busy) now_us_ = deadline_us;
    return;
  }
  if (!script_.empty() || !host_->keyboard().Empty()) {
    starving_ = false;
  } else if (!starving_) {
    starving_ = true;
    starved_since_us_ = now_us_;
  }
  if (wake_on_input && starving_ &&
      (deadline_us - now_us_ > kOutOfInputAfterUs ||
       now_us_ - starved_since_us_ > kOutOfInputAfterUs))
    throw OutOfInput{};
  std::uint64_t until = deadline_us;
  if (wake_on_input && next_step_us != 0 && next_step_us < until) until = next_step_us;
  if (until > now_us_) now_us_ = until;
}

const std::uint8_t* Screen::Cell(int row, int col) const {
  return video_.Cell(video_.active_page(), row - 1, col - 1);
}

std::string Screen::Row(int row) const { return Text(row, 1, video_.cols()); }

std::string Screen::RowUtf8(int row) const {
  std::string text = Row(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return Cp437ToUtf8(text);
}

std::string Screen::Text(int row, int col, int length) const {
  std::string out;
  if (row < 1 || row > video_.rows()) return out;
  for (int c = col; c < col + length && c <= video_.cols(); ++c)
    if (c >= 1) out.push_back(static_cast<char>(Cell(row, c)[0]));
  return out;
}

std::uint8_t Screen::Char(int row, int col) const { return Cell(row, col)[0]; }
std::uint8_t Screen::Attr(int row, int col) const { return Cell(row, col)[1]; }

CursorPos Screen::cursor() const {
  const CursorPos c = video_.cursor(video_.active_page());
  return CursorPos{c.row + 1, c.col + 1};
}

std::string Screen::Dump(int first, int last) const {
  if (last == 0) last = video_.rows();
  std::string out;
  for (int r = first; r <= last; ++r) {
    out += std::to_string(r) + (r < 10 ? " |" : "|") + RowUtf8(r) + "\n";
  }
  return out;
}

}  // namespace pc
