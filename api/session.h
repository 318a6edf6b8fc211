// A session of the library: a driver on a line to a printer, and what the C interface
// keeps for it between calls. Sessions are reached only through their handles (see
// SessionRegistry), so a stale or made-up handle is found out, never dereferenced.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "api/value_args.h"
#include "driver/link/driver.h"
#include "fpdrv/fpdrv.h"
#include "machine/machine.h"

namespace fpdrv::api {

class Session {
 public:
  // A session on the virtual printer in virtual time, or with a device_path on that
  // serial device in real time; options are already checked. A device that cannot be
  // opened throws machine::DeviceError, naming it and why.
  // With a replay_path, the printer is that recording's, in virtual time. options'
  // record_path records the session. A recording that cannot be read or written throws
  // machine::RecordingError.
  explicit Session(const fpdrv_options& options, const std::string& device_path = {},
                   const std::string& replay_path = {});
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Driver& driver() { return machine_->driver; }
  // The virtual machine; null for a session on a serial device.
  machine::VirtualMachine* virtual_machine() { return machine_->virtual_machine(); }
  fpdrv_text_encoding encoding() const { return encoding_; }

  // Around a host call: on a device the PC first catches up with the wall clock (time
  // passed between calls, delivering what arrived); in virtual time the wire record,
  // which only the callback reads, is dropped afterwards.
  void before_call(std::string_view function_name);
  void after_call();
  bool is_replay() { return machine_->replay() != nullptr; }
  // On a replay, where the driver's bytes first differed from the recording (with at_end,
  // also a recording that expected more), as text.
  std::optional<std::string> replay_divergence(bool at_end);

  void set_wire_callback(fpdrv_wire_callback callback, void* context);

  // While a device session's device is gone: what to tell the caller; empty otherwise.
  std::string lost_device_note() const;
  // The recording's file could not be written in full: why, the first time it is asked
  // after it happened (so the caller hears of it once); nullopt otherwise.
  std::optional<std::string> unreported_recording_failure();

  std::string detail;         // why the last call failed; empty after a success
  ValueArgs args;             // the host arguments of the call in progress
  std::string returned_text;  // the last journal, roll or display text handed back
  std::atomic<bool> busy{false};

 private:
  void pass_on(const machine::WireByte& byte) const;

  std::unique_ptr<machine::Machine> machine_;
  fpdrv_text_encoding encoding_;
  fpdrv_wire_callback wire_callback_ = nullptr;
  void* wire_context_ = nullptr;
  bool recording_failure_reported_ = false;
};

// The open sessions by handle. A handle is a number shown as a pointer; numbers count up
// and are never used twice, so a closed handle stays dead even when another session is
// open. Each use of a session holds it for the length of one call (Session::busy): a
// second use at the same time, and a close during a use, are refused.
class SessionRegistry {
 public:
  static SessionRegistry& instance();

  fpdrv_session* add(std::unique_ptr<Session> session);
  // FPDRV_ERR_BAD_SESSION or FPDRV_ERR_BUSY, or FPDRV_OK with the session destroyed.
  fpdrv_status remove(fpdrv_session* handle);

  // One call's hold on a session.
  class Lease {
   public:
    Lease(Session* session, fpdrv_status status) : session_(session), status_(status) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() {
      if (session_ != nullptr) session_->busy.store(false, std::memory_order_release);
    }
    fpdrv_status status() const { return status_; }
    Session& session() const { return *session_; }

   private:
    Session* session_;
    fpdrv_status status_;
  };
  Lease acquire(fpdrv_session* handle);

 private:
  std::mutex mutex_;
  std::uintptr_t next_id_ = 0x5E55;  // nothing special: not 0, not a small number
  std::unordered_map<std::uintptr_t, std::unique_ptr<Session>> open_;
};

}  // namespace fpdrv::api
