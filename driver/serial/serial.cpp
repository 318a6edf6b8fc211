/*
 * Forwards register and clock work through the driver's operations table, so the same entry points
 * serve whichever platform type the table was compiled for. Time-outs, the DSR flag and ring
 * discards touch only the driver's own fields and bypass it. Ring reads need sio_open first, which
 * hooks the interrupt handler that fills the ring.
 */
#include "driver/serial/serial.h"

#include "driver/serial/serial_operations.h"

namespace fpdrv {

constinit const SerialOperations kPlatformSerialOperations =
    serial_operations_for<Platform>(&sio_receive_isr);

std::uint32_t sio_ticks(SerialDriver& sio) {
  return sio.operations->ticks(sio);
}

std::int32_t sio_elapsed_ticks(std::uint32_t start, std::uint32_t now) {
  return serial_detail::elapsed_ticks(start, now);
}

SioResult sio_configure(SerialDriver& sio, std::uint8_t handshake, std::int16_t port,
                        std::uint8_t divisor, std::uint8_t word_length, std::uint8_t stop_bits,
                        std::uint8_t parity) {
  return sio.operations->configure(sio, handshake, port, divisor, word_length, stop_bits, parity);
}

SioResult sio_set_timeout(SerialDriver& sio, std::int16_t port, std::int32_t ms) {
  if (!serial_detail::is_valid_port(port)) return SioResult::bad_port;
  // Division truncates: with 55 ms per tick, 1000 gives 18 and 54 gives 0, which expires at the
  // first tick change. A negative value makes a read wait kUnlimitedReadTicks, but a write times
  // out at its first check.
  sio.slots[port].timeout = ms > 0 ? ms / pc::kMillisecondsPerTick : ms;
  return SioResult::ok;
}

SioResult sio_open(SerialDriver& sio, std::int16_t port) {
  return sio.operations->open(sio, port);
}

SioResult sio_close(SerialDriver& sio) {
  return sio.operations->close(sio);
}

SioResult sio_write(SerialDriver& sio, std::int16_t port, const std::uint8_t* data,
                    std::int16_t length) {
  return sio.operations->write(sio, port, data, length);
}

SioResult sio_read(SerialDriver& sio, std::uint8_t* dest, std::int16_t count,
                   std::uint16_t* delivered) {
  return sio.operations->read(sio, dest, count, delivered);
}

void sio_discard_byte(SerialDriver& sio, std::int16_t port) {
  (void)sio.operations->take_byte(sio, port);
}

UartByte sio_take_byte(SerialDriver& sio, std::int16_t port) {
  return sio.operations->take_byte(sio, port);
}

bool sio_take_dsr_change(SerialDriver& sio) {
  const bool changed = sio.dsr_changed != 0;
  // dsr_watched stays set, so the next write can report a new change at once.
  sio.dsr_changed = 0;
  return changed;
}

void sio_discard_waiting(SerialDriver& sio) {
  // An overflow already recorded stays set, so reads keep failing until the port is reopened.
  if (sio.ring.is_open) sio.ring.tail = sio.ring.head;
}

bool sio_receive_damaged(SerialDriver& sio) {
  return sio.operations->receive_damaged(sio);
}

void sio_receive_isr(void* context) {
  serial_detail::receive_isr<Platform>(context);
}

}  // namespace fpdrv
