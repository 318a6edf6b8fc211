// A driver on an emulated PC with the virtual printer on COM1: the machine of tests that
// follow the bytes on the line (MachineTest) and of the fault tests' till.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/encoding/text.h"
#include "driver/fiscal/session_start.h"
#include "driver/link/driver.h"
#include "machine/virtual_machine.h"
#include "tests/support/bytes.h"

namespace fpdrv::testing {

class MachineOnCom1 {
 public:
  MachineOnCom1() { driver().state.port_number = 1; }

  Driver& driver() { return machine.driver; }
  DriverState& state() { return machine.driver.state; }
  printer::VirtualPrinter& printer() { return machine.printer; }
  emu::EmulatedPc& pc() { return machine.pc; }
  emu::Nanos now() { return machine.pc.now(); }

  // What a successful session start leaves behind, without its traffic.
  void open_session_directly(std::uint8_t display_type = 3) {
    state().session_open = 1;
    state().display_type = display_type;
    txt_copy(state().allowed_chars, kDefaultAllowedChars);
  }

  // A session opened with CFSTART on COM1, and the wire log cleared after it.
  void start_session() {
    CfStartArguments arguments;
    arguments.port = 1;
    ASSERT_EQ(cf_start(driver(), arguments), CFR_OK);
    clear_wire();
  }

  Bytes sent() const { return machine.sent_by_pc(); }
  Bytes received() const { return machine.sent_by_printer(); }
  void clear_wire() { machine.clear_wire(); }

  machine::VirtualMachine machine;
};

class MachineTest : public ::testing::Test, public MachineOnCom1 {};

}  // namespace fpdrv::testing
