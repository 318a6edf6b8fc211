#include "driver/link/transport.h"

#include <algorithm>
#include <array>

#include "driver/link/command_bytes.h"
#include "platform/pc_ports.h"
#include "platform/uart_registers.h"

namespace fpdrv {

namespace {

using namespace uart_reg;

// Line settings of every command: CTS handshake, 9600 bit/s, 8 data bits, 1 stop bit,
// even parity.
constexpr std::uint8_t kHandshakeCts = UART_MSR_CTS;
constexpr std::uint32_t kBitRate = 9600;
constexpr auto kDivisor9600 =
    static_cast<std::uint8_t>(UART_INPUT_CLOCK_HZ / (UART_CLOCKS_PER_BIT * kBitRate));
static_assert(kDivisor9600 == 12);
constexpr std::uint8_t kWordLength8 = UART_LCR_WLEN8;
constexpr std::uint8_t kStopBits1 = 0;  // UART_LCR_STOP clear
constexpr std::uint8_t kParityEven = UART_LCR_PARITY | UART_LCR_EPAR;
constexpr std::int16_t kCommandTimeoutMs = 5000;

constexpr auto kMsPerTick = static_cast<std::uint32_t>(pc::kMillisecondsPerTick);
// A BIOS day counted at 55 ms per tick is 86,517,200 ms; the midnight correction of
// the millisecond clock is 123 ms more.
constexpr std::int64_t kMidnightCorrectionMs = 86'517'323;

constexpr std::array<std::uint8_t, 4> kStatusQuery = {cmd::kStatus0, cmd::kStatus1, cmd::kStatus2,
                                                      cmd::kStatus3};

constexpr std::uint16_t kDisplayChunk = 30;

std::int16_t port_of(const Driver& driver) {
  return driver.state.port_number;
}

// A quiet line for this long ends the dropping of stray bytes (two ticks counted whole,
// so 110 to 165 ms), which lasts at most kMaxDropMs (a babbling line ends it too).
constexpr std::int16_t kQuietMs = 110;
constexpr std::int32_t kMaxDropMs = 1100;
// The printer drops a command whose arguments do not come within 500 ms of its ACK;
// waiting a little longer leaves it back at command level.
constexpr std::int32_t kPrinterArgumentWaitMs = 660;

// Drops what the line carries for at least min_ms, then until it has been quiet for
// kQuietMs, for at most min_ms + kMaxDropMs in all.
void drop_stray_bytes_for(Driver& driver, std::int32_t min_ms) {
  SerialDriver& sio = driver.serial;
  const bool opened_here = sio.ring.is_open == 0;
  if (opened_here && sio_open(sio, port_of(driver)) != SioResult::ok) return;
  sio_set_timeout(sio, port_of(driver), kQuietMs);
  const std::uint32_t start = ticks_ms(driver);
  std::uint8_t stray = 0;
  std::uint16_t delivered = 0;
  // Each byte read starts a new quiet wait. A ring that overflowed ends it: the next
  // opening of the port empties the ring.
  for (;;) {
    if (elapsed_ms(start, ticks_ms(driver)) >= min_ms + kMaxDropMs) break;
    const SioResult read = sio_read(sio, &stray, 1, &delivered);
    if (read == SioResult::overflow) break;
    if (read != SioResult::ok && elapsed_ms(start, ticks_ms(driver)) >= min_ms) break;
  }
  sio_set_timeout(sio, port_of(driver), kCommandTimeoutMs);
  if (opened_here) sio_close(sio);
}

// Closes the port and records why the command failed.

CfResult fail_command(Driver& driver, ErrorCode error) {
  sio_close(driver.serial);
  driver.state.last_error = error;
  return CFR_FAILED;
}

// A link failure while the printer was answering (a damaged byte, a reply cut short):
// the rest of its answer may still come, and is dropped first. A printer that sent
// nothing at all leaves nothing to drop, and its failure keeps its time.
CfResult fail_answer(Driver& driver) {
  fp_drop_stray_bytes(driver);
  return fail_command(driver, CFE_PRINTER_LINK);
}

}  // namespace

void fp_line_setup(Driver& driver, std::int16_t timeout_ms) {
  sio_configure(driver.serial, kHandshakeCts, port_of(driver), kDivisor9600, kWordLength8,
                kStopBits1, kParityEven);
  sio_set_timeout(driver.serial, port_of(driver), timeout_ms);
}

CfResult fp_command(Driver& driver, std::uint16_t length, const std::uint8_t* command,
                    std::uint16_t reply_length, std::uint8_t* reply) {
  DriverState& state = driver.state;
  SerialDriver& sio = driver.serial;
  state.last_error = CFE_NONE;
  driver.answer_trouble = AnswerTrouble::not_sent;
  driver.waiting_byte = sio_take_byte(sio, port_of(driver));
  fp_line_setup(driver, kCommandTimeoutMs);

  // Lengths above what a signed 16-bit write takes cannot be sent in one piece.
  if (length > 0x7FFF || reply_length > 0x7FFF) {
    state.last_error = CFE_PRINTER_LINK;
    return CFR_FAILED;
  }
  const auto first = static_cast<std::int16_t>(std::min<std::uint16_t>(length, 2));
  const auto rest = static_cast<std::int16_t>(length - first);

  if (sio_open(sio, port_of(driver)) != SioResult::ok)
    return fail_command(driver, CFE_PRINTER_LINK);
  if (sio_write(sio, port_of(driver), command, first) != SioResult::ok) {
    return fail_command(driver, CFE_PRINTER_LINK);
  }
  // The printer answers only once it has the command byte, and its answer takes a byte
  // time to arrive: what came in while the two bytes went out is left over from before
  // (the rest of an earlier answer, a stray byte) and would be taken for this command's
  // acknowledgement, putting its reply and every later one out of step.
  sio_discard_waiting(sio);
  std::uint8_t acknowledgement = 0;
  std::uint16_t delivered = 0;
  driver.answer_trouble = AnswerTrouble::no_answer;
  if (sio_read(sio, &acknowledgement, 1, &delivered) != SioResult::ok || delivered != 1) {
    driver.answer_may_come_late = true;
    return fail_command(driver, CFE_PRINTER_LINK);
  }
  // A byte that arrived with a parity or framing error is not what the printer sent: the
  // line is at fault, whatever value the byte reads as. It may have been the ACK of a
  // command whose arguments the printer now waits for: they are not sent, and the printer
  // is given its argument time-out to drop the command, so that the next command's ESC is
  // not taken for an argument.
  driver.answer_trouble = AnswerTrouble::damaged;
  if (sio_receive_damaged(sio)) {
    if (rest > 0) fp_wait_out_arguments(driver);
    return fail_answer(driver);
  }
  driver.answer_trouble = AnswerTrouble::refused;
  if (acknowledgement == NAK) return fail_command(driver, CFE_OTHER);
  // Any other byte acknowledges; one that is not the printer's ACK may be a byte out of
  // step (a late answer, a babbling line), so no reply read after it is trusted.
  driver.answer_trouble = acknowledgement == ACK ? AnswerTrouble::none : AnswerTrouble::odd_ack;
  if (rest > 0 && sio_write(sio, port_of(driver), command + first, rest) != SioResult::ok) {
    driver.answer_trouble = AnswerTrouble::not_sent;
    return fail_command(driver, CFE_PRINTER_LINK);
  }
  if (reply_length == 0 || reply == nullptr) {
    sio_close(sio);
    return CFR_OK;
  }
  if (driver.answer_trouble == AnswerTrouble::odd_ack) return fail_answer(driver);
  driver.answer_trouble = AnswerTrouble::damaged;
  if (sio_read(sio, reply, static_cast<std::int16_t>(reply_length), &delivered) != SioResult::ok ||
      delivered != reply_length || sio_receive_damaged(sio)) {
    return fail_answer(driver);
  }
  sio_close(sio);
  driver.answer_trouble = AnswerTrouble::none;
  state.last_error = CFE_NONE;
  return CFR_OK;
}

void fp_drop_stray_bytes(Driver& driver) {
  drop_stray_bytes_for(driver, 0);
}

void fp_wait_out_arguments(Driver& driver) {
  drop_stray_bytes_for(driver, kPrinterArgumentWaitMs);
}

bool fp_write_raw(Driver& driver, const std::uint8_t* bytes, std::uint16_t length) {
  // A signed 16-bit write would take a longer length as negative and send nothing.
  return length <= 0x7FFF && sio_write(driver.serial, port_of(driver), bytes,
                                       static_cast<std::int16_t>(length)) == SioResult::ok;
}

CfResult fp_send(Driver& driver, std::initializer_list<std::uint8_t> bytes) {
  return fp_command(driver, static_cast<std::uint16_t>(bytes.size()), bytes.begin(), 0, nullptr);
}

CfResult fp_read_status(Driver& driver, std::int16_t n) {
  if (n < 0 || n > 3) return kNoSuchStatusByte;
  const std::array<std::uint8_t, 2> query = {ESC, kStatusQuery[static_cast<std::size_t>(n)]};
  std::uint8_t value = 0;
  CfResult result = fp_command(driver, query.size(), query.data(), 1, &value);
  // A status answer that came damaged, cut short or out of step is asked for once more
  // (the failed one has dropped what the line still carried); a printer that said nothing
  // is not, so that a silent printer keeps its one time-out.
  if (result != CFR_OK && (driver.answer_trouble == AnswerTrouble::damaged ||
                           driver.answer_trouble == AnswerTrouble::odd_ack)) {
    const UartByte waiting = driver.waiting_byte;
    result = fp_command(driver, query.size(), query.data(), 1, &value);
    driver.waiting_byte = waiting;
  }
  if (result != CFR_OK) return result;
  driver.state.status.bytes[static_cast<std::size_t>(n)] = value;
  return CFR_OK;
}

CfResult fp_read_all_status(Driver& driver) {
  for (std::int16_t n = 0; n < 4; ++n) {
    const CfResult result = fp_read_status(driver, n);
    if (result != CFR_OK) return result;
  }
  return CFR_OK;
}

CfResult fp_wait_ready(Driver& driver, std::int32_t timeout_ms) {
  // Status read failures leave the previous bits in place; the callers judge the
  // status again afterwards, so this wait never fails.
  const std::uint32_t start = ticks_ms(driver);
  delay_ms(driver, 100);
  fp_read_status(driver, 2);
  while (driver.state.status.busy()) {
    delay_ms(driver, 100);
    fp_read_status(driver, 2);
    if (!driver.state.status.busy() || driver.state.status.paper_out() ||
        elapsed_ms(start, ticks_ms(driver)) > timeout_ms) {
      break;
    }
  }
  driver.state.last_error = CFE_NONE;
  return CFR_OK;
}

CfResult fp_print_text(Driver& driver, const std::uint8_t* text, std::uint16_t length) {
  static constexpr std::array<std::uint8_t, 2> kBegin = {ESC, cmd::kDisplayBegin};
  std::uint16_t sent = 0;
  do {
    const std::uint16_t chunk = std::min<std::uint16_t>(kDisplayChunk, length - sent);
    if (fp_command(driver, kBegin.size(), kBegin.data(), 0, nullptr) != CFR_OK) {
      return kPrintTextFailed;  // last_error as the command left it
    }
    std::array<std::uint8_t, kDisplayChunk + 2> framed{};
    std::copy_n(text + sent, chunk, framed.begin());
    framed[chunk] = ESC;
    framed[chunk + 1U] = cmd::kDisplayEnd;
    if (!fp_write_raw(driver, framed.data(), static_cast<std::uint16_t>(chunk + 2))) {
      return kPrintTextFailed;  // last_error stays 0
    }
    sent = static_cast<std::uint16_t>(sent + chunk);
  } while (sent < length);
  return CFR_OK;
}

std::uint32_t ticks_ms(Driver& driver) {
  return sio_ticks(driver.serial) * kMsPerTick;
}

std::int32_t elapsed_ms(std::uint32_t start, std::uint32_t end) {
  std::int64_t elapsed = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(start);
  if (elapsed < 0) elapsed += kMidnightCorrectionMs;
  return static_cast<std::int32_t>(elapsed);
}

UartByte fp_delay_taking_answer(Driver& driver, std::int16_t ms) {
  UartByte answer;
  if (ms <= 0) return answer;
  const std::uint32_t start = ticks_ms(driver);
  do {
    if (!answer.present) answer = sio_take_byte(driver.serial, port_of(driver));
  } while (elapsed_ms(start, ticks_ms(driver)) < ms);
  return answer;
}

void delay_ms(Driver& driver, std::int16_t ms) {
  if (ms <= 0) return;
  const std::uint32_t start = ticks_ms(driver);
  while (elapsed_ms(start, ticks_ms(driver)) < ms) {
  }
}

}  // namespace fpdrv
