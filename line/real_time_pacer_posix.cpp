// The pacer's wait on POSIX systems: one ppoll.
#include <time.h>

#include "line/real_time_pacer.h"

namespace fpdrv::line {

int RealTimePacer::wait_for_ready(emu::Nanos timeout) {
  const timespec wait{static_cast<time_t>(timeout / emu::kSecond),
                      static_cast<long>(timeout % emu::kSecond)};
  return ppoll(pollfds_.data(), pollfds_.size(), &wait, nullptr);
}

}  // namespace fpdrv::line
