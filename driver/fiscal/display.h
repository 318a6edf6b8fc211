// The customer display carried by the printer, and the single status-flag queries.
#pragma once

#include <cstdint>

#include "driver/common/result.h"
#include "driver/link/driver.h"

namespace fpdrv {

// Display positions a text takes; mode 0 lets a comma or full stop after a
// non-separator share that character's position.
std::int16_t display_positions(const char* text, std::int16_t mode);
// Fits text (a buffer of at least capacity bytes) to exactly width positions of the
// current display type and blanks characters the display cannot show.
void fit_display_text(const Driver& driver, char* text, std::int16_t capacity, std::int16_t width);
// Fits two lines and sends them to the display; 0, or -2 with CFE_DISPLAY_LINK.
CfResult show_display_lines(Driver& driver, const char* line1, const char* line2);

// Host operations.
CfResult cf_par_display(Driver& driver, std::int16_t display_number, char* name,
                        std::int16_t* width, std::int16_t* lines, char* character_set,
                        std::int16_t* separator_mode1, std::int16_t* separator_mode2);
CfResult cf_def_display(Driver& driver, std::int16_t value1, std::int16_t value2);
CfResult cf_reserved_l(Driver& driver);
CfResult cf_display_item(Driver& driver, const char* name, std::int32_t ignored,
                         std::int32_t quantity, std::int32_t amount);
CfResult cf_display_total(Driver& driver, const char* text, std::int32_t amount);
CfResult cf_display_pairs(Driver& driver, const char* text1, std::int32_t amount1,
                          const char* text2, std::int32_t amount2);
CfResult cf_display_text(Driver& driver, const char* line1, const char* line2);

// Status flags CFSTATUSA to CFSTATUSF.
CfResult cf_status_a(Driver& driver, std::int16_t* flag);
CfResult cf_status_b(Driver& driver, std::int16_t* flag);
CfResult cf_status_c(Driver& driver, std::int16_t* flag);
CfResult cf_status_d(Driver& driver, std::int16_t* flag);
CfResult cf_status_e(Driver& driver, std::int16_t* flag);
CfResult cf_status_f(Driver& driver, std::int16_t* flag);

}  // namespace fpdrv
