#pragma once

#include <cstddef>

namespace fpdrv {

// Size of the buffer behind every text a host function hands in or receives back:
// 255 characters and the terminator.
inline constexpr std::size_t kHostTextCapacity = 256;

}  // namespace fpdrv
