#include "pc/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "pc/keyboard.h"
#include "pc/video.h"

// The page's side, set up by the page as `Module.sdPage` before the module starts.
// clang-format off
// `aspect` is the shown file's wish: 0 none, 1 a 4:3 screen, 2 square pixels.
// `rgba` holds the rectangle (x, y, w, h) of a `width` x `height` frame that changed.
EM_JS(void, sd_page_present, (const std::uint8_t* rgba, int width, int height, int aspect, int x,
                              int y, int w, int h), {
  Module.sdPage.present(HEAPU8.subarray(rgba, rgba + w * h * 4), width, height, aspect, x, y, w, h);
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
    } else {
      // A full buffer drops the key, as a PC's does, so that Ctrl-C never waits behind keys.
      host_->keyboard().Push(k.key);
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

void WebBackend::Present() {
  if (host_ == nullptr) return;
  const std::uint64_t now = NowUs();
  last_present_us_ = now;
  const Video& v = host_->video();
  host::FrameRows d = schedule_.Take(v, steady_phase_ ? raster::Phase{} : raster::PhaseAt(now),
                                     host_->display_hints());
  presented_ = true;
  if (d.empty()) return;
  const raster::Phase phase = schedule_.shown_phase();
  // A file that asks for 8-dot cells gets them, as in the window.
  raster::Options options;
  if (host_->display_hints().cell_dots == 8) options.cell_dots = 8;
  const raster::FrameSize size = raster::SizeOf(v, options);
  if (size.width != shown_size_.width || size.height != shown_size_.height ||
      argb_.size() != size.pixels()) {
    d = {0, v.rows(), true};
    argb_.assign(size.pixels(), 0);
    shown_argb_.assign(size.pixels(), 0);
    shown_size_ = size;
  }
  raster::RenderRows(v, phase, options, d.first, d.end - d.first, argb_.data());
  // The rectangle of pixels that differ from the canvas's; all of it when the page may have
  // cleared the canvas for a new size or aspect.
  const raster::Rect r = raster::TakeChanged(argb_.data(), shown_argb_.data(), size, d.first, d.end,
                                             v.rows(), d.whole);
  if (r.empty()) return;
  const int w = r.x1 - r.x0;
  const int h = r.y1 - r.y0;
  rgba_.resize(static_cast<std::size_t>(w) * h * 4);
  // 0xAARRGGBB words to the canvas's R, G, B, A bytes.
  std::uint8_t* out = rgba_.data();
  for (int y = r.y0; y < r.y1; ++y) {
    const std::uint32_t* in = argb_.data() + static_cast<std::size_t>(y) * size.width + r.x0;
    for (int x = 0; x < w; ++x, out += 4) {
      const std::uint32_t p = in[x];
      out[0] = static_cast<std::uint8_t>(p >> 16);
      out[1] = static_cast<std::uint8_t>(p >> 8);
      out[2] = static_cast<std::uint8_t>(p);
      out[3] = 0xFF;
    }
  }
  sd_page_present(rgba_.data(), size.width, size.height,
                  static_cast<int>(host_->display_hints().aspect), r.x0, r.y0, w, h);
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
    const std::uint64_t phase_at =
        steady_phase_ ? host::FrameSchedule::kNever : schedule_.NextWakeUs(now);
    const std::uint64_t until = std::min(deadline_us, phase_at);
    const double ms = std::ceil((until - now) / 1000.0);
    const bool idle = wake_on_input && deadline_us - now > kIdleUs;
    sd_page_wait(ms, wake_on_input ? 1 : 0, idle ? 1 : 0);
    if (NowUs() >= phase_at && phase_at < deadline_us) Present();
  }
  last_wake_us_ = NowUs();
}

}  // namespace pc::web
