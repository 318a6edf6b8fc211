// How the host runtime's numbers reach the driver, shared by every host (the console and
// the library).
#pragma once

#include <cstdint>

namespace fpdrv::codec {

// Number conversion of the host runtime: truncate toward zero (NaN gives 0), saturate
// at the limits of a 64-bit integer, then keep the low 16 or 32 bits as two's
// complement, so 65541 gives 5, 32768 gives -32768 and -1.9 gives -1.
std::int64_t truncate_number(double number);
std::int16_t number_to_int16(double number);
std::int32_t number_to_int32(double number);

}  // namespace fpdrv::codec
