// Fires the armed fault plans (printer/fault_plan.h) at their exact point inside a command.
//
// Each command is counted for the plans waiting at its admission (ESC and the command byte
// have arrived) or at its execution (carried_out); the first one due fires there and is
// spent. A plan fired at a command's admission is that command's one plan. Firing shapes
// the answer through the AnswerSender, makes the printer silent for a while or cuts its
// power; what the printer's state loses with the power is the listener's to say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "printer/answer_sender.h"
#include "printer/command_receiver.h"
#include "printer/fault_plan.h"
#include "printer/harness_settings.h"

namespace fpdrv::printer {

// A plan armed, with how many matching commands it has seen.
struct ArmedFault {
  FaultPlan plan;
  std::uint32_t seen = 0;
};

// What a plan fired at a command's admission makes of the command.
enum class AdmissionFault : std::uint8_t {
  none,  // nothing, or only its answer is affected: the printer decides as usual
  lost,  // the printer stopped before doing or answering anything
  nak,   // refused with NAK
};

// The printer, as fired plans reach it.
class FaultListener {
 public:
  // A journal line: a plan fired, the printer fell silent or answers again, the power
  // went or came back.
  virtual void note_event(std::string_view text) = 0;
  // The power failed: the printer drops what it loses without power and adds to text
  // what that was ("; the open receipt is void").
  virtual void power_lost(std::string& text) = 0;

 protected:
  ~FaultListener() = default;
};

class FaultFiring {
 public:
  FaultFiring(emu::VirtualClock& clock, emu::LinePort& port, AnswerSender& sender,
              CommandReceiver& receiver, HarnessSettings& settings, FaultListener& listener)
      : clock_(clock),
        port_(port),
        sender_(sender),
        receiver_(receiver),
        settings_(settings),
        listener_(listener) {}
  ~FaultFiring();
  FaultFiring(const FaultFiring&) = delete;
  FaultFiring& operator=(const FaultFiring&) = delete;

  // nullopt when armed, else why the plan cannot be (nothing changes).
  std::optional<std::string> arm(const FaultPlan& plan);
  // Disarms every plan and ends what a fired one left: its silence, a power loss (the
  // power comes back).
  void clear();

  // ESC and code have arrived. Without an armed plan (the common case) nothing is counted.
  AdmissionFault at_admission(std::uint8_t code) {
    fired_at_admission_ = false;
    if (armed_.empty()) return AdmissionFault::none;
    return fire_at_admission(code);
  }
  // The command was carried out (usable: its arguments were). Called for every command
  // taken whole, after its admission for one with an ESC prefix.
  void at_execution(const ReceivedCommand& command, bool usable) {
    // One plan fires at most for one command: a plan fired at its admission has its turn.
    const bool fired_before = command.code && fired_at_admission_;
    fired_at_admission_ = false;
    if (!usable || fired_before || armed_.empty()) return;
    fire_at_execution(command);
  }

  // The receiver is silent while the harness, a plan or a power loss says so.
  void update_silence();

  const std::vector<ArmedFault>& armed() const { return armed_; }
  bool powered() const { return !power_off_; }

 private:
  AdmissionFault fire_at_admission(std::uint8_t code);
  void fire_at_execution(const ReceivedCommand& command);
  std::optional<FaultPlan> due_fault(std::optional<std::uint8_t> code, bool at_execution);
  AnswerFault answer_fault(const FaultPlan& plan, std::size_t position);
  void fire_on_execution(const ReceivedCommand& command, const FaultPlan& plan);
  void go_silent(std::uint32_t ms);
  void lose_power(std::uint32_t off_ms);
  void restore_power();

  emu::VirtualClock& clock_;
  emu::LinePort& port_;
  AnswerSender& sender_;
  CommandReceiver& receiver_;
  HarnessSettings& settings_;
  FaultListener& listener_;

  std::vector<ArmedFault> armed_;
  bool fired_at_admission_ = false;  // for the command being received
  bool plan_silent_ = false;
  bool power_off_ = false;
  std::optional<emu::VirtualClock::EventId> silence_end_;
  std::optional<emu::VirtualClock::EventId> power_back_;
};

}  // namespace fpdrv::printer
