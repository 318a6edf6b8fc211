// The names of the bits of the printer's four status bytes, as VirtualPrinter::status_byte
// sets them: for showing a status byte bit by bit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace fpdrv::printer {

struct StatusBit {
  std::uint8_t byte;   // 0 to 3
  std::uint8_t bit;    // the lowest bit of the field
  std::uint8_t width;  // bits in the field (the version has 4)
  std::string_view name;
};

inline constexpr StatusBit kStatusBits[] = {
    {0, 0, 1, "initialised"},      {0, 1, 1, "service initialised"},
    {0, 2, 1, "service block A"},  {0, 3, 1, "flag 0.3"},
    {0, 4, 4, "version"},          {1, 0, 1, "service block B"},
    {1, 1, 1, "transaction open"}, {1, 3, 1, "shift to close"},
    {1, 4, 1, "service block C"},  {1, 6, 1, "display fault"},
    {1, 7, 1, "printer fault"},    {2, 0, 1, "busy"},
    {2, 1, 1, "paper out"},        {2, 2, 1, "hardware fault"},
    {2, 3, 1, "low battery"},      {2, 4, 1, "item refused"},
    {2, 6, 1, "paper out (B)"},    {2, 7, 1, "printer fault (B)"},
    {3, 0, 1, "display 9"},        {3, 1, 1, "display 2x20"},
    {3, 2, 1, "display 9+"},       {3, 3, 1, "drawer 1 closed"},
    {3, 4, 1, "drawer 2 closed"},  {3, 5, 1, "drawer 3 closed"},
};

}  // namespace fpdrv::printer
