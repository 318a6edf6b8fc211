// One driver: its state record and the serial driver's records, on one platform.
#pragma once

#include "driver/link/driver_state.h"
#include "driver/serial/serial.h"
#include "platform/platform.h"

namespace fpdrv {

// How the answer to the last fp_command went. Its callers that can ask the printer what it
// did (the receipt's opening and close, a status read) look at it after a failure.
enum class AnswerTrouble : std::uint8_t {
  none,       // answered as a printer answers
  refused,    // NAK
  not_sent,   // the port could not be opened or the command not written
  no_answer,  // nothing within the time-out: the command may have been lost, or its answer
  damaged,    // the ACK or the reply came with a line error, or cut short
  odd_ack,    // neither ACK nor NAK: taken as the ACK, as the protocol has it, but doubtful
};

struct Driver {
  explicit Driver(Platform& platform) : serial(platform) {}
  SerialDriver serial;
  DriverState state{};
  AnswerTrouble answer_trouble = AnswerTrouble::none;
  // The byte the last fp_command found waiting in the UART before it began: the answer
  // to a raw write made since the command before (a receipt line's ACK).
  UartByte waiting_byte{};
  // A command timed out waiting for its answer, which may still come and be read out of
  // step by a later command (also after a drain: it may be later than that); cleared by
  // the judgement that asks again because of it.
  bool answer_may_come_late = false;
};

// An operation's failure: the reason goes to last_error, the result is -2.
inline CfResult fail(Driver& driver, ErrorCode error) {
  driver.state.last_error = error;
  return CFR_FAILED;
}

}  // namespace fpdrv
