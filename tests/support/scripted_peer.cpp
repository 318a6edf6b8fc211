/*
 * Plays the far end of a serial line in virtual time. Incoming bytes reach on_byte, which logs
 * them with their time and compares the latest ones with the request at the head of the answer
 * queue; a match schedules its replies on the clock, and they go out later through send_now. The
 * clock and the port are held by reference and must outlive the peer.
 */
#include "tests/support/scripted_peer.h"

#include <algorithm>
#include <utility>

namespace fpdrv::testing {

ScriptedPeer::ScriptedPeer(VirtualClock& clock, LinePort& port) : clock_(clock), port_(port) {
  port_.set_cts(true);
  port_.set_dsr(true);
}

ScriptedPeer::~ScriptedPeer() {
  // The scheduled events capture this, so none may fire once the peer is gone.
  for (VirtualClock::EventId id : scheduled_) clock_.cancel(id);
}

void ScriptedPeer::answer(Bytes request, std::vector<Reply> replies) {
  answers_.push_back(Answer{std::move(request), std::move(replies)});
}

void ScriptedPeer::send_now(const Bytes& bytes) {
  for (std::uint8_t byte : bytes) port_.send(byte);
}

void ScriptedPeer::send_at(Nanos when, Bytes bytes) {
  schedule_send(when, std::move(bytes));
}

void ScriptedPeer::schedule_send(Nanos when, Bytes bytes) {
  // Fired events stay in the list; cancelling them later is harmless.
  scheduled_.push_back(
      clock_.schedule_at(when, [this, bytes = std::move(bytes)] { send_now(bytes); }));
}

void ScriptedPeer::clear_received() {
  received_.clear();
  received_at_.clear();
  since_last_answer_.clear();
}

void ScriptedPeer::on_byte(std::uint8_t byte) {
  received_.push_back(byte);
  received_at_.push_back(clock_.now());
  since_last_answer_.push_back(byte);
  if (answers_.empty()) return;

  const Answer& next = answers_.front();
  // Compared from the end, so leading bytes do not matter: 01 05 matches a request of 05.
  if (since_last_answer_.size() < next.request.size() ||
      !std::equal(next.request.rbegin(), next.request.rend(), since_last_answer_.rbegin())) {
    return;
  }
  for (const Reply& reply : next.replies) schedule_send(clock_.now() + reply.delay, reply.bytes);
  answers_.pop_front();
  since_last_answer_.clear();
}

}  // namespace fpdrv::testing
