/*
 * Turns bursts of input from a device into single bytes delivered on the clock, at least one byte
 * time apart. The pacer's watch calls on_ready(), which fills a bounded queue, and a chain of
 * clock events empties it through deliver_next(). A wake hook retries unsent output and polls the
 * modem inputs. Loss of the device, wherever it is noticed, is reported once through check_lost().
 */
#include "line/paced_receiver.h"

#include <algorithm>
#include <array>

namespace fpdrv::line {

PacedReceiver::PacedReceiver(RealTimePacer& pacer, Device& device, Handlers handlers)
    : pacer_(pacer), clock_(pacer.clock()), device_(device), handlers_(std::move(handlers)) {
  // The starting levels are the baseline; the handler is called only for later changes.
  inputs_ = device_.modem_inputs();
  modem_polled_at_ = pacer_.wall_now();
  watch_device();
  hook_ = pacer_.add_wake_hook([this] {
    flush_device();
    if (pacer_.wall_now() - modem_polled_at_ >= kModemPollInterval) poll_modem_inputs();
  });
}

PacedReceiver::~PacedReceiver() {
  // Hook, watch and events all capture this, so each is withdrawn; an id of 0 means there is none.
  pacer_.remove_wake_hook(hook_);
  if (watch_ != 0) pacer_.unwatch(watch_);
  if (delivery_event_ != 0) clock_.cancel(delivery_event_);
  if (modem_event_ != 0) clock_.cancel(modem_event_);
}

void PacedReceiver::watch_device() {
  if (watch_ != 0 || device_.lost() || device_.fd() < 0) return;
  watch_ = pacer_.watch(device_.fd(), POLLIN, [this](short revents) { on_ready(revents); });
}

void PacedReceiver::on_ready(short revents) {
  std::array<std::uint8_t, 512> buffer{};
  std::size_t total = 0;
  while (waiting_.size() < kMaxWaiting) {
    // Reading no more than the queue has room for leaves the rest in the device, so nothing is
    // discarded.
    const std::size_t room = std::min(buffer.size(), kMaxWaiting - waiting_.size());
    const std::size_t got = device_.read_available(std::span(buffer.data(), room));
    if (got == 0) break;
    waiting_.insert(waiting_.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    total += got;
  }
  if (waiting_.size() >= kMaxWaiting && watch_ != 0) {
    pacer_.unwatch(watch_);  // until deliver_next() has made room
    watch_ = 0;
  }
  // A hang-up or an error with nothing left to read: the device has gone away.
  if (total == 0 && waiting_.size() < kMaxWaiting && !device_.lost() &&
      (revents & (POLLHUP | POLLERR | POLLNVAL))) {
    device_.mark_lost((revents & POLLHUP) ? "hang-up (unplugged, or its other end closed)"
                                          : "error on the device");
  }
  if (total > 0 && delivery_event_ == 0) {
    const emu::Nanos arrived = pacer_.arrival_time();
    const emu::Nanos next_free = last_delivery_ + handlers_.byte_time();
    // With the last delivery at 5,000 and a byte time of 1,000, a byte arriving at 5,400 waits
    // until 6,000, while one arriving at 9,000 is delivered at 9,000. Before the first delivery
    // there is nothing to keep a distance from.
    schedule_delivery(delivered_any_ && next_free > arrived ? next_free : arrived);
  }
  check_lost();
}

void PacedReceiver::schedule_delivery(emu::Nanos at) {
  delivery_event_ = clock_.schedule_at(at, [this] {
    delivery_event_ = 0;
    deliver_next();
  });
}

void PacedReceiver::deliver_next() {
  if (waiting_.empty()) return;
  const std::uint8_t byte = waiting_.front();
  waiting_.pop_front();
  last_delivery_ = clock_.now();
  delivered_any_ = true;
  handlers_.deliver(byte);
  // Watching resumes only at half full, so that a queue near its limit does not switch the watch
  // off and on for each byte.
  if (watch_ == 0 && waiting_.size() <= kMaxWaiting / 2) watch_device();
  if (!waiting_.empty() && delivery_event_ == 0) {
    // The byte time is asked for again after each byte, so a format change affects the spacing of
    // those still waiting.
    schedule_delivery(last_delivery_ + handlers_.byte_time());
  }
}

void PacedReceiver::flush_device() {
  if (device_.has_unsent()) device_.flush();
  check_lost();
}

// A change is applied by an event at the time it was seen, so the clock's users see it
// as they see any other input.
void PacedReceiver::poll_modem_inputs() {
  modem_polled_at_ = pacer_.wall_now();
  if (device_.lost()) return;
  const ModemInputs now = device_.modem_inputs();
  check_lost();
  if (now == inputs_) return;
  inputs_ = now;
  // Replaces a change not yet delivered; the event reads inputs_ when it fires, so the handler
  // gets the latest levels.
  if (modem_event_ != 0) clock_.cancel(modem_event_);
  modem_event_ = clock_.schedule_at(pacer_.arrival_time(), [this] {
    modem_event_ = 0;
    if (handlers_.modem_inputs) handlers_.modem_inputs(inputs_);
  });
}

void PacedReceiver::check_lost() {
  if (!device_.lost() || reported_lost_) return;
  // Set before the handler runs, so a nested call cannot report the loss twice. Bytes already
  // queued are still delivered afterwards.
  reported_lost_ = true;
  if (watch_ != 0) pacer_.unwatch(watch_);
  watch_ = 0;
  if (handlers_.lost) handlers_.lost(device_.lost_reason());
}

}  // namespace fpdrv::line
