// The machine's clock over the host's. A real sleep wakes a little late (here often 100 us),
// which is longer than the 64 us a VGA retrace pulse lasts; a loop that waits for the pulse
// would then miss it again and again. So the machine sees each wait end on its deadline, as
// with a virtual clock, and the lateness is made up at double speed right after: the clock
// never goes back and never lags the host by more than about one late wake-up.
#pragma once

#include <cstdint>

namespace pc {

class MachineClock {
 public:
  // Lateness beyond this is a real stall, which the machine sees as it is.
  static constexpr std::uint64_t kMaxCatchUpUs = 2000;

  // The machine's time at host time `host_us` (both from the same start).
  std::uint64_t Now(std::uint64_t host_us) const {
    return host_us < catch_up_end_us_ ? 2 * host_us - catch_up_end_us_ : host_us;
  }
  // A wait for `deadline_us` (machine time) ended at `host_us`: make it end on the deadline.
  void WokeAt(std::uint64_t host_us, std::uint64_t deadline_us) {
    const std::uint64_t now = Now(host_us);
    if (now <= deadline_us || now - deadline_us > kMaxCatchUpUs) return;
    catch_up_end_us_ = 2 * host_us - deadline_us;
  }

 private:
  std::uint64_t catch_up_end_us_ = 0;
};

}  // namespace pc
