// Printer parameters, definitions and queries: the clock, date, version, last
// transaction and tax rates; the position and clock definitions; capability answers
// and the entry points that do nothing with this printer.
#pragma once

#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

// Reads (idle guard; outputs -1 before the printer is asked).
CfResult cf_get_time(Driver& driver, std::int16_t* hour, std::int16_t* minute);
CfResult cf_get_date(Driver& driver, std::int16_t* year, std::int16_t* month, std::int16_t* day);
CfResult cf_get_version(Driver& driver, std::int16_t* version, std::int16_t* subversion);
CfResult cf_get_last_transaction(Driver& driver, std::int32_t* number);
// Rates in hundredths of a percent, -1 for a rate not in use.
CfResult cf_get_tax(Driver& driver, std::int16_t* rate1, std::int16_t* rate2, std::int16_t* rate3,
                    std::int16_t* rate4);

// Definitions.
CfResult cf_def_pos(Driver& driver, std::int16_t position, std::int16_t operator_number,
                    const char* name);
CfResult cf_def_time(Driver& driver, std::int16_t hour, std::int16_t minute);

// Capability answers (session test only, no printer traffic). Text outputs are
// 256-byte buffers.
CfResult cf_par_max_shift(Driver& driver, std::int16_t* value);
CfResult cf_par_fiscal(Driver& driver, std::int16_t* value);
CfResult cf_par_lib_version(Driver& driver, std::int16_t* version, std::int16_t* release,
                            char* identifier);
CfResult cf_par_plu(Driver& driver, std::int32_t* largest_number, std::int16_t* longest_name,
                    char* allowed);
CfResult cf_par_header(Driver& driver, std::int16_t* value1, std::int16_t* value2,
                       std::int16_t* value3, char* text);
CfResult cf_par_ticket(Driver& driver, std::int16_t* value1, std::int16_t* value2);
CfResult cf_par_pos(Driver& driver, std::int16_t* largest_position, std::int16_t* largest_operator,
                    std::int16_t* longest_name, char* allowed);

// Entry points that do nothing with this printer.
CfResult cf_get_coeff(Driver& driver, std::int16_t* coefficient1, std::int16_t* coefficient2);
CfResult cf_par_footer(Driver& driver, std::int16_t* value1, std::int16_t* value2, char* text);
CfResult cf_def_footer(Driver& driver, const char* footer);
CfResult cf_par_time(Driver& driver);
CfResult cf_begin_shift(Driver& driver, const char* text);

// Reserved entry points CFRESM to CFREST.
CfResult cf_reserved_m(Driver& driver);
CfResult cf_reserved_n(Driver& driver, std::int32_t* number);  // handed back unchanged
CfResult cf_reserved_o(Driver& driver);
CfResult cf_reserved_p(Driver& driver);
CfResult cf_reserved_q(Driver& driver);
CfResult cf_reserved_r(Driver& driver);
CfResult cf_reserved_s(Driver& driver, std::int32_t number, const char* text, char letter);
CfResult cf_reserved_t(Driver& driver);

}  // namespace fpdrv
