#include "emu/uart.h"

#include "platform/uart_registers.h"

namespace fpdrv::emu {

using namespace uart_reg;

Uart::Uart(VirtualClock& clock) : clock_(clock) {
  update_format();
  share_poll_entries(nullptr, 0);
}

void Uart::share_poll_entries(PollEntry* registers, std::uint16_t first_port) {
  poll_entries_ = registers != nullptr ? registers : own_poll_entries_;
  poll_tag_ = registers != nullptr ? PollEntry{first_port} << 8 : 0;
  for (std::uint16_t offset = 0; offset < UART_REGISTER_COUNT; ++offset) {
    poll_entries_[offset] = kNotPolled;
  }
  publish_poll_entries();
}

Uart::~Uart() {
  if (line_ != nullptr) line_->on_uart_destroyed();
}

void Uart::connect_line(UartLine* line) {
  line_ = line;
  shown_dtr_ = line_dtr();
  shown_rts_ = line_rts();
}

bool Uart::line_dtr() const {
  return !loopback() && (mcr_ & UART_MCR_DTR) != 0;
}
bool Uart::line_rts() const {
  return !loopback() && (mcr_ & UART_MCR_RTS) != 0;
}

// The highest-priority cause that is pending and enabled (inline: update_irq asks after
// every change of state).
inline std::uint8_t Uart::interrupt_id() const {
  if ((ier_ & UART_IER_RLSI) && (lsr_receiver_ & UART_LSR_ERRORS)) return UART_IIR_RLSI;
  if ((ier_ & UART_IER_RDI) && (lsr_receiver_ & UART_LSR_DR)) return UART_IIR_RDI;
  if ((ier_ & UART_IER_THRI) && thr_interrupt_) return UART_IIR_THRI;
  if ((ier_ & UART_IER_MSI) && msr_deltas_ != 0) return UART_IIR_MSI;
  return UART_IIR_NO_INT;
}

std::uint8_t Uart::peek(std::uint16_t offset) const {
  switch (offset) {
    case UART_RX:
      return dlab() ? static_cast<std::uint8_t>(divisor_ & 0xFF) : rbr_;
    case UART_IER:
      return dlab() ? static_cast<std::uint8_t>(divisor_ >> 8) : ier_;
    case UART_IIR:
      return interrupt_id();
    case UART_LCR:
      return lcr_;
    case UART_MCR:
      return mcr_;
    case UART_LSR:
      return line_status();
    case UART_MSR:
      return modem_status();
    case UART_SCR:
      return scr_;
    default:
      return 0xFF;
  }
}

RegisterRead Uart::read_register(std::uint16_t offset) {
  bool side_effect = false;
  std::uint8_t value = 0;
  switch (offset) {
    case UART_LSR:
      value = line_status();
      if (lsr_receiver_ & UART_LSR_ERRORS) {
        lsr_receiver_ &= static_cast<std::uint8_t>(~UART_LSR_ERRORS);
        side_effect = true;
      }
      break;
    case UART_MSR:
      value = modem_status();
      if (msr_deltas_ != 0) {
        msr_deltas_ = 0;
        side_effect = true;
      }
      break;
    case UART_RX:
      value = peek(offset);
      if (!dlab() && (lsr_receiver_ & UART_LSR_DR)) {
        lsr_receiver_ &= static_cast<std::uint8_t>(~UART_LSR_DR);
        side_effect = true;
      }
      break;
    case UART_IIR:
      value = interrupt_id();
      // Reading IIR clears a THR-empty cause only when it is the one shown.
      if (value == UART_IIR_THRI) {
        thr_interrupt_ = false;
        side_effect = true;
      }
      break;
    default:
      value = peek(offset);
      break;
  }
  if (side_effect) update_irq();
  return RegisterRead{value, side_effect};
}

// Only IER and MCR touch the interrupt causes, their enables or the IRQ gate: the rest
// (divisor, LCR, SCR, the registers a 16450 ignores) leave the line and the poll entries
// as they are, so they skip the recomputation.
void Uart::write_register(std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case UART_TX:
      if (dlab()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0xFF00) | value);
        update_format();
        return;
      }
      thr_ = value;
      thr_empty_ = false;
      note_transmitter();
      thr_interrupt_ = false;
      if (!shift_busy_) start_transmit();
      transmitter_changed();
      return;
    case UART_IER:
      if (dlab()) {
        divisor_ = static_cast<std::uint16_t>((divisor_ & 0x00FF) | (value << 8));
        update_format();
        return;
      }
      // Enabling the THR-empty interrupt while THR is empty raises it at once.
      if (!(ier_ & UART_IER_THRI) && (value & UART_IER_THRI) && thr_empty_) thr_interrupt_ = true;
      ier_ = value & UART_IER_MASK;
      break;
    case UART_LCR:
      // Break (SBC) is stored but sends nothing.
      lcr_ = value;
      update_format();
      return;
    case UART_MCR:
      mcr_ = value & UART_MCR_MASK;
      update_modem_lines();
      if (line_ != nullptr && (line_dtr() != shown_dtr_ || line_rts() != shown_rts_)) {
        shown_dtr_ = line_dtr();
        shown_rts_ = line_rts();
        line_->on_uart_modem_control(shown_dtr_, shown_rts_);
      }
      break;
    case UART_SCR:
      scr_ = value;
      return;
    default:  // FCR (no FIFO on a 16450), LSR and MSR (factory test only)
      return;
  }
  update_irq();
}

