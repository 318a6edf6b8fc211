// The serial driver's code, written once over the type of the platform it runs on.
// serial.cpp compiles it for the Platform interface; a build that knows its concrete
// platform (a final class) compiles it for that type too and installs the result with
// use_serial_operations, so that every port access in the transmit and receive loops is
// a direct call the compiler can inline instead of a call through the interface.
#pragma once

#include <cstdint>
#include <type_traits>

#include "driver/serial/serial.h"
#include "platform/pc_ports.h"
#include "platform/pic_registers.h"
#include "platform/platform.h"
#include "platform/uart_registers.h"

namespace fpdrv {
namespace serial_detail {

using pc::kComPorts;

// ANDed into the PIC mask to unmask the IRQ of a COM port.
constexpr std::uint16_t irq_enable_mask(const pc::ComPort& com) {
  return static_cast<std::uint16_t>(pic_reg::PIC_ALL_MASKED & ~pic_reg::pic_irq_bit(com.irq));
}
static_assert(irq_enable_mask(kComPorts[1]) == 0xEF && irq_enable_mask(kComPorts[2]) == 0xF7);

inline constexpr std::int32_t kConfiguredTimeoutTicks = 181;  // about 10 seconds
// A negative read time-out stands for this many ticks (about 55 days).
inline constexpr std::int32_t kUnlimitedReadTicks = 86'000'000;
// Opening drains the receiver; a UART holds at most one byte (16 in a 16550's FIFO), so
// more reads than this mean nothing sensible answers at the port (an empty bus reads
// 0xFF, data ready included) and the drain stops instead of hanging.
inline constexpr int kMaxDrainReads = 64;

inline bool is_valid_port(std::int16_t port) {
  return port >= 1 && port <= 4;
}

inline std::int16_t next_ring_index(std::int16_t index) {
  return static_cast<std::int16_t>(index + 1 == kRingSize ? 0 : index + 1);
}

static_assert((kRingSize & (kRingSize - 1)) == 0, "the ring's indices wrap by a mask");

// head and tail are 0 to kRingSize - 1, so the sum is positive and the mask its modulo.
inline int bytes_waiting(const ReceiveRing& ring) {
  return (ring.head - ring.tail + kRingSize) & (kRingSize - 1);
}

inline std::int32_t elapsed_ticks(std::uint32_t start, std::uint32_t now) {
  // The difference is taken in unsigned arithmetic and then read as signed.
  auto elapsed = static_cast<std::int32_t>(now - start);
  while (elapsed < 0) elapsed += static_cast<std::int32_t>(pc::kBiosTicksPerDay);
  return elapsed;
}

inline void reset_ring(ReceiveRing& ring) {
  ring.head = 0;
  ring.tail = 0;
  ring.overflow = 0;
}

// The driver's platform as the type it was compiled for. use_serial_operations installs
// a type's operations only on a driver whose platform is of that type.
template <typename Pc>
Pc& platform_of(SerialDriver& sio) {
  return static_cast<Pc&>(sio.platform);
}

// A UART's registers. Base is std::uint16_t, or a std::integral_constant of one when the
// base is known at compile time (see with_uart).
template <typename Pc, typename Base = std::uint16_t>
struct Registers {
  Pc& pc;
  Base base;
  [[gnu::always_inline]] std::uint8_t read(std::uint16_t reg) const {
    return pc.in8(static_cast<std::uint16_t>(base + reg));
  }
  [[gnu::always_inline]] void write(std::uint16_t reg, std::uint8_t value) const {
    pc.out8(static_cast<std::uint16_t>(base + reg), value);
  }
};

template <std::int16_t port>
using ConstantBase = std::integral_constant<std::uint16_t, kComPorts[port].base>;

// Calls body with the Registers of the UART at base. For a concrete platform, whose port
// accesses are inlined, each COM port's base is a compile-time constant in its own copy
// of body, so that the platform's decoding of the port number folds away; through the
// interface there is nothing to fold and one copy serves every base.
template <typename Pc, typename Body>
[[gnu::always_inline]] inline decltype(auto) with_uart(Pc& pc, std::uint16_t base, Body&& body) {
  if constexpr (std::is_final_v<Pc>) {
    switch (base) {
      case ConstantBase<1>::value:
        return body(Registers<Pc, ConstantBase<1>>{pc, {}});
      case ConstantBase<2>::value:
        return body(Registers<Pc, ConstantBase<2>>{pc, {}});
      case ConstantBase<3>::value:
        return body(Registers<Pc, ConstantBase<3>>{pc, {}});
      case ConstantBase<4>::value:
        return body(Registers<Pc, ConstantBase<4>>{pc, {}});
      default:
        break;
    }
  }
  return body(Registers<Pc>{pc, base});
}

// Ticks since a start, summed from one check to the next. For waits shorter than a day
// this equals sio_elapsed_ticks(start, now); summing lets a limit longer than a day (the
// unlimited read) still be reached, so that no wait lasts for ever.
template <typename Pc>
class TickWait {
 public:
  [[gnu::always_inline]] explicit TickWait(Pc& pc) : pc_(pc), last_(pc.bios_ticks()) {}

