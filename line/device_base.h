// What every kind of serial device in real time is (a port through libserialport, a
// terminal, a pseudo-terminal we created): its interface, the bytes it has not taken yet,
// and its lost state. Reads and writes never block; the caller waits on fd().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "emu/serial_line.h"

namespace fpdrv::line {

// Opening a device failed; the message names the path and the reason.
class DeviceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ModemInputs {
  bool cts = true;
  bool dsr = true;
  friend bool operator==(const ModemInputs&, const ModemInputs&) = default;
};

class Device {
 public:
  virtual ~Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& path() const { return path_; }
  // The descriptor to wait on for input; -1 once the device is lost.
  virtual int fd() const = 0;
  // What is waiting, up to buffer's size; 0 when nothing is. A hang-up or an I/O error
  // makes the device lost (reads give 0 from then on, writes are dropped).
  virtual std::size_t read_available(std::span<std::uint8_t> buffer) = 0;
  // Queues bytes to send; what the device does not take at once is retried by flush().
  void write(std::span<const std::uint8_t> bytes);
  // Sends what write() could not; true when nothing is left waiting.
  bool flush();
  bool has_unsent() const { return !unsent_.empty(); }
  std::size_t unsent_bytes() const { return unsent_.size(); }
  // The device's speed, data bits, parity and stop bits.
  virtual void configure(const emu::LineFormat& format) = 0;
  // CTS and DSR; a device without modem lines reads both as asserted.
  virtual ModemInputs modem_inputs() = 0;
  virtual void set_modem_outputs(bool dtr, bool rts) = 0;
  // True when the device has modem lines (a pseudo-terminal has none).
  virtual bool has_modem_lines() const = 0;

  bool lost() const { return !lost_reason_.empty(); }
  const std::string& lost_reason() const { return lost_reason_; }
  // The device has gone away (a hang-up seen by the caller); closes it.
  void mark_lost(std::string reason);

 protected:
  explicit Device(std::string path) : path_(std::move(path)) {}
  // Writes without blocking; returns the bytes taken, or -1 with errno set.
  virtual long write_some(std::span<const std::uint8_t> bytes) = 0;
  virtual void close_device() = 0;

 private:
  static constexpr std::size_t kMaxUnsent = 64 * 1024;
  std::string path_;
  std::string lost_reason_;
  std::string unsent_;
};

// Why a read or write failed, as a lost device reports it.
std::string io_error_text(int error_number);

}  // namespace fpdrv::line
