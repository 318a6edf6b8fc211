/*
 * Answers the host's questions about printer settings and sends it the few that can be set here:
 * clock, date, version, last transaction, tax rates, position and clock change. Operations that
 * talk to the printer go through the idle guard, and most exchange an ESC command for a
 * fixed-length reply, which is decoded into the caller's outputs. Capability answers need only an
 * open session and come from constants or driver state. The result code and last_error together
 * form the outcome: failures leave an error in last_error, while the ends that pass through done()
 * clear it. The remaining entry points return a fixed kind of result without any printer traffic.
 */
#include "driver/fiscal/parameters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "driver/common/host_text.h"
#include "driver/encoding/text.h"
#include "driver/link/command_bytes.h"
#include "driver/link/transport.h"

namespace fpdrv {

namespace {

// Printer commands of this unit (ESC and the command byte).

constexpr std::uint16_t kClockReplyLength = 10;
constexpr std::uint16_t kLastTransactionReplyLength = 2;
// One byte per rate; this also sizes the array of output pointers in cf_get_tax, so the two stay
// in step.
constexpr std::uint16_t kTaxReplyLength = 4;

// Clock reply digits, counted from 0: YY MM DD hh mm.
enum ClockDigit : std::size_t {
  // The enumerators index the reply directly, so their order is the wire order: inserting or
  // moving one shifts every later field. minute_units must stay at 9, the last index of a
  // kClockReplyLength reply.
  year_tens = 0,
  year_units,
  month_tens,
  month_units,
  day_tens,
  day_units,
  hour_tens,
  hour_units,
  minute_tens,
  minute_units,
};

// Has to be tested before scaling: 255 * 100 = 25500 would otherwise fail the plausibility check.
constexpr std::uint8_t kTaxRateUnused = 0xFF;
// The printer sends whole percents, so 99 (9900) is the highest that passes and 100 (10000) is
// refused.
constexpr std::int16_t kTaxRateHighest = 9999;  // hundredths of a percent

constexpr std::int16_t kPositionLowest = 1;
// The position command carries exactly two decimal digits for each number, so neither limit can
// grow past 99 without changing the command.
constexpr std::int16_t kPositionHighest = 99;
constexpr std::int16_t kOperatorLowest = 0;
constexpr std::int16_t kOperatorHighest = 99;

// The largest clock change the printer takes, in minutes.
constexpr std::int32_t kClockChangeLimit = 58;

// Capability answers.
constexpr std::int16_t kLibraryVersion = 2;
constexpr std::int16_t kLibraryRelease = 21;
constexpr char kLibraryIdentifier[] = "FP6";
constexpr std::int32_t kLargestGoodsNumber = 999999;
constexpr std::int16_t kHeaderLines = 10;

// The reply span's size is the number of bytes expected back. Without a reply, length 0 and a null
// pointer are passed, so commands with nothing to read can omit the argument.
CfResult command(Driver& driver, std::span<const std::uint8_t> bytes,
                 std::span<std::uint8_t> reply = {}) {
  return fp_command(driver, static_cast<std::uint16_t>(bytes.size()), bytes.data(),
                    static_cast<std::uint16_t>(reply.size()),
                    reply.empty() ? nullptr : reply.data());
}

// Takes digit values, not ASCII characters: 1 and 4 give 14. Any two bytes fit the result, since
// 10 * 255 + 255 = 2805, so it can also be called on digits not yet checked.
std::int16_t two_digits(std::uint8_t tens, std::uint8_t units) {
  return static_cast<std::int16_t>(10 * tens + units);
}

// The clock's reply is ten digits 0 to 9; any other byte means the reply was damaged on
// the line or out of step, which is a link failure rather than a time.
CfResult read_clock(Driver& driver, std::array<std::uint8_t, kClockReplyLength>& reply) {
  const std::array<std::uint8_t, 2> cmd{ESC, cmd::kClockRead};
  if (command(driver, cmd, reply) != CFR_OK) return CFR_FAILED;
  // A time no clock shows (hour 24 or more, minute 60 or more, month 13 or more, day 32
  // or more) is a reply out of step with its command. An unset clock's zeros pass.
  const bool digits =
      std::all_of(reply.begin(), reply.end(), [](std::uint8_t d) { return d <= 9; });
  // Only upper limits are tested, on all fields but the year, even when the caller wants just the
  // time: a bad month also fails cf_get_time. For example, hour digits 2 and 5 make 25 and the
  // whole reply is rejected.
  if (!digits || two_digits(reply[hour_tens], reply[hour_units]) > 23 ||
      two_digits(reply[minute_tens], reply[minute_units]) > 59 ||
      two_digits(reply[month_tens], reply[month_units]) > 12 ||
      two_digits(reply[day_tens], reply[day_units]) > 31) {
    driver.state.last_error = CFE_PRINTER_LINK;
    // The rest of a reply that is out of step could otherwise be read as the answer to the next
    // command.
    fp_drop_stray_bytes(driver);
    return CFR_FAILED;
  }
  return CFR_OK;
}

// Valid for 0 to 9 only; callers split their number into tens and units first.
std::uint8_t ascii_digit(std::int16_t value) {
  return static_cast<std::uint8_t>('0' + value);
}

// A capability answer: without a session nothing is written and the result is -1.
bool has_session(Driver& driver) {
  // Cleared even when the answer is no, so a CFR_NO_SESSION from a capability call comes with
  // CFE_NONE.
  driver.state.last_error = CFE_NONE;
  return driver.state.session_open != 0;
}

// The caller's pointer carries no size, so the span simply assumes kHostTextCapacity bytes; a host
// buffer must be at least that large.
void copy_host_text(char* out, const char* text) {
  txt_copy(std::span<char>(out, kHostTextCapacity), text);
}

// Clears the error whatever the result, so CFR_NOTHING_DONE and CFR_UNSUPPORTED also arrive with
// CFE_NONE and can be told apart only by the return value.
CfResult done(Driver& driver, CfResult result) {
  driver.state.last_error = CFE_NONE;
  return result;
}

}  // namespace

// ---- Reads ----

CfResult cf_get_time(Driver& driver, std::int16_t* hour, std::int16_t* minute) {
  // A refusal by the guard leaves the outputs untouched; they become -1 only once the printer is
  // about to be asked.
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  *hour = -1;
  *minute = -1;
  std::array<std::uint8_t, kClockReplyLength> reply{};
  if (read_clock(driver, reply) != CFR_OK) return CFR_FAILED;
  *hour = two_digits(reply[hour_tens], reply[hour_units]);
  *minute = two_digits(reply[minute_tens], reply[minute_units]);
  return done(driver, CFR_OK);
}

// Uses the same clock reply as cf_get_time. The year is the printer's two digits, 0 to 99, with no
// century added.
CfResult cf_get_date(Driver& driver, std::int16_t* year, std::int16_t* month, std::int16_t* day) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  *year = -1;
  *month = -1;
  *day = -1;
  std::array<std::uint8_t, kClockReplyLength> reply{};
  if (read_clock(driver, reply) != CFR_OK) return CFR_FAILED;
  *year = two_digits(reply[year_tens], reply[year_units]);
  *month = two_digits(reply[month_tens], reply[month_units]);
  *day = two_digits(reply[day_tens], reply[day_units]);
  return done(driver, CFR_OK);
}

