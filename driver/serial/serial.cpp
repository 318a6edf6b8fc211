#include "driver/serial/serial.h"

#include "platform/pc_ports.h"
#include "platform/pic_registers.h"
#include "platform/uart_registers.h"

namespace fpdrv {
namespace {

using namespace uart_reg;
using namespace pic_reg;

using pc::kComPorts;

// ANDed into the PIC mask to unmask the IRQ of a COM port.
constexpr std::uint16_t irq_enable_mask(const pc::ComPort& com) {
  return static_cast<std::uint16_t>(PIC_ALL_MASKED & ~pic_irq_bit(com.irq));
}
static_assert(irq_enable_mask(kComPorts[1]) == 0xEF && irq_enable_mask(kComPorts[2]) == 0xF7);

constexpr std::int32_t kConfiguredTimeoutTicks = 181;  // about 10 seconds
// A negative read time-out stands for this many ticks (about 55 days).
constexpr std::int32_t kUnlimitedReadTicks = 86'000'000;
// Opening drains the receiver; a UART holds at most one byte (16 in a 16550's FIFO), so
// more reads than this mean nothing sensible answers at the port (an empty bus reads
// 0xFF, data ready included) and the drain stops instead of hanging.
constexpr int kMaxDrainReads = 64;

bool is_valid_port(std::int16_t port) {
  return port >= 1 && port <= 4;
}

std::uint8_t read_register(Platform& pc, std::uint16_t base, std::uint16_t reg) {
  return pc.in8(static_cast<std::uint16_t>(base + reg));
}

void write_register(Platform& pc, std::uint16_t base, std::uint16_t reg, std::uint8_t value) {
  pc.out8(static_cast<std::uint16_t>(base + reg), value);
}

std::int16_t next_ring_index(std::int16_t index) {
  return static_cast<std::int16_t>(index + 1 == kRingSize ? 0 : index + 1);
}

int bytes_waiting(const ReceiveRing& ring) {
  return (ring.head - ring.tail + kRingSize) % kRingSize;
}

void reset_ring(ReceiveRing& ring) {
  ring.head = 0;
  ring.tail = 0;
  ring.overflow = 0;
}

// Ticks since a start, summed from one check to the next. For waits shorter than a day
// this equals sio_elapsed_ticks(start, now); summing lets a limit longer than a day (the
// unlimited read) still be reached, so that no wait lasts for ever.
class TickWait {
 public:
  explicit TickWait(SerialDriver& sio) : platform_(sio.platform), last_(platform_.bios_ticks()) {}

  // Reads the tick counter; true when more than limit ticks have passed.
  bool expired(std::int32_t limit) {
    const std::uint32_t now = platform_.bios_ticks();
    elapsed_ += sio_elapsed_ticks(last_, now);
    last_ = now;
    return elapsed_ > limit;
  }

