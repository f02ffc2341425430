#include "pc/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pc/keyboard.h"
#include "pc/video.h"

// The page's side, set up by the page as `Module.sdPage` before the module starts.
// clang-format off
// `aspect` is the shown file's wish: 0 none, 1 a 4:3 screen, 2 square pixels.
EM_JS(void, sd_page_present, (const std::uint8_t* rgba, int width, int height, int aspect), {
  Module.sdPage.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height, aspect);
});
EM_JS(void, sd_page_tone, (double hz, double delay_ms, double length_ms), {
  Module.sdPage.tone(hz, delay_ms, length_ms);
});
// Resolves after `ms`, or at the first key when `wake_on_key`; 0 ms is a yield to the page.
// `idle`: the program waits for a key with no deadline near (tests and benchmarks look).
EM_ASYNC_JS(void, sd_page_wait, (double ms, int wake_on_key, int idle), {
  await Module.sdPage.wait(ms, wake_on_key != 0, idle != 0);
});
// clang-format on

namespace pc::web {
namespace {

// The VGA draws 70 frames a second; nothing is sent more often.
constexpr std::uint64_t kFrameIntervalUs = 1'000'000 / raster::kFramesPerSecond;
// A wait this short is a key test's pause; this much running before it is work, not a loop of
// key tests.
constexpr std::uint64_t kShortWaitUs = 2000;
constexpr std::uint64_t kWorkUs = 200;
// A wait for a key longer than this is the program at rest.
constexpr std::uint64_t kIdleUs = 60'000'000;
constexpr std::uint64_t kPhaseUs =
    raster::kCursorBlinkFrames * 1'000'000 / raster::kFramesPerSecond;

}  // namespace

WebBackend::WebBackend(bool steady_phase)
    : steady_phase_(steady_phase), start_ms_(emscripten_get_now()) {}

std::uint64_t WebBackend::NowUs() {
  const double ms = emscripten_get_now() - start_ms_;
  return ms <= 0 ? 0 : static_cast<std::uint64_t>(ms * 1000.0);
}

bool WebBackend::Receive(const WebKeyEvent& e) {
  const std::optional<WebKey> key = TranslateWebKey(e);
  if (!key) return false;
  if (key->kind == WebKey::Kind::kToggleFullScreen) return true;
  pending_.push_back(*key);
  return false;
}

void WebBackend::Deliver() {
  if (host_ == nullptr) return;
  while (!pending_.empty()) {
    const WebKey k = pending_.front();
    if (k.kind == WebKey::Kind::kBreak) {
      host_->RequestBreak();
    } else if (host_->keyboard().size() >= Keyboard::kCapacity || !host_->keyboard().Push(k.key)) {
      return;  // waits here until the program has read some
    }
    pending_.pop_front();
  }
}

void WebBackend::TakeInput() { Deliver(); }

void WebBackend::Sound(const Tone& tone) {
  if (tone.hz == 0 || tone.length_us == 0) return;
  const std::uint64_t now = NowUs();
  const double delay_ms = tone.start_us > now ? (tone.start_us - now) / 1000.0 : 0.0;
  sd_page_tone(tone.hz, delay_ms, tone.length_us / 1000.0);
}

bool WebBackend::PictureChanged(raster::Phase phase) {
  const Video& v = host_->video();
  const std::uint8_t* page = v.Page(v.active_page());
  const std::size_t bytes = static_cast<std::size_t>(v.cols()) * v.rows() * 2;
  const CursorPos cursor = v.cursor(v.active_page());
  if (v.mode() == shown_mode_ && v.active_page() == shown_page_ &&
      v.palette().generation() == shown_generation_ && cursor == shown_cursor_ &&
      v.cursor_shape() == shown_shape_ && v.blink_enabled() == shown_blink_enabled_ &&
      v.display_hints() == shown_hints_ && phase == shown_phase_ && shown_cells_.size() == bytes &&
      std::memcmp(shown_cells_.data(), page, bytes) == 0)
    return false;
  shown_mode_ = v.mode();
  shown_page_ = v.active_page();
  shown_generation_ = v.palette().generation();
  shown_cursor_ = cursor;
  shown_shape_ = v.cursor_shape();
  shown_blink_enabled_ = v.blink_enabled();
  shown_hints_ = v.display_hints();
  shown_phase_ = phase;
  shown_cells_.assign(page, page + bytes);
  return true;
}

void WebBackend::Present() {
  if (host_ == nullptr) return;
  const std::uint64_t now = NowUs();
  last_present_us_ = now;
  presented_ = true;
  const raster::Phase phase = PhaseNow(now);
  if (!PictureChanged(phase)) return;
  const Video& v = host_->video();
  // A file that asks for 8-dot cells gets them, as in the window.
  raster::Options options;
  if (v.display_hints().cell_dots == 8) options.cell_dots = 8;
  const raster::FrameSize size = raster::SizeOf(v, options);
  raster::RenderFrame(v, phase, options, argb_);
  rgba_.resize(size.pixels() * 4);
  // 0xAARRGGBB words to the canvas's R, G, B, A bytes.
  for (std::size_t i = 0; i < size.pixels(); ++i) {
    const std::uint32_t p = argb_[i];
    rgba_[i * 4 + 0] = static_cast<std::uint8_t>(p >> 16);
    rgba_[i * 4 + 1] = static_cast<std::uint8_t>(p >> 8);
    rgba_[i * 4 + 2] = static_cast<std::uint8_t>(p);
    rgba_[i * 4 + 3] = 0xFF;
  }
  sd_page_present(rgba_.data(), size.width, size.height,
                  static_cast<int>(v.display_hints().aspect));
}

bool WebBackend::Blinks() const {
  const Video& v = host_->video();
  if (v.cursor_shape().visible()) return true;
  if (!v.blink_enabled()) return false;
  const std::uint8_t* page = v.Page(v.active_page());
  const std::size_t cells = static_cast<std::size_t>(v.cols()) * v.rows();
  for (std::size_t i = 0; i < cells; ++i)
    if (page[i * 2 + 1] & 0x80) return true;
  return false;
}

raster::Phase WebBackend::PhaseNow(std::uint64_t now_us) const {
  return steady_phase_ || !Blinks() ? raster::Phase{} : raster::PhaseAt(now_us);
}

std::uint64_t WebBackend::NextPhaseChangeUs(std::uint64_t now_us) const {
  return (now_us / kPhaseUs + 1) * kPhaseUs;
}

void WebBackend::Idle(std::uint64_t deadline_us, bool wake_on_input) {
  if (host_ == nullptr) return;
  Deliver();
  std::uint64_t now = NowUs();
  if (!presented_ || now - last_present_us_ >= kFrameIntervalUs ||
      deadline_us > now + kFrameIntervalUs)
    Present();
  // A key test's short pause after a stretch of work (playback at full speed): the page gets its
  // turn without the 4 ms a browser makes its shortest timer last. A loop of bare key tests
  // still sleeps.
  if (deadline_us <= now + kShortWaitUs && now - last_wake_us_ >= kWorkUs) {
    sd_page_wait(0, 0, 0);
    Deliver();
    last_wake_us_ = NowUs();
    return;
  }
  for (;;) {
    Deliver();
    if (wake_on_input && !host_->keyboard().Empty()) break;
    now = NowUs();
    if (now >= deadline_us) break;
    // A long wait wakes when the blink phase turns, to draw it; nothing else wakes it but a key.
    const bool blinks = !steady_phase_ && Blinks();
    const std::uint64_t until =
        blinks ? std::min(deadline_us, NextPhaseChangeUs(now)) : deadline_us;
    const double ms = std::ceil((until - now) / 1000.0);
    const bool room = host_->keyboard().size() < Keyboard::kCapacity;
    const bool idle = wake_on_input && deadline_us - now > kIdleUs;
    sd_page_wait(ms, wake_on_input && room ? 1 : 0, idle ? 1 : 0);
    if (blinks && NowUs() >= until && until < deadline_us) Present();
  }
  last_wake_us_ = NowUs();
}

}  // namespace pc::web
