// An 8250/16450 UART (no FIFO) in virtual time: divisor latch, line format, interrupt
// causes with their priorities, modem control with loop-back, line and modem status.
#pragma once

#include <cstdint>
#include <functional>

#include "emu/io_device.h"
#include "emu/serial_line.h"
#include "emu/virtual_clock.h"
#include "platform/uart_registers.h"

namespace fpdrv::emu {

class Uart final : public IoDevice {
 public:
  explicit Uart(VirtualClock& clock);
  ~Uart();
  Uart(const Uart&) = delete;
  Uart& operator=(const Uart&) = delete;

  // Processor side: registers at offsets 0 to 7, with the chip's read side effects
  // (RBR clears data ready, LSR clears the error bits, MSR the change bits, IIR a shown
  // THR-empty cause). Writes to LSR, MSR and FCR have no effect.
  RegisterRead read(std::uint16_t offset) override {
    std::uint8_t value = 0;
    if (read_status(offset, value)) return RegisterRead{value, false};
    return read_register(offset);
  }
  // A poll of LSR or MSR with nothing to clear, the most common read, inline: true with
  // the value; false for any other read (read() then).
  bool read_status(std::uint16_t offset, std::uint8_t& value) const {
    if (offset >= uart_reg::UART_REGISTER_COUNT) return false;
    const PollEntry polled = poll_entries_[offset];
    if (polled == kNotPolled) return false;
    value = static_cast<std::uint8_t>(polled);
    return true;
  }
  // For each register, what a read gives when it has no side effects (LSR with no error
  // bit, MSR with no change bit), tagged with the register's port number above it, or
  // kNotPolled (every other register, and a status register with something to clear).
  // Kept up to date after every change of state, in the UART's own table or in one its
  // owner shares (eight entries, by register, for the ports from first_port on): the
  // emulated PC answers the common poll from its port table without calling the UART,
  // and the tagged entry is the read its idle-skip detector compares.
  using PollEntry = std::uint32_t;
  static constexpr PollEntry kNotPolled = ~PollEntry{0};
  // nullptr: the UART's own table again (ports 0 to 7).
  void share_poll_entries(PollEntry* registers, std::uint16_t first_port);
  // The common write, a byte for an idle transmitter, inline: it goes straight to the shift
  // register (THR is empty again at once, TEMT when the frame has passed).
  void write(std::uint16_t offset, std::uint8_t value) override {
    if (offset == uart_reg::UART_TX && !shift_busy_ && !dlab()) {
      thr_ = value;
      start_transmit();
      transmitter_changed();
      return;
    }
    write_register(offset, value);
  }
  // A register's value without side effects, for tests and traces (DLAB honoured).
  std::uint8_t peek(std::uint16_t offset) const;

  // The IRQ line as a PC board routes it: the chip's interrupt output gated by OUT2.
  // In loop-back mode the outputs are inactive, so the IRQ line is low.
  bool irq_line() const { return irq_line_; }
  // Called with the new level whenever irq_line() changes.
  void set_irq_listener(std::function<void(bool level)> listener) {
    irq_function_ = std::move(listener);
    irq_callback_ = irq_function_ ? &Uart::call_irq_function : nullptr;
    irq_context_ = this;
  }
  // The same as a plain callback and its context (the PC's own wiring, no std::function).
  using IrqCallback = void (*)(void* context, bool level);
  void set_irq_listener(IrqCallback callback, void* context) {
    irq_function_ = nullptr;
    irq_callback_ = callback;
    irq_context_ = context;
  }

  // Line side. The line calls these; in loop-back mode line input is ignored.
  void connect_line(UartLine* line);     // nullptr disconnects
  void on_line_byte(std::uint8_t byte);  // a byte in this UART's format has arrived
  // A byte in another format has arrived: the framing error is reported in LSR, and no
  // data is made of it (a real chip would load whatever bits it sampled).
  void on_line_framing_error();
  // A byte in this UART's format that arrived damaged: it is readable, with its PE or FE
  // bit in LSR.
  void on_line_damaged_byte(std::uint8_t byte, LineError error);
  void on_line_modem_inputs(bool cts, bool dsr);

  // The format the UART sends and expects, from LCR and the divisor latch.
  LineFormat line_format() const { return format_; }
  // Time of one byte on the wire: bits per byte x 16 x divisor / 1.8432 MHz.
  Nanos frame_time() const { return frame_time_; }
  std::uint16_t divisor() const { return divisor_; }
  // DTR and RTS as the line sees them (off in loop-back mode).
  bool line_dtr() const;
  bool line_rts() const;

