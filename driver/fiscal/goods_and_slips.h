// Goods names loaded into the printer in batches, and order and return slips
// assembled over several calls and printed on the printer's forms.
#pragma once

#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

enum class SlipKind : std::uint8_t { order, return_goods };

// first and last are written back; last is limited to first + 399.
CfResult cf_begin_goods(Driver& driver, std::int32_t* first, std::int32_t* last);
CfResult cf_def_goods(Driver& driver, std::int32_t ignored_number, const char* name, char rate);
CfResult cf_end_goods(Driver& driver);

CfResult cf_par_order(Driver& driver);
CfResult cf_par_return(Driver& driver);
CfResult cf_begin_slip(Driver& driver, SlipKind kind, const char* heading1, const char* heading2);
CfResult cf_slip_line(Driver& driver, SlipKind kind, std::int16_t index, const char* extra,
                      const char* value);
CfResult cf_end_slip(Driver& driver, SlipKind kind);
CfResult cf_abort_document(Driver& driver);

}  // namespace fpdrv