  // Reads the tick counter; true when more than limit ticks have passed.
  [[gnu::always_inline]] bool expired(std::int32_t limit) {
    const std::uint32_t now = pc_.bios_ticks();
    elapsed_ += elapsed_ticks(last_, now);
    last_ = now;
    return elapsed_ > limit;
  }

 private:
  Pc& pc_;
  std::uint32_t last_;
  std::int64_t elapsed_ = 0;
};

// Reads a register until (value & mask) != 0 or the wait expires; true when it expired
// at the last check, even if the bit came up in the same check. Inlined into its callers,
// so that the wait's state stays in registers between the reads.
template <typename Pc, typename Uart>
[[gnu::always_inline]] inline bool wait_for_bits(Uart uart, TickWait<Pc>& wait, std::int32_t limit,
                                                 std::uint16_t reg, std::uint8_t mask) {
  bool expired = false;
  std::uint8_t value = 0;
  do {
    value = uart.read(reg);
    expired = wait.expired(limit);
  } while ((value & mask) == 0 && !expired);
  return expired;
}

// SerialDriver's DSR watch, held in a write's locals while it runs (nothing else reads or
// writes it meanwhile) and stored back when it returns.
struct DsrWatch {
  std::uint8_t changed;
  std::uint8_t watched;
};

// wait_for_bits on MSR for the handshake, noting a DSR change among the values read.
template <typename Pc, typename Uart>
[[gnu::always_inline]] inline bool wait_for_handshake(DsrWatch& dsr, Uart uart, TickWait<Pc>& wait,
                                                      std::int32_t limit, std::uint8_t mask) {
  using namespace uart_reg;
  bool expired = false;
  std::uint8_t value = 0;
  do {
    value = uart.read(UART_MSR);
    if ((value & UART_MSR_DDSR) != 0 && dsr.watched != 0) dsr.changed = 1;
    dsr.watched = 1;
    expired = wait.expired(limit);
  } while ((value & mask) == 0 && !expired);
  return expired;
}

// write's transmit loop on one UART. Its state stays in locals, so that with the
// platform inlined only the platform's own state goes through memory.
template <typename Pc, typename Uart>
[[gnu::always_inline]] inline SioResult write_bytes(SerialDriver& sio, Uart uart,
                                                    const SerialPortSlot slot,
                                                    const std::uint8_t* data, std::int16_t length) {
  using namespace uart_reg;
  // One time limit for the whole call.
  TickWait<Pc> wait(uart.pc);
  DsrWatch dsr{sio.dsr_changed, sio.dsr_watched};
  SioResult result = SioResult::ok;
  for (std::int16_t i = 0; i < length; ++i) {
    if (slot.handshake_mask != 0 &&
        wait_for_handshake(dsr, uart, wait, slot.timeout, slot.handshake_mask)) {
      result = SioResult::timeout;
      break;
    }
    if (wait_for_bits(uart, wait, slot.timeout, UART_LSR, UART_LSR_THRE)) {
      result = SioResult::timeout;
      break;
    }
    uart.write(UART_TX, data[i]);
    // The byte leaves the shift register before the next one is written.
    if (wait_for_bits(uart, wait, slot.timeout, UART_LSR, UART_LSR_TEMT)) {
      result = SioResult::timeout;
      break;
    }
  }
  sio.dsr_changed = dsr.changed;
  sio.dsr_watched = dsr.watched;
  return result;
}

template <typename Pc>
std::uint32_t ticks(SerialDriver& sio) {
  return platform_of<Pc>(sio).bios_ticks();
}

template <typename Pc>
SioResult configure(SerialDriver& sio, std::uint8_t handshake, std::int16_t port,
                    std::uint8_t divisor, std::uint8_t word_length, std::uint8_t stop_bits,
                    std::uint8_t parity) {
  using namespace uart_reg;
  if (!is_valid_port(port)) return SioResult::bad_port;

  if (divisor != 0 || word_length != 0 || stop_bits != 0 || parity != 0) {
    with_uart(platform_of<Pc>(sio), kComPorts[port].base, [&](auto uart) {
      uart.write(UART_LCR, uart.read(UART_LCR) | UART_LCR_DLAB);
      // The divisor latch high byte is left as it is.
      uart.write(UART_DLL, divisor);
      uart.write(UART_LCR, uart.read(UART_LCR) & ~UART_LCR_DLAB);
      // The codes are LCR bit patterns and are added, as callers pass them.
      uart.write(UART_LCR, static_cast<std::uint8_t>(word_length + stop_bits + parity));
    });
  }

  SerialPortSlot& slot = sio.slots[port];
  slot.timeout = kConfiguredTimeoutTicks;
  slot.handshake_mask =
      (handshake == UART_MSR_CTS || handshake == UART_MSR_DSR) ? handshake : std::uint8_t{0};
  return SioResult::ok;
}

template <typename Pc>
SioResult open(SerialDriver& sio, std::int16_t port) {
  using namespace uart_reg;
  ReceiveRing& ring = sio.ring;
  if (ring.is_open || !is_valid_port(port)) return SioResult::cannot_open;
  Pc& pc = platform_of<Pc>(sio);
  const pc::ComPort& com = kComPorts[port];

  ring.is_open = 1;
  ring.port = static_cast<std::uint16_t>(port);
  ring.base = com.base;
  ring.vector = com.vector;
  ring.irq_enable_mask = irq_enable_mask(com);
  ring.saved_imr = pic_reg::PIC_ALL_MASKED;  // replaced once the IMR has been read
  reset_ring(ring);

  with_uart(pc, com.base, [&](auto uart) {
    for (int reads = 0; reads < kMaxDrainReads; ++reads) {
      if ((uart.read(UART_LSR) & UART_LSR_DR) == 0) break;
      uart.read(UART_RX);
    }

    // Interrupts stay off from before the vector is hooked until the IRQ is unmasked.
    pc.disable_interrupts();
    const auto vector = static_cast<std::uint8_t>(com.vector);
    ring.saved_vector = pc.get_vector(vector);
    pc.set_vector(vector, InterruptHandler{sio.operations->receive_isr, &sio});
    uart.write(UART_IER, UART_IER_RDI);
    uart.write(UART_LCR, uart.read(UART_LCR) & ~UART_LCR_DLAB);
    uart.write(UART_MCR, uart.read(UART_MCR) | UART_MCR_OUT2);
  });
  const std::uint8_t imr = pc.in8(pic_reg::PIC_IMR);
  ring.saved_imr = imr;
  pc.out8(pic_reg::PIC_IMR, static_cast<std::uint8_t>(imr & ring.irq_enable_mask));
  pc.enable_interrupts();

  // Whatever arrived while the port was being opened is not part of any answer.
  reset_ring(ring);
  return SioResult::ok;
}

template <typename Pc>
SioResult close(SerialDriver& sio) {
  using namespace uart_reg;
  ReceiveRing& ring = sio.ring;
  if (!ring.is_open) return SioResult::not_open;
  Pc& pc = platform_of<Pc>(sio);

  pc.set_vector(static_cast<std::uint8_t>(ring.vector), ring.saved_vector);
  ring.is_open = 0;
  with_uart(pc, ring.base, [](auto uart) {
    uart.write(UART_IER, 0);
    // Drops DTR, RTS, OUT1 and loop-back; OUT2 stays as it is.
    uart.write(UART_MCR, uart.read(UART_MCR) & UART_MCR_OUT2);
  });
  // Only the port's own IRQ bit goes back to its state before open.
  const auto own_bit_before = static_cast<std::uint8_t>(ring.saved_imr & ~ring.irq_enable_mask);
  pc.out8(pic_reg::PIC_IMR, static_cast<std::uint8_t>(pc.in8(pic_reg::PIC_IMR) | own_bit_before));
  return SioResult::ok;
}

template <typename Pc>
SioResult write(SerialDriver& sio, std::int16_t port, const std::uint8_t* data,
                std::int16_t length) {
  if (!is_valid_port(port)) return SioResult::bad_port;
  // Nothing the loop calls changes the slot.
  const SerialPortSlot slot = sio.slots[port];
  return with_uart(platform_of<Pc>(sio), kComPorts[port].base,
                   [&](auto uart) { return write_bytes<Pc>(sio, uart, slot, data, length); });
}

template <typename Pc>
SioResult read(SerialDriver& sio, std::uint8_t* dest, std::int16_t count,
               std::uint16_t* delivered) {
  if (delivered != nullptr) *delivered = 0;
  ReceiveRing& ring = sio.ring;
  if (!ring.is_open) return SioResult::not_open;
  if (ring.overflow || count < 0) return SioResult::overflow;
  if (count == 0) return SioResult::ok;

  std::int32_t limit = sio.slots[ring.port].timeout;
  if (limit < 0) limit = kUnlimitedReadTicks;

  // head is written by the interrupt handler, which runs only inside platform calls here
  // and takes single 16-bit accesses on the PC, so no interrupt lock is needed. The
  // compiler sees the handler only through a pointer, so it reloads head after each call.
  TickWait<Pc> wait(platform_of<Pc>(sio));
  int waiting = 0;
  bool expired = false;
  do {
    waiting = bytes_waiting(ring);
    expired = wait.expired(limit);
  } while (waiting < count && !expired);

  // A read longer than the ring can hold may see the ring overflow while it waits: the
  // bytes in it count as lost then, and are not delivered.
  if (ring.overflow) return SioResult::overflow;

  const int taken = waiting < count ? waiting : count;
  // No interrupt comes in between (no platform call), so the tail is stored once.
  std::int16_t tail = ring.tail;
  for (int i = 0; i < taken; ++i) {
    dest[i] = ring.ring[static_cast<std::size_t>(tail)];
    tail = next_ring_index(tail);
  }
  ring.tail = tail;
  if (delivered != nullptr) *delivered = static_cast<std::uint16_t>(taken);
  return expired ? SioResult::timeout : SioResult::ok;
}

template <typename Pc>
UartByte take_byte(SerialDriver& sio, std::int16_t port) {
  using namespace uart_reg;
  UartByte taken;
  if (!is_valid_port(port)) return taken;
  with_uart(platform_of<Pc>(sio), kComPorts[port].base, [&](auto uart) {
    const std::uint8_t line_status = uart.read(UART_LSR);
    if (line_status & UART_LSR_DR) {
      taken.present = true;
      taken.damaged = (line_status & (UART_LSR_PE | UART_LSR_FE)) != 0;
      taken.value = uart.read(UART_RX);
    }
  });
  return taken;
}

template <typename Pc>
bool receive_damaged(SerialDriver& sio) {
  using namespace uart_reg;
  if (!sio.ring.is_open) return false;
  return with_uart(platform_of<Pc>(sio), sio.ring.base, [](auto uart) {
    return (uart.read(UART_LSR) & (UART_LSR_PE | UART_LSR_FE)) != 0;
  });
}

template <typename Pc>
void receive_isr(void* context) {
  using namespace uart_reg;
  auto& sio = *static_cast<SerialDriver*>(context);
  Pc& pc = platform_of<Pc>(sio);
  ReceiveRing& ring = sio.ring;

  pc.disable_interrupts();
  with_uart(pc, ring.base, [&](auto uart) {
    // One byte per interrupt; other causes only get their end of interrupt.
    if ((uart.read(UART_IIR) & UART_IIR_STATE) == UART_IIR_RDI) {
      ring.ring[static_cast<std::size_t>(ring.head)] = uart.read(UART_RX);
      ring.head = next_ring_index(ring.head);
      if (ring.head == ring.tail) ring.overflow = 1;
    }
  });
  pc.out8(pic_reg::PIC_COMMAND, pic_reg::PIC_EOI);
  pc.enable_interrupts();
}

}  // namespace serial_detail

// The operations compiled for Pc, with the given receive handler (the one open hooks).
template <typename Pc>
constexpr SerialOperations serial_operations_for(void (*receive_isr)(void*)) {
  static_assert(std::is_base_of_v<Platform, Pc>);
  return SerialOperations{
      &serial_detail::ticks<Pc>,     &serial_detail::configure<Pc>,       &serial_detail::open<Pc>,
      &serial_detail::close<Pc>,     &serial_detail::write<Pc>,           &serial_detail::read<Pc>,
      &serial_detail::take_byte<Pc>, &serial_detail::receive_damaged<Pc>, receive_isr,
  };
}
template <typename Pc>
constexpr SerialOperations serial_operations_for() {
  return serial_operations_for<Pc>(&serial_detail::receive_isr<Pc>);
}

// Makes the driver call its platform as the concrete type Pc, which it must be (the same
// object the driver was made with); false, with nothing changed, when it is another
// object or a port is open (an open port's vector names the handler it was opened with).
template <typename Pc>
bool use_serial_operations(SerialDriver& sio, Pc& platform, const SerialOperations& operations) {
  static_assert(std::is_final_v<Pc>, "a class that is not final may be a base of another");
  if (static_cast<Platform*>(&platform) != &sio.platform || sio.ring.is_open) return false;
  sio.operations = &operations;
  return true;
}

}  // namespace fpdrv
