// A driver on a machine with nothing behind its ports: enough for everything that is
// answered without the printer, and it shows when a call did reach the machine.
#pragma once

#include <algorithm>
#include <iterator>

#include "driver/encoding/text.h"
#include "driver/link/driver.h"
#include "tests/support/counting_platform.h"

namespace fpdrv::fiscal_test {

struct OfflineDriver {
  fpdrv::testing::CountingPlatform platform;
  Driver driver{platform};

  // The state a successful session start leaves behind.
  void open_session() {
    driver.state.session_open = 1;
    std::copy(std::begin(kDefaultAllowedChars), std::end(kDefaultAllowedChars),
              driver.state.allowed_chars.begin());
  }
  bool machine_untouched() const { return platform.accesses == 0; }
};

}  // namespace fpdrv::fiscal_test
