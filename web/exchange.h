// What passes between the printer's loop and the page's server thread, and nothing else:
// controls one way, what the printer shows the other. The server never touches the
// printer: it queues a control here and waits for its outcome, which the loop hands back
// once it has applied it (woken through wake_fd(), which its pacer watches); the loop
// publishes the printer's state and news here, and the server reads them.
//
// What the page shows is kept here as the page's model: the state, the newest roll
// lines with their cuts and the newest journal items. A page that connects gets the
// whole model ("hello"), then each change as an event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "printer/pictures.h"
#include "web/control_json.h"

namespace fpdrv::web {

using ControlOutcome = std::optional<std::string>;  // an error, or nullopt when applied

struct ControlOrder {
  ControlRequest request;
  std::promise<ControlOutcome> outcome;
};

struct JournalItem {
  std::uint64_t id = 0;
  std::string kind;  // "command", "refused", "goods_name", "dropped"; "control" for a switch
  std::string text;
  std::uint64_t repeats = 1;
  std::int64_t ms = 0;  // when, in milliseconds of the printer's time
};

struct PageEvent {
  std::uint64_t id = 0;
  std::string name;  // "state", "roll", "journal"
  std::string data;  // JSON
};

class Exchange {
 public:
  static constexpr std::size_t kKeptRollLines = 5000;
  static constexpr std::size_t kKeptJournalItems = 500;
  static constexpr std::size_t kKeptEvents = 2000;

  Exchange();  // throws std::system_error when no event descriptor can be made
  ~Exchange();
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // ---- The server's side.
  // Queues a control for the loop; its outcome comes through the future.
  std::future<ControlOutcome> order(ControlRequest request);
  // The whole model as one JSON object: {"instance", "state", "roll", "journal"}, and the
  // id of the last event it includes.
  std::string hello(std::uint64_t& last_event) const;
  // Events after `after`, waiting up to `wait` for one; false when the events after it
  // are gone (the reader fell behind: it starts again from a hello) or the exchange is
  // closing.
  bool events_after(std::uint64_t after, std::chrono::milliseconds wait,
                    std::vector<PageEvent>& out) const;
  // The roll as the page has it, and the display.
  printer::RollPicture roll() const;
  printer::DisplayPicture display() const;
  std::string state() const;
  // Wakes every waiting reader and makes them stop.
  void close();
  bool closed() const;

  // ---- The loop's side.
  int wake_fd() const { return wake_fd_; }
  std::vector<std::unique_ptr<ControlOrder>> take_orders();
  // The printer's state (JSON) and its display; published when it changed.
  void publish_state(std::string state, printer::DisplayPicture display);
  // Lines printed, the first of them the `first`-th ever, and cuts (as line counts).
  void publish_roll(std::size_t first, std::vector<std::string> lines,
                    std::vector<std::size_t> cuts);
  // New or changed journal items (a changed one keeps its id).
  void publish_journal(std::vector<JournalItem> items);

 private:
  void append_event(std::string name, std::string data);  // mutex held

  int wake_fd_ = -1;
  std::string instance_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool closed_ = false;
  std::deque<std::unique_ptr<ControlOrder>> orders_;
  std::deque<PageEvent> events_;
  std::uint64_t next_event_ = 1;
  // The model.
  std::string state_ = "{}";
  printer::DisplayPicture display_;
  std::deque<std::string> roll_lines_;
  std::size_t roll_first_ = 0;  // the number of the first kept line
  std::deque<std::size_t> roll_cuts_;
  std::deque<JournalItem> journal_;
};

nlohmann::json journal_item_json(const JournalItem& item);

}  // namespace fpdrv::web
