/*
 * Passes controls from the server's thread to the printer's loop and the printer's news back, with
 * one mutex over everything that changes. An order goes into a queue and wakes the loop through an
 * event descriptor; the loop takes it and answers through its promise. Each publish call updates
 * the kept model and appends a numbered event under the same lock. A reader therefore starts with
 * hello, notes the event id it gets, and asks events_after for what follows without losing or
 * repeating a change. Closing answers the orders still queued and releases the waiting readers.
 */
#include "web/exchange.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <system_error>

namespace fpdrv::web {

using nlohmann::json;

json journal_item_json(const JournalItem& item) {
  return {{"id", item.id},
          {"kind", item.kind},
          {"text", item.text},
          {"repeats", item.repeats},
          {"ms", item.ms}};
}

Exchange::Exchange() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  // A printer started again is another instance: a page that reconnects starts afresh.
  std::random_device random;
  instance_ = std::to_string(random()) + "-" + std::to_string(::getpid());
}

Exchange::~Exchange() {
  ::close(wake_fd_);
}

std::future<ControlOutcome> Exchange::order(ControlRequest request) {
  auto order = std::make_unique<ControlOrder>();
  order->request = std::move(request);
  // Taken before the order moves into the queue, since the loop may own and finish it from then
  // on.
  std::future<ControlOutcome> outcome = order->outcome.get_future();
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock that guards the queue, so an order is either refused here or is in
    // the queue when close() empties it. No caller is left waiting on an order nobody took.
    if (closed_) {
      order->outcome.set_value("the printer is stopping");
      return outcome;
    }
    orders_.push_back(std::move(order));
  }
  const std::uint64_t one = 1;
  // Only fails when the counter is full, and then the loop is woken already.
  [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  return outcome;
}

std::vector<std::unique_ptr<ControlOrder>> Exchange::take_orders() {
  std::uint64_t count = 0;
  // The counter is reset before the queue is emptied. An order that arrives in between is taken
  // now or wakes the loop again; the other way round, its wake-up could be erased while it still
  // waits. With nothing pending the read fails at once, because the descriptor does not block.
  [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
  std::lock_guard lock(mutex_);
  std::vector<std::unique_ptr<ControlOrder>> taken;
  while (!orders_.empty()) {
    taken.push_back(std::move(orders_.front()));
    orders_.pop_front();
  }
  return taken;
}

// Ids rise by one without gaps, which events_after uses to tell whether an event has been dropped.
void Exchange::append_event(std::string name, std::string data) {
  events_.push_back({next_event_++, std::move(name), std::move(data)});
  while (events_.size() > kKeptEvents) events_.pop_front();
  changed_.notify_all();
}

void Exchange::publish_state(std::string state, printer::DisplayPicture display) {
  std::lock_guard lock(mutex_);
  // Only the JSON text is compared, so a new display is stored only together with a changed state.
  if (state == state_) return;
  state_ = std::move(state);
  display_ = std::move(display);
  append_event("state", state_);
}

void Exchange::publish_roll(std::size_t first, std::vector<std::string> lines,
                            std::vector<std::size_t> cuts) {
  if (lines.empty() && cuts.empty()) return;
  std::lock_guard lock(mutex_);
  // The event copies the lines before they are moved into the model below.
  json event = {{"first", first}, {"lines", lines}, {"cuts", cuts}};
  if (roll_lines_.empty()) roll_first_ = first;
  // Lines lost between two looks (more than the printer keeps) leave a gap: start there.
  if (first != roll_first_ + roll_lines_.size()) {
    roll_lines_.clear();
    roll_cuts_.clear();
    roll_first_ = first;
  }
  for (std::string& line : lines) roll_lines_.push_back(std::move(line));
  for (std::size_t cut : cuts) roll_cuts_.push_back(cut);
  while (roll_lines_.size() > kKeptRollLines) {
    roll_lines_.pop_front();
    ++roll_first_;
  }
  while (!roll_cuts_.empty() && roll_cuts_.front() <= roll_first_) roll_cuts_.pop_front();
  append_event("roll", event.dump());
}

void Exchange::publish_journal(std::vector<JournalItem> items) {
  if (items.empty()) return;
  std::lock_guard lock(mutex_);
  json event = json::array();
  for (JournalItem& item : items) {
    event.push_back(journal_item_json(item));
    // A repeated id replaces the newest item, so a growing repeat count takes one place in the
    // journal. Only the last item is compared.
    if (!journal_.empty() && journal_.back().id == item.id) {
      journal_.back() = std::move(item);
    } else {
      journal_.push_back(std::move(item));
    }
  }
  while (journal_.size() > kKeptJournalItems) journal_.pop_front();
  append_event("journal", event.dump());
}

std::string Exchange::hello(std::uint64_t& last_event) const {
  std::lock_guard lock(mutex_);
  json journal = json::array();
  for (const JournalItem& item : journal_) journal.push_back(journal_item_json(item));
  // The state is kept as text and parsed here, so that it nests as an object and not as a quoted
  // string.
  const json model = {{"instance", instance_},
                      {"state", json::parse(state_)},
                      {"roll",
                       {{"first", roll_first_},
                        {"lines", std::vector<std::string>(roll_lines_.begin(), roll_lines_.end())},
                        {"cuts", std::vector<std::size_t>(roll_cuts_.begin(), roll_cuts_.end())}}},
                      {"journal", journal}};
  // Read under the same lock as the model, so the id matches exactly what the model contains.
  last_event = next_event_ - 1;
  return model.dump();
}

bool Exchange::events_after(std::uint64_t after, std::chrono::milliseconds wait,
                            std::vector<PageEvent>& out) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, wait, [&] { return closed_ || next_event_ - 1 > after; });
  if (closed_) return false;
  // The wait ran out with no news: true with nothing added tells the reader to ask again with the
  // same id.
  if (next_event_ - 1 <= after) return true;
  // With after at 7, the next event needed is 8. If the oldest kept is 9, event 8 is gone and the
  // reader must start over; if it is 8, nothing was missed.
  if (events_.empty() || events_.front().id > after + 1) return false;
  for (const PageEvent& event : events_) {
    if (event.id > after) out.push_back(event);
  }
  return true;
}

printer::RollPicture Exchange::roll() const {
  std::lock_guard lock(mutex_);
  printer::RollPicture picture;
  picture.lines.assign(roll_lines_.begin(), roll_lines_.end());
  // Cuts are stored as counts over the whole roll and become relative to the kept lines: a cut at
  // 12 with roll_first_ at 10 becomes 2.
  for (std::size_t cut : roll_cuts_) picture.cuts.push_back(cut - roll_first_);
  return picture;
}

printer::DisplayPicture Exchange::display() const {
  std::lock_guard lock(mutex_);
  return display_;
}

std::string Exchange::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void Exchange::close() {
  std::deque<std::unique_ptr<ControlOrder>> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // The orders are moved out under the lock and answered after it is released, so a woken caller
    // can use the exchange at once.
    left.swap(orders_);
    changed_.notify_all();
  }
  for (auto& order : left) order->outcome.set_value("the printer is stopping");
}

bool Exchange::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace fpdrv::web