 private:
  Platform& platform_;
  std::uint32_t last_;
  std::int64_t elapsed_ = 0;
};

// Reads a register until (value & mask) != 0 or the wait expires; true when it expired
// at the last check, even if the bit came up in the same check. Inlined into its callers,
// so that the wait's state stays in registers between the reads.
[[gnu::always_inline]] inline bool wait_for_bits(SerialDriver& sio, TickWait& wait,
                                                 std::int32_t limit, std::uint16_t base,
                                                 std::uint16_t reg, std::uint8_t mask) {
  bool expired = false;
  std::uint8_t value = 0;
  do {
    value = read_register(sio.platform, base, reg);
    expired = wait.expired(limit);
  } while ((value & mask) == 0 && !expired);
  return expired;
}

// wait_for_bits on MSR for the handshake, noting a DSR change among the values read.
[[gnu::always_inline]] inline bool wait_for_handshake(SerialDriver& sio, TickWait& wait,
                                                      std::int32_t limit, std::uint16_t base,
                                                      std::uint8_t mask) {
  bool expired = false;
  std::uint8_t value = 0;
  do {
    value = read_register(sio.platform, base, UART_MSR);
    if ((value & UART_MSR_DDSR) != 0 && sio.dsr_watched != 0) sio.dsr_changed = 1;
    sio.dsr_watched = 1;
    expired = wait.expired(limit);
  } while ((value & mask) == 0 && !expired);
  return expired;
}

}  // namespace

std::uint32_t sio_ticks(SerialDriver& sio) {
  return sio.platform.bios_ticks();
}

std::int32_t sio_elapsed_ticks(std::uint32_t start, std::uint32_t now) {
  // The difference is taken in unsigned arithmetic and then read as signed.
  auto elapsed = static_cast<std::int32_t>(now - start);
  while (elapsed < 0) elapsed += static_cast<std::int32_t>(pc::kBiosTicksPerDay);
  return elapsed;
}

SioResult sio_configure(SerialDriver& sio, std::uint8_t handshake, std::int16_t port,
                        std::uint8_t divisor, std::uint8_t word_length, std::uint8_t stop_bits,
                        std::uint8_t parity) {
  if (!is_valid_port(port)) return SioResult::bad_port;
  Platform& pc = sio.platform;
  const std::uint16_t base = kComPorts[port].base;

  if (divisor != 0 || word_length != 0 || stop_bits != 0 || parity != 0) {
    write_register(pc, base, UART_LCR, read_register(pc, base, UART_LCR) | UART_LCR_DLAB);
    // The divisor latch high byte is left as it is.
    write_register(pc, base, UART_DLL, divisor);
    write_register(pc, base, UART_LCR, read_register(pc, base, UART_LCR) & ~UART_LCR_DLAB);
    // The codes are LCR bit patterns and are added, as callers pass them.
    write_register(pc, base, UART_LCR, static_cast<std::uint8_t>(word_length + stop_bits + parity));
  }

  SerialPortSlot& slot = sio.slots[port];
  slot.timeout = kConfiguredTimeoutTicks;
  slot.handshake_mask =
      (handshake == UART_MSR_CTS || handshake == UART_MSR_DSR) ? handshake : std::uint8_t{0};
  return SioResult::ok;
}

SioResult sio_set_timeout(SerialDriver& sio, std::int16_t port, std::int32_t ms) {
  if (!is_valid_port(port)) return SioResult::bad_port;
  sio.slots[port].timeout = ms > 0 ? ms / pc::kMillisecondsPerTick : ms;
  return SioResult::ok;
}

SioResult sio_open(SerialDriver& sio, std::int16_t port) {
  ReceiveRing& ring = sio.ring;
  if (ring.is_open || !is_valid_port(port)) return SioResult::cannot_open;
  Platform& pc = sio.platform;
  const pc::ComPort& com = kComPorts[port];

  ring.is_open = 1;
  ring.port = static_cast<std::uint16_t>(port);
  ring.base = com.base;
  ring.vector = com.vector;
  ring.irq_enable_mask = irq_enable_mask(com);
  ring.saved_imr = PIC_ALL_MASKED;  // replaced once the IMR has been read
  reset_ring(ring);

  for (int reads = 0; reads < kMaxDrainReads; ++reads) {
    if ((read_register(pc, com.base, UART_LSR) & UART_LSR_DR) == 0) break;
    read_register(pc, com.base, UART_RX);
  }

  // Interrupts stay off from before the vector is hooked until the IRQ is unmasked.
  pc.disable_interrupts();
  const auto vector = static_cast<std::uint8_t>(com.vector);
  ring.saved_vector = pc.get_vector(vector);
  pc.set_vector(vector, InterruptHandler{&sio_receive_isr, &sio});
  write_register(pc, com.base, UART_IER, UART_IER_RDI);
  write_register(pc, com.base, UART_LCR, read_register(pc, com.base, UART_LCR) & ~UART_LCR_DLAB);
  write_register(pc, com.base, UART_MCR, read_register(pc, com.base, UART_MCR) | UART_MCR_OUT2);
  const std::uint8_t imr = pc.in8(PIC_IMR);
  ring.saved_imr = imr;
  pc.out8(PIC_IMR, static_cast<std::uint8_t>(imr & ring.irq_enable_mask));
  pc.enable_interrupts();

  // Whatever arrived while the port was being opened is not part of any answer.
  reset_ring(ring);
  return SioResult::ok;
}

SioResult sio_close(SerialDriver& sio) {
  ReceiveRing& ring = sio.ring;
  if (!ring.is_open) return SioResult::not_open;
  Platform& pc = sio.platform;

  pc.set_vector(static_cast<std::uint8_t>(ring.vector), ring.saved_vector);
  ring.is_open = 0;
  write_register(pc, ring.base, UART_IER, 0);
  // Drops DTR, RTS, OUT1 and loop-back; OUT2 stays as it is.
  write_register(pc, ring.base, UART_MCR, read_register(pc, ring.base, UART_MCR) & UART_MCR_OUT2);
  // Only the port's own IRQ bit goes back to its state before open.
  const auto own_bit_before = static_cast<std::uint8_t>(ring.saved_imr & ~ring.irq_enable_mask);
  pc.out8(PIC_IMR, static_cast<std::uint8_t>(pc.in8(PIC_IMR) | own_bit_before));
  return SioResult::ok;
}

SioResult sio_write(SerialDriver& sio, std::int16_t port, const std::uint8_t* data,
                    std::int16_t length) {
  if (!is_valid_port(port)) return SioResult::bad_port;
  Platform& pc = sio.platform;
  const std::uint16_t base = kComPorts[port].base;
  const SerialPortSlot& slot = sio.slots[port];

  // One time limit for the whole call.
  TickWait wait(sio);
  for (std::int16_t i = 0; i < length; ++i) {
    if (slot.handshake_mask != 0 &&
        wait_for_handshake(sio, wait, slot.timeout, base, slot.handshake_mask)) {
      return SioResult::timeout;
    }
    if (wait_for_bits(sio, wait, slot.timeout, base, UART_LSR, UART_LSR_THRE)) {
      return SioResult::timeout;
    }
    write_register(pc, base, UART_TX, data[i]);
    // The byte leaves the shift register before the next one is written.
    if (wait_for_bits(sio, wait, slot.timeout, base, UART_LSR, UART_LSR_TEMT)) {
      return SioResult::timeout;
    }
  }
  return SioResult::ok;
}

SioResult sio_read(SerialDriver& sio, std::uint8_t* dest, std::int16_t count,
                   std::uint16_t* delivered) {
  if (delivered != nullptr) *delivered = 0;
  ReceiveRing& ring = sio.ring;
  if (!ring.is_open) return SioResult::not_open;
  if (ring.overflow || count < 0) return SioResult::overflow;
  if (count == 0) return SioResult::ok;

  std::int32_t limit = sio.slots[ring.port].timeout;
  if (limit < 0) limit = kUnlimitedReadTicks;

  // head is written by the interrupt handler, which runs only inside platform calls here
  // and takes single 16-bit accesses on the PC, so no interrupt lock is needed.
  TickWait wait(sio);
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
  for (int i = 0; i < taken; ++i) {
    dest[i] = ring.ring[static_cast<std::size_t>(ring.tail)];
    ring.tail = next_ring_index(ring.tail);
  }
  if (delivered != nullptr) *delivered = static_cast<std::uint16_t>(taken);
  return expired ? SioResult::timeout : SioResult::ok;
}

void sio_discard_byte(SerialDriver& sio, std::int16_t port) {
  (void)sio_take_byte(sio, port);
}

UartByte sio_take_byte(SerialDriver& sio, std::int16_t port) {
  UartByte taken;
  if (!is_valid_port(port)) return taken;
  const std::uint16_t base = kComPorts[port].base;
  const std::uint8_t line_status = read_register(sio.platform, base, UART_LSR);
  if (line_status & UART_LSR_DR) {
    taken.present = true;
    taken.damaged = (line_status & (UART_LSR_PE | UART_LSR_FE)) != 0;
    taken.value = read_register(sio.platform, base, UART_RX);
  }
  return taken;
}

bool sio_take_dsr_change(SerialDriver& sio) {
  const bool changed = sio.dsr_changed != 0;
  sio.dsr_changed = 0;
  return changed;
}

void sio_discard_waiting(SerialDriver& sio) {
  if (sio.ring.is_open) sio.ring.tail = sio.ring.head;
}

bool sio_receive_damaged(SerialDriver& sio) {
  if (!sio.ring.is_open) return false;
  const std::uint8_t status = read_register(sio.platform, sio.ring.base, UART_LSR);
  return (status & (UART_LSR_PE | UART_LSR_FE)) != 0;
}

void sio_receive_isr(void* context) {
  auto& sio = *static_cast<SerialDriver*>(context);
  Platform& pc = sio.platform;
  ReceiveRing& ring = sio.ring;

  pc.disable_interrupts();
  // One byte per interrupt; other causes only get their end of interrupt.
  if ((read_register(pc, ring.base, UART_IIR) & UART_IIR_STATE) == UART_IIR_RDI) {
    ring.ring[static_cast<std::size_t>(ring.head)] = read_register(pc, ring.base, UART_RX);
    ring.head = next_ring_index(ring.head);
    if (ring.head == ring.tail) ring.overflow = 1;
  }
  pc.out8(PIC_COMMAND, PIC_EOI);
  pc.enable_interrupts();
}

}  // namespace fpdrv