CfResult cf_get_version(Driver& driver, std::int16_t* version, std::int16_t* subversion) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  *version = -1;
  *subversion = -1;
  // Refreshes the status held in the driver state, from which the version is then taken; the
  // subversion is a constant 0.
  if (fp_read_status(driver, 0) != CFR_OK) return CFR_FAILED;
  *version = driver.state.status.version();
  *subversion = 0;
  return done(driver, CFR_OK);
}

CfResult cf_get_last_transaction(Driver& driver, std::int32_t* number) {
  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  *number = -1;
  const std::array<std::uint8_t, 2> cmd{ESC, cmd::kLastTransaction};
  std::array<std::uint8_t, kLastTransactionReplyLength> reply{};
  // The number comes low byte first: 0x2C, 0x01 gives 44 + 256 * 1 = 300. Two bytes reach 65535,
  // which a 16-bit signed output could not hold.
  if (command(driver, cmd, reply) != CFR_OK) return CFR_FAILED;
  *number = static_cast<std::int32_t>(reply[0]) + 256 * static_cast<std::int32_t>(reply[1]);
  return done(driver, CFR_OK);
}

CfResult cf_get_tax(Driver& driver, std::int16_t* rate1, std::int16_t* rate2, std::int16_t* rate3,
                    std::int16_t* rate4) {
  // -1 first, so the outputs hold it however the operation ends (session start-up
  // relies on it).
  const std::array<std::int16_t*, kTaxReplyLength> rates{rate1, rate2, rate3, rate4};
  for (std::int16_t* rate : rates) *rate = -1;

  if (const CfResult guard = require_idle(driver.state); guard != CFR_OK) return guard;
  driver.state.last_error = CFE_NONE;
  const std::array<std::uint8_t, 2> cmd{ESC, cmd::kTaxRates};
  std::array<std::uint8_t, kTaxReplyLength> reply{};
  if (command(driver, cmd, reply) != CFR_OK) return CFR_FAILED;

  bool plausible = true;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    // A reply byte of 21 becomes 2100. The largest product, 254 * 100 = 25400, still fits 16 bits,
    // so the comparison below sees the true value.
    const std::int16_t rate =
        reply[i] == kTaxRateUnused ? std::int16_t{-1} : static_cast<std::int16_t>(reply[i] * 100);
    *rates[i] = rate;
    if (rate > kTaxRateHighest) plausible = false;
  }
  // Judged only after the loop, so on this failure the outputs hold the decoded rates and not -1.
  if (!plausible) {
    driver.state.last_error = CFE_NONFISCAL_HARDWARE;
    return CFR_FAILED;
  }
  return done(driver, CFR_OK);
}