void Uart::update_format() {
  // Drivers rewrite LCR and the divisor around every configuration (DLAB on and off):
  // the format changes only when its own bits or the divisor do.
  constexpr std::uint8_t kFormatBits =
      UART_LCR_WLEN_MASK | UART_LCR_STOP | UART_LCR_PARITY | UART_LCR_EPAR | UART_LCR_SPAR;
  const std::uint32_t key = static_cast<std::uint32_t>(divisor_) << 8 | (lcr_ & kFormatBits);
  if (key == format_key_) return;
  format_key_ = key;
  LineFormat format;
  const std::uint32_t divisor = divisor_ == 0 ? 0x10000 : divisor_;  // 0 divides by 65536
  const std::uint32_t bit_clock = UART_INPUT_CLOCK_HZ / UART_CLOCKS_PER_BIT;
  format.bits_per_second = (bit_clock + divisor / 2) / divisor;
  format.data_bits = static_cast<std::uint8_t>(5 + (lcr_ & UART_LCR_WLEN_MASK));
  // 1.5 stop bits (5 data bits with STOP) count as 2.
  format.stop_bits = (lcr_ & UART_LCR_STOP) ? 2 : 1;
  if (!(lcr_ & UART_LCR_PARITY)) {
    format.parity = Parity::none;
  } else if (lcr_ & UART_LCR_SPAR) {
    format.parity = (lcr_ & UART_LCR_EPAR) ? Parity::space : Parity::mark;
  } else {
    format.parity = (lcr_ & UART_LCR_EPAR) ? Parity::even : Parity::odd;
  }
  format_ = format;
  const Nanos divisor_nanos = divisor_ == 0 ? 0x10000 : divisor_;
  frame_time_ = static_cast<Nanos>(format.bits_per_byte()) * UART_CLOCKS_PER_BIT * divisor_nanos *
                kSecond / UART_INPUT_CLOCK_HZ;
}

void Uart::on_line_byte(std::uint8_t byte) {
  if (!loopback()) receive(byte);
}

void Uart::on_line_framing_error() {
  if (loopback()) return;
  // The garbled byte is not made readable.
  lsr_receiver_ |= UART_LSR_FE;
  update_irq();
}

void Uart::on_line_damaged_byte(std::uint8_t byte, LineError error) {
  if (loopback()) return;
  if (error == LineError::parity) lsr_receiver_ |= UART_LSR_PE;
  if (error == LineError::framing) lsr_receiver_ |= UART_LSR_FE;
  receive(byte);
}

void Uart::on_line_modem_inputs(bool cts, bool dsr) {
  line_cts_ = cts;
  line_dsr_ = dsr;
  update_modem_lines();
  update_irq();
}

// A byte reaches RBR; one still unread there is overwritten and flagged as overrun.
void Uart::receive(std::uint8_t byte) {
  if (lsr_receiver_ & UART_LSR_DR) lsr_receiver_ |= UART_LSR_OE;
  rbr_ = byte;
  lsr_receiver_ |= UART_LSR_DR;
  update_irq();
}

void Uart::shift_done(void* uart) {
  static_cast<Uart*>(uart)->finish_transmit();
}

void Uart::finish_transmit() {
  shift_busy_ = false;
  note_transmitter();
  const LineFormat format = shift_format_;
  const std::uint8_t sent = tsr_ & format.data_mask();  // bits above the data bits are not sent
  if (!thr_empty_) start_transmit();                    // the next byte follows back to back
  if (loopback()) {
    receive(sent);
  } else if (line_ != nullptr) {
    line_->on_uart_transmit(sent, format);
  }
  transmitter_changed();
}

// The MSR line bits: from the line, or in loop-back from MCR (RTS->CTS, DTR->DSR,
// OUT1->RI, OUT2->DCD). Changes set the delta bits; RI sets TERI only when it drops.
void Uart::update_modem_lines() {
  std::uint8_t lines = 0;
  if (loopback()) {
    if (mcr_ & UART_MCR_RTS) lines |= UART_MSR_CTS;
    if (mcr_ & UART_MCR_DTR) lines |= UART_MSR_DSR;
    if (mcr_ & UART_MCR_OUT1) lines |= UART_MSR_RI;
    if (mcr_ & UART_MCR_OUT2) lines |= UART_MSR_DCD;
  } else {
    if (line_cts_) lines |= UART_MSR_CTS;
    if (line_dsr_) lines |= UART_MSR_DSR;
  }
  const std::uint8_t changed = lines ^ msr_lines_;
  if (changed & UART_MSR_CTS) msr_deltas_ |= UART_MSR_DCTS;
  if (changed & UART_MSR_DSR) msr_deltas_ |= UART_MSR_DDSR;
  if ((changed & UART_MSR_RI) && !(lines & UART_MSR_RI)) msr_deltas_ |= UART_MSR_TERI;
  if (changed & UART_MSR_DCD) msr_deltas_ |= UART_MSR_DDCD;
  msr_lines_ = lines;
}

// Recomputes the poll entries and the IRQ line after every change of state. The OUT2 gate
// is tested first: it is cheaper than finding the cause, and often closed. (A branch-free
// gathering of the pending causes measured more instructions than this chain.)
void Uart::update_irq() {
  publish_poll_entries();
  const bool level = (mcr_ & UART_MCR_OUT2) && !loopback() && interrupt_id() != UART_IIR_NO_INT;
  if (level == irq_line_) return;
  irq_line_ = level;
  if (irq_callback_ != nullptr) irq_callback_(irq_context_, level);
}

void Uart::call_irq_function(void* uart, bool level) {
  static_cast<Uart*>(uart)->irq_function_(level);
}

}  // namespace fpdrv::emu