 private:
  RegisterRead read_register(std::uint16_t offset);
  void write_register(std::uint16_t offset, std::uint8_t value);
  std::uint8_t line_status() const { return lsr_receiver_ | lsr_transmitter_; }
  // THRE and TEMT kept as LSR shows them, after every change of THR or the shift register.
  void note_transmitter() {
    std::uint8_t bits = 0;
    if (thr_empty_) bits |= uart_reg::UART_LSR_THRE;
    if (thr_empty_ && !shift_busy_) bits |= uart_reg::UART_LSR_TEMT;
    lsr_transmitter_ = bits;
  }
  std::uint8_t modem_status() const { return msr_lines_ | msr_deltas_; }
  std::uint8_t interrupt_id() const;
  bool dlab() const { return (lcr_ & uart_reg::UART_LCR_DLAB) != 0; }
  bool loopback() const { return (mcr_ & uart_reg::UART_MCR_LOOP) != 0; }
  void receive(std::uint8_t byte);
  // THR moves to the shift register: THRE comes up now, TEMT when the frame has passed.
  void start_transmit() {
    tsr_ = thr_;
    thr_empty_ = true;
    thr_interrupt_ = true;
    shift_busy_ = true;
    note_transmitter();
    shift_format_ = format_;
    shift_done_.arm_in(frame_time_);
  }
  // The frame has left the shift register: a plain clock callback, no std::function.
  static void shift_done(void* uart);
  void finish_transmit();
  void update_modem_lines();
  // After every change of state: the poll values and the IRQ line.
  void update_irq();
  // After a change of the transmitter alone (THR, the shift register, the THR-empty
  // cause): LSR's entry, and the IRQ line only while the THR-empty cause is enabled; no
  // other cause has changed, so the line cannot have otherwise.
  void transmitter_changed() {
    publish_line_status_entry();
    if (ier_ & uart_reg::UART_IER_THRI) update_irq();
  }
  void publish_line_status_entry() {
    using namespace uart_reg;
    poll_entries_[UART_LSR] = (lsr_receiver_ & UART_LSR_ERRORS) != 0
                                  ? kNotPolled
                                  : (poll_tag_ + (PollEntry{UART_LSR} << 8)) | line_status();
  }
  void publish_poll_entries() {
    using namespace uart_reg;
    publish_line_status_entry();
    poll_entries_[UART_MSR] =
        msr_deltas_ != 0 ? kNotPolled : (poll_tag_ + (PollEntry{UART_MSR} << 8)) | modem_status();
  }
  static void call_irq_function(void* uart, bool level);
  // Recomputes the line format and the frame time after LCR or the divisor changed.
  void update_format();

  VirtualClock& clock_;
  UartLine* line_ = nullptr;
  std::function<void(bool)> irq_function_;
  IrqCallback irq_callback_ = nullptr;
  void* irq_context_ = nullptr;

  std::uint8_t rbr_ = 0;
  std::uint8_t thr_ = 0;
  std::uint8_t tsr_ = 0;  // byte in the transmit shift register
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scr_ = 0;
  std::uint16_t divisor_ = 12;     // reset value chosen: 9600 bit/s
  std::uint8_t lsr_receiver_ = 0;  // DR and the error bits
  std::uint8_t msr_lines_ = 0;     // CTS, DSR, RI, DCD
  std::uint8_t msr_deltas_ = 0;    // their change bits
  bool thr_empty_ = true;
  bool shift_busy_ = false;
  std::uint8_t lsr_transmitter_ = uart_reg::UART_LSR_THRE | uart_reg::UART_LSR_TEMT;
  bool thr_interrupt_ = false;  // THR-empty cause latched, until IIR shows it or THR is written
  LineFormat shift_format_{};   // format of the byte being shifted out
  VirtualClock::Timer shift_done_{clock_, &Uart::shift_done, this};
  LineFormat format_{};  // from LCR and the divisor latch
  // The divisor above LCR's format bits that format_ was made from (none at first).
  std::uint32_t format_key_ = ~std::uint32_t{0};
  Nanos frame_time_ = 0;
  bool line_cts_ = false;
  bool line_dsr_ = false;
  bool irq_line_ = false;
  bool shown_dtr_ = false;
  bool shown_rts_ = false;
  PollEntry own_poll_entries_[uart_reg::UART_REGISTER_COUNT];
  PollEntry* poll_entries_ = own_poll_entries_;
  PollEntry poll_tag_ = 0;  // the first port's number, shifted above the value
};

}  // namespace fpdrv::emu
