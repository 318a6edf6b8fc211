#include "emu/emulated_pc.h"

#include <algorithm>
#include <stdexcept>

#include "emu/scaled_count.h"
#include "platform/pic_registers.h"
#include "platform/uart_registers.h"

namespace fpdrv::emu {

namespace {

constexpr std::uint8_t kEmptyBusValue = 0xFF;  // read from a port with nothing behind it

// Tick period as a fraction: kPitCountsPerTick / kPitHz seconds.
constexpr std::int64_t kTickNumerator = kPitCountsPerTick * kSecond;

// Whole ticks in `elapsed` nanoseconds.
std::int64_t ticks_in(Nanos elapsed) {
  return ScaledCount<kPitHz, kTickNumerator>::of(elapsed);
}

// The first nanosecond at which `tick` whole ticks have passed: ceil(tick x numerator /
// kPitHz), split into the whole and the fractional nanoseconds of a tick so that it
// stays in 64 bits (exact for any tick count below 2^40, far beyond any session).
constexpr Nanos kTickWholeNanos = static_cast<Nanos>(kTickNumerator / kPitHz);
constexpr Nanos kTickFractionNanos = static_cast<Nanos>(kTickNumerator % kPitHz);
Nanos tick_edge(std::int64_t tick) {
  return tick * kTickWholeNanos + (tick * kTickFractionNanos + kPitHz - 1) / kPitHz;
}

}  // namespace

EmulatedPc::EmulatedPc() : EmulatedPc(std::make_unique<VirtualClock>(), nullptr) {}

EmulatedPc::EmulatedPc(VirtualClock& clock) : EmulatedPc(nullptr, &clock) {}

EmulatedPc::EmulatedPc(std::unique_ptr<VirtualClock> own_clock, VirtualClock* shared_clock)
    : own_clock_(std::move(own_clock)),
      clock_(shared_clock != nullptr ? shared_clock : own_clock_.get()) {
  // UARTs fill whole blocks of ports, so a port's register is its number within its block.
  static_assert(pc::kComPorts[1].base % kPortBlock == 0 &&
                pc::kComPorts[2].base % kPortBlock == 0 &&
                pc::kComPorts[3].base % kPortBlock == 0 && pc::kComPorts[4].base % kPortBlock == 0);
  static_assert(pc::kComPorts[1].irq < 8 && pc::kComPorts[2].irq < 8 && pc::kComPorts[3].irq < 8 &&
                pc::kComPorts[4].irq < 8);
  poll_entries_.fill(Uart::kNotPolled);
  for (int port = 1; port <= 4; ++port) {
    auto& uart = uarts_[static_cast<std::size_t>(port)];
    uart = std::make_unique<Uart>(*clock_);
    const int irq = pc::kComPorts[static_cast<std::size_t>(port)].irq;
    IrqWire& wire = irq_wires_[static_cast<std::size_t>(port)];
    wire = {this, irq, static_cast<std::uint8_t>(1u << port)};
    uart->set_irq_listener(&EmulatedPc::on_uart_irq, &wire);
    const std::uint16_t base = pc::kComPorts[static_cast<std::size_t>(port)].base;
    static_assert(uart_reg::UART_REGISTER_COUNT == kPortBlock);
    port_map_[base / kPortBlock] = {uart.get(), base, uart_reg::UART_REGISTER_COUNT};
    uart_at_[base / kPortBlock] = uart.get();
    uart->share_poll_entries(&poll_entries_[base], base);
  }
  static_assert(pic_reg::PIC_COMMAND % kPortBlock == 0 &&
                pic_reg::PIC_IMR == pic_reg::PIC_COMMAND + 1);
  port_map_[pic_reg::PIC_COMMAND / kPortBlock] = {&pic_, pic_reg::PIC_COMMAND, 2};
  set_time_of_day(kDefaultTimeOfDay);
  clock_->add_fire_observer(&EmulatedPc::on_events_fired, this);
}

void EmulatedPc::on_events_fired(void* pc) {
  static_cast<EmulatedPc*>(pc)->forget_polls();
}

// The UARTs go before the clock they schedule on (members are destroyed in reverse).
EmulatedPc::~EmulatedPc() {
  clock_->remove_fire_observer(this);
  for (auto& uart : uarts_) uart.reset();
}

Uart& EmulatedPc::uart(int com_port_1_to_4) {
  if (com_port_1_to_4 < 1 || com_port_1_to_4 > 4) throw std::out_of_range("COM port not 1 to 4");
  return *uarts_[static_cast<std::size_t>(com_port_1_to_4)];
}

// Ports with nothing behind them answer 0xFF and ignore writes (device_at gives nullptr).

std::uint8_t EmulatedPc::in8_stepping(std::uint16_t port) {
  clock_->advance_by(call_cost_);
  return read_after_step(port);
}

std::uint8_t EmulatedPc::in8_after_step(std::uint16_t port) {
  return read_after_step(port);
}

std::uint8_t EmulatedPc::read_after_step(std::uint16_t port) {
  RegisterRead read{kEmptyBusValue, false};
  if (Uart* uart = uart_at(port)) {
    read = uart->read(port % kPortBlock);
  } else {
    std::uint16_t offset = 0;
    if (IoDevice* device = device_at(port, offset)) read = device->read(offset);
  }
  if (read.side_effect) {
    note_activity();
  } else if (note_poll(port_read(port, read.value))) {
    skip_idle_time();
  }
  deliver_interrupts();
  return read.value;
}

template <typename Value>
Value EmulatedPc::finish_polled_read(Value value) {
  skip_idle_time();
  deliver_interrupts();
  return value;
}

template <typename Value>
Value EmulatedPc::finish_read(Value value) {
  take_interrupts();
  return value;
}

// The fast ways in the header leave through these.
template std::uint8_t EmulatedPc::finish_polled_read(std::uint8_t);
template std::uint32_t EmulatedPc::finish_polled_read(std::uint32_t);
template std::uint8_t EmulatedPc::finish_read(std::uint8_t);
template std::uint32_t EmulatedPc::finish_read(std::uint32_t);

void EmulatedPc::out8(std::uint16_t port, std::uint8_t value) {
  begin_call();
  note_activity();
  if (Uart* uart = uart_at(port)) [[likely]] {
    uart->write(port % kPortBlock, value);
  } else {
    std::uint16_t offset = 0;
    if (IoDevice* device = device_at(port, offset)) device->write(offset, value);
  }
  deliver_interrupts();
}

void EmulatedPc::disable_interrupts() {
  begin_call();
  note_activity();
  set_interrupt_state(false, in_handler_);
}

void EmulatedPc::enable_interrupts() {
  begin_call();
  note_activity();
  set_interrupt_state(true, in_handler_);
  deliver_interrupts();
}

InterruptHandler EmulatedPc::get_vector(std::uint8_t number) {
  begin_call();
  note_activity();
  const InterruptHandler handler = vectors_[number];
  deliver_interrupts();
  return handler;
}

void EmulatedPc::set_vector(std::uint8_t number, InterruptHandler handler) {
  begin_call();
  note_activity();
  vectors_[number] = handler;
  deliver_interrupts();
}

std::uint32_t EmulatedPc::bios_ticks_stepping() {
  clock_->advance_by(call_cost_);
  return ticks_after_step();
}

std::uint32_t EmulatedPc::bios_ticks_after_step() {
  return ticks_after_step();
}

std::uint32_t EmulatedPc::ticks_after_step() {
  const std::uint32_t ticks = ticks_now();
  if (note_poll(kTickRead | ticks)) skip_idle_time();
  deliver_interrupts();
  return ticks;
}

void EmulatedPc::advance(Nanos duration) {
  const Nanos target = now() + std::max<Nanos>(duration, 0);
  deliver_interrupts();
  for (;;) {
    std::optional<Nanos> next = clock_->next_event_time();
    if (auto ready = pic_.next_ready_after(now()); ready && (!next || *ready < *next)) next = ready;
    if (!next || *next > target) {
      // A paced clock (real time) may stop early, when input arrives.
      if (clock_->advance_to(target) >= target) break;
    } else {
      clock_->advance_to(*next);
    }
    deliver_interrupts();
  }
  note_activity();
  deliver_interrupts();
}

void EmulatedPc::set_time_of_day(Nanos since_midnight) {
  const Nanos time_of_day = ((since_midnight % kDay) + kDay) % kDay;
  pit_origin_ = now() - time_of_day;
  tick_until_ = tick_from_;  // recompute the count at the next read
  note_activity();
}

Nanos EmulatedPc::time_of_day() const {
  return (now() - pit_origin_) % kDay;
}

std::int64_t EmulatedPc::pit_counts_now() const {
  const Nanos t = now();
  if (t >= tick_from_ && t < tick_until_) return tick_count_;
  // Time mostly moves on into the next period; any other move counts afresh.
  if (t >= tick_until_ && tick_until_ > tick_from_ &&
      t < pit_origin_ + tick_edge(tick_count_ + 2)) {
    ++tick_count_;
  } else {
    tick_count_ = ticks_in(t - pit_origin_);
  }
  tick_from_ = pit_origin_ + tick_edge(tick_count_);
  tick_until_ = pit_origin_ + tick_edge(tick_count_ + 1);
  bios_count_ = static_cast<std::uint32_t>(tick_count_ % kBiosTicksPerDay);
  tick_read_ = kTickRead | bios_count_;
  return tick_count_;
}

std::uint32_t EmulatedPc::ticks_now() const {
  pit_counts_now();
  return bios_count_;
}

Nanos EmulatedPc::next_tick_edge() const {
  pit_counts_now();
  return tick_until_;
}

Nanos EmulatedPc::next_change() const {
  const Nanos t = now();
  // The PIC matters only with a request latched, which is seldom while polling.
  const bool requests = pic_.has_requests();
  // An interrupt about to be taken at the end of this call changes things now.
  if (requests && interrupt_gate_ != 0 && pic_.deliverable(t)) return t;
  // Within the period of the last count its end is known.
  Nanos next = t < tick_until_ ? tick_until_ : next_tick_edge();
  next = std::min(next, clock_->next_due());
  if (requests) {
    if (auto ready = pic_.next_ready_after(t)) next = std::min(next, *ready);
  }
  return next;
}

void EmulatedPc::skip_idle_time() {
  const Nanos jump_to = next_change() - call_cost_;
  if (jump_to <= now()) return;
  ++idle_skips_;
  // Nothing is due before the change, so nothing fires here; in real time the wait may end
  // earlier, when input arrives.
  clock_->advance_to(jump_to);
}

// Takes every interrupt the PIC offers while the flag is set. The flag is cleared for the
// handler and restored after it, as INT and IRET do; handlers do not nest (the processor
// returns from a handler before it takes the next request). A vector nobody hooked goes
// to a BIOS-style default that only ends the interrupt at the PIC.
void EmulatedPc::take_interrupts() {
  while (std::optional<int> irq = pic_.deliverable(now())) {
    const std::uint8_t number = pic_.acknowledge(*irq);
    ++interrupts_delivered_;
    note_activity();
    const InterruptHandler handler = vectors_[number];
    set_interrupt_state(false, true);
    if (handler.function != nullptr) {
      handler.function(handler.context);
    } else {
      pic_.write(0, pic_reg::PIC_EOI);
    }
    set_interrupt_state(true, false);
  }
}

// COM ports that share an IRQ drive it together: the line is high while either is.
void EmulatedPc::on_uart_irq(void* wire, bool level) {
  const IrqWire& irq_wire = *static_cast<const IrqWire*>(wire);
  EmulatedPc& pc = *irq_wire.pc;
  std::uint8_t& high = pc.irq_drivers_high_[static_cast<std::size_t>(irq_wire.irq)];
  high = level ? static_cast<std::uint8_t>(high | irq_wire.driver_bit)
               : static_cast<std::uint8_t>(high & ~irq_wire.driver_bit);
  pc.pic_.set_input(irq_wire.irq, high != 0, pc.now() + pc.interrupt_latency_);
}

}  // namespace fpdrv::emu
