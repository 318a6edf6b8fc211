// Shift end, the printer's reports, pay-in and pay-out slips, the cash drawers, and
// the reserved entry points of that group.
#pragma once

#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

struct ReportDate {
  std::int16_t year;  // four digits
  std::int16_t month;
  std::int16_t day;
};

CfResult cf_shift_end(Driver& driver);
// letter: '(' for the detailed report, ')' for the summary.
CfResult report_by_dates(Driver& driver, std::uint8_t letter, ReportDate from, ReportDate to);
CfResult cf_print_detail(Driver& driver, ReportDate from, ReportDate to);
CfResult cf_print_global(Driver& driver, ReportDate from, ReportDate to);
CfResult cf_par_print_state(Driver& driver);
CfResult cf_print_state(Driver& driver);
CfResult cf_par_print_report(Driver& driver);
CfResult cf_print_report(Driver& driver);

CfResult cf_par_pay_in(Driver& driver);
CfResult cf_print_pay_in(Driver& driver, const char* field1, const char* field2, const char* field3,
                         const char* field4);
CfResult cf_par_pay_out(Driver& driver);
CfResult cf_print_pay_out(Driver& driver, const char* field1, const char* field2,
                          const char* field3, const char* field4);

// name: a 256-byte buffer.
CfResult cf_par_drawer(Driver& driver, std::int16_t device, char* name, std::int16_t* count);
CfResult cf_def_drawer(Driver& driver, std::int16_t device, std::int16_t ignored);
CfResult cf_drawer_open(Driver& driver, std::int16_t drawer);
CfResult cf_drawer_is_open(Driver& driver, std::int16_t drawer, std::int16_t* open);

// Reserved entry points CFRESA to CFRESK: a fixed result, nothing sent.
enum class ReservedAnswer : std::uint8_t { unsupported, nothing_done, ok, unsupported_in_session };
CfResult cf_reserved(Driver& driver, ReservedAnswer answer);

}  // namespace fpdrv