// ---- Definitions ----

CfResult cf_def_pos(Driver& driver, std::int16_t position, std::int16_t operator_number,
                    const char* name) {
  DriverState& state = driver.state;
  std::array<char, kOperatorNameLength + 1> filtered{};
  txt_copy_allowed(filtered, name, kOperatorNameLength, state.allowed_chars.data());

  state.last_error = CFE_NONE;
  // Both numbers are checked before anything is stored, so a refused call leaves the previous
  // operator number and name in place.
  if (position < kPositionLowest || position > kPositionHighest ||
      operator_number < kOperatorLowest || operator_number > kOperatorHighest) {
    state.last_error = CFE_OUT_OF_RANGE;
    return CFR_FAILED;
  }
  // Recorded before the guard: the receipt closing prints the operator even when the
  // printer was not told.
  state.operator_number = operator_number;
  state.operator_name = filtered;

  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  // Position 7 with operator 12 is sent as the characters '0', '7', '1', '2'. The name is not part
  // of the command; it stays in the driver state.
  const std::array<std::uint8_t, 6> cmd{
      ESC,
      cmd::kPosition,
      ascii_digit(static_cast<std::int16_t>(position / 10)),
      ascii_digit(static_cast<std::int16_t>(position % 10)),
      ascii_digit(static_cast<std::int16_t>(operator_number / 10)),
      ascii_digit(static_cast<std::int16_t>(operator_number % 10)),
  };
  if (command(driver, cmd) != CFR_OK) return CFR_FAILED;
  return done(driver, CFR_OK);
}

CfResult cf_def_time(Driver& driver, std::int16_t hour, std::int16_t minute) {
  DriverState& state = driver.state;
  if (const CfResult guard = require_idle(state); guard != CFR_OK) return guard;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    state.last_error = CFE_OUT_OF_RANGE;
    return CFR_FAILED;
  }
  std::int16_t printer_hour = -1;
  std::int16_t printer_minute = -1;
  // The printer takes a change relative to its own clock, so its time has to be read first. On
  // failure last_error stays as cf_get_time left it.
  if (cf_get_time(driver, &printer_hour, &printer_minute) != CFR_OK) return CFR_FAILED;

  // In 32 bits: the printer's digits are not checked and may make a large time.
  const std::int32_t difference =
      (std::int32_t{hour} * 60 + minute) - (std::int32_t{printer_hour} * 60 + printer_minute);
  // Both times count from midnight of the same day, so a step across midnight is refused: from
  // 23:59 to 00:01 the difference is -1438, not 2.
  if (difference > kClockChangeLimit || difference < -kClockChangeLimit) {
    state.last_error = CFE_OUT_OF_RANGE;
    return CFR_FAILED;
  }
  // Equal times succeed without sending a change.
  if (difference == 0) return done(driver, CFR_OK);

  // Direction and size travel separately, the size as two plain digit values rather than ASCII.
  // Setting 14:30 on a printer at 13:50 gives 870 - 830 = 40, sent as 1, 4, 0.
  const std::int32_t magnitude = difference < 0 ? -difference : difference;
  const std::array<std::uint8_t, 5> cmd{
      ESC,
      cmd::kClockChange,
      static_cast<std::uint8_t>(difference > 0 ? 1 : 0),
      static_cast<std::uint8_t>(magnitude / 10),
      static_cast<std::uint8_t>(magnitude % 10),
  };
  if (command(driver, cmd) != CFR_OK) {
    // A NAK means the printer refused the change; a broken link stays as it is.
    if (state.last_error == CFE_OTHER) state.last_error = CFE_CLOCK_CHANGE;
    return CFR_FAILED;
  }
  return done(driver, CFR_OK);
}

