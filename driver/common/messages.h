// The constant Polish texts (code page 852) by index: class and detail texts of the
// error codes, and the labels of printed documents.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/common/result.h"

namespace fpdrv {

// Indexes 0 to 29: message slots (0 to 4 class texts, 5 to 29 detail texts).
inline constexpr std::int16_t kMessageSlotCount = 30;
inline constexpr std::size_t kMessageSlotSize = 39;
// Indexes 30 to 76: label slots.
inline constexpr std::int16_t kFirstLabelIndex = kMessageSlotCount;
inline constexpr std::int16_t kLabelSlotCount = 47;
inline constexpr std::size_t kLabelSlotSize = 26;

// Labels the fiscal operations look up.
inline constexpr std::int16_t kLabelDeletedItem = 76;  // "Skasowany": name of an emptied entry

extern const char message_table[kMessageSlotCount][kMessageSlotSize];
extern const char label_table[kLabelSlotCount][kLabelSlotSize];
// The text of any index outside the two tables.
extern const char kNoMessageText[];

// The text of index; read-only, valid for the life of the program.
const char* message_text(std::int16_t index);

// Copies the class text and the detail text of code into the two buffers (39 bytes each
// are enough; a null buffer is skipped). Always 0; last_error is not touched.
CfResult cf_describe_error(ErrorCode code, char* class_text, char* detail_text);

}  // namespace fpdrv
