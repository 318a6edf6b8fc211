// The fiscal receipt: opening, sale and storno lines, closing with discount, payment,
// change and transaction number, and cancelling.
#pragma once

#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

inline constexpr std::uint8_t kLineSale = 0x20;
inline constexpr std::uint8_t kLineStorno = 0x2D;

CfResult cf_begin_receipt(Driver& driver, std::int32_t opening_number);
// value: the line value in hundredths, or any negative number to have it computed.
CfResult cf_receipt_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                         const char* unit, std::int32_t price, std::int32_t quantity,
                         std::int32_t value, std::uint8_t kind);
CfResult cf_sell_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                      const char* unit, std::int32_t price, std::int32_t quantity,
                      std::int32_t value);
CfResult cf_storno_item(Driver& driver, std::int32_t plu, const char* name, char rate,
                        const char* unit, std::int32_t price, std::int32_t quantity,
                        std::int32_t value);
CfResult cf_cancel_receipt(Driver& driver);
CfResult cf_end_receipt(Driver& driver, std::int16_t discount, std::int32_t transaction,
                        std::int32_t paid);

}  // namespace fpdrv