// ---- Capability answers ----

CfResult cf_par_max_shift(Driver& driver, std::int16_t* value) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *value = 0;
  return CFR_OK;
}

CfResult cf_par_fiscal(Driver& driver, std::int16_t* value) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *value = 1;
  return CFR_OK;
}

CfResult cf_par_lib_version(Driver& driver, std::int16_t* version, std::int16_t* release,
                            char* identifier) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *version = kLibraryVersion;
  *release = kLibraryRelease;
  copy_host_text(identifier, kLibraryIdentifier);
  return CFR_OK;
}

// The allowed characters come from the driver state, the same set cf_def_pos filters operator
// names with.
CfResult cf_par_plu(Driver& driver, std::int32_t* largest_number, std::int16_t* longest_name,
                    char* allowed) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *largest_number = kLargestGoodsNumber;
  *longest_name = kItemNameMaxLength;
  copy_host_text(allowed, driver.state.allowed_chars.data());
  return CFR_OK;
}

CfResult cf_par_header(Driver& driver, std::int16_t* value1, std::int16_t* value2,
                       std::int16_t* value3, char* text) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *value1 = 0;
  *value2 = 1;
  *value3 = kHeaderLines;
  copy_host_text(text, "");
  return CFR_OK;
}

CfResult cf_par_ticket(Driver& driver, std::int16_t* value1, std::int16_t* value2) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *value1 = 0;
  *value2 = 1;
  return CFR_OK;
}

CfResult cf_par_pos(Driver& driver, std::int16_t* largest_position, std::int16_t* largest_operator,
                    std::int16_t* longest_name, char* allowed) {
  if (!has_session(driver)) return CFR_NO_SESSION;
  *largest_position = kPositionHighest;
  *largest_operator = kOperatorHighest;
  *longest_name = kOperatorNameLength;
  copy_host_text(allowed, driver.state.allowed_chars.data());
  return CFR_OK;
}

// ---- Entry points that do nothing with this printer ----

CfResult cf_get_coeff(Driver& driver, std::int16_t*, std::int16_t*) {
  return done(driver, CFR_NOTHING_DONE);
}

CfResult cf_par_footer(Driver& driver, std::int16_t*, std::int16_t*, char*) {
  return done(driver, CFR_UNSUPPORTED);
}

CfResult cf_def_footer(Driver& driver, const char*) {
  return done(driver, CFR_NOTHING_DONE);
}

// Succeeds even without a session, unlike the capability answers above.
CfResult cf_par_time(Driver& driver) {
  return done(driver, CFR_OK);
}

CfResult cf_begin_shift(Driver& driver, const char*) {
  return done(driver, CFR_NOTHING_DONE);
}

// The one entry point in this group whose result depends on the session.
CfResult cf_reserved_m(Driver& driver) {
  return done(driver, driver.state.session_open != 0 ? CFR_UNSUPPORTED : CFR_NO_SESSION);
}

CfResult cf_reserved_n(Driver& driver, std::int32_t*) {
  return done(driver, CFR_NOTHING_DONE);
}

CfResult cf_reserved_o(Driver& driver) {
  return done(driver, CFR_UNSUPPORTED);
}

CfResult cf_reserved_p(Driver& driver) {
  return done(driver, CFR_UNSUPPORTED);
}

CfResult cf_reserved_q(Driver& driver) {
  return done(driver, CFR_NOTHING_DONE);
}

CfResult cf_reserved_r(Driver& driver) {
  return done(driver, CFR_NOTHING_DONE);
}

CfResult cf_reserved_s(Driver& driver, std::int32_t, const char*, char) {
  return done(driver, CFR_NOTHING_DONE);
}

CfResult cf_reserved_t(Driver& driver) {
  return done(driver, CFR_NOTHING_DONE);
}

}  // namespace fpdrv
