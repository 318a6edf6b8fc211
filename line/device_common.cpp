// What every device shares, whatever its platform: the queue of bytes not yet sent, and
// the device's loss.
#include <cerrno>
#include <cstring>

#include "line/device.h"

namespace fpdrv::line {

std::string io_error_text(int error_number) {
  switch (error_number) {
    case EIO:
      return "input/output error (unplugged, or its other end closed)";
    default:
      return std::strerror(error_number);
  }
}

void Device::write(std::span<const std::uint8_t> bytes) {
  if (lost()) return;
  // The limit is inclusive and checked before anything is queued: with 65,000 bytes waiting, 536
  // more fit, but 537 lose the device and none of them is queued.
  if (unsent_.size() + bytes.size() > kMaxUnsent) {
    mark_lost("it takes nothing: " + std::to_string(unsent_.size()) + " bytes wait unsent");
    return;
  }
  unsent_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  flush();
}

bool Device::flush() {
  while (!unsent_.empty() && !lost()) {
    const long taken = write_some(
        std::span(reinterpret_cast<const std::uint8_t*>(unsent_.data()), unsent_.size()));
    if (taken < 0) {
      // Not a loss: the bytes stay queued, in order, for a later flush().
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return false;
      mark_lost(io_error_text(errno));
      break;
    }
    if (taken == 0) return false;
    unsent_.erase(0, static_cast<std::size_t>(taken));
  }
  // After a loss the result is true because the queue was dropped, not because it was sent.
  if (lost()) unsent_.clear();
  return unsent_.empty();
}

void Device::mark_lost(std::string reason) {
  // The first reason stands, and the device is closed once.
  if (lost()) return;
  // lost() tests for a non-empty reason, so an empty one needs a substitute.
  lost_reason_ = reason.empty() ? "gone" : std::move(reason);
  close_device();
}

}  // namespace fpdrv::line
