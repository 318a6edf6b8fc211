// A driver on an emulated PC with the virtual printer on COM1: the machine of tests that
// follow the bytes on the line (MachineTest) and of the fault tests' till.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "driver/encoding/text.h"
#include "driver/fiscal/session_start.h"
#include "driver/link/driver.h"
#include "machine/virtual_machine.h"
#include "tests/support/bytes.h"

namespace fpdrv::testing {

// With FPDRV_WIRE_RECORD_DIR set, every byte on the line is appended, with its direction
// and time, to DIR/<test>.wire: two builds' records of the same tests must be identical
// (a differential check that timing did not move).
class WireRecordFile {
 public:
  static std::unique_ptr<WireRecordFile> from_environment() {
    const char* dir = std::getenv("FPDRV_WIRE_RECORD_DIR");
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (dir == nullptr || *dir == '\0' || test == nullptr) return nullptr;
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    std::FILE* file = std::fopen((std::string(dir) + "/" + name + ".wire").c_str(), "a");
    if (file == nullptr) return nullptr;
    return std::unique_ptr<WireRecordFile>(new WireRecordFile(file));
  }
  ~WireRecordFile() {
    std::fputs("end of machine\n", file_);
    std::fclose(file_);
  }
  WireRecordFile(const WireRecordFile&) = delete;
  WireRecordFile& operator=(const WireRecordFile&) = delete;
  void record(const machine::WireByte& w) {
    std::fprintf(file_, "%lld %c %02X\n", static_cast<long long>(w.at),
                 w.direction == emu::LineDirection::to_peer ? '>' : '<', w.byte);
  }

 private:
  explicit WireRecordFile(std::FILE* file) : file_(file) {}
  std::FILE* file_;
};

class MachineOnCom1 {
 public:
  MachineOnCom1() : wire_record_(WireRecordFile::from_environment()) {
    driver().state.port_number = 1;
    if (wire_record_) {
      machine.set_wire_listener(
          [record = wire_record_.get()](const machine::WireByte& w) { record->record(w); });
    }
  }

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

  // Before the machine, so that it outlives the machine's listener.
  std::unique_ptr<WireRecordFile> wire_record_;
  machine::VirtualMachine machine;
};

class MachineTest : public ::testing::Test, public MachineOnCom1 {};

}  // namespace fpdrv::testing
