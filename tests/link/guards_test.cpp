// Session modes and the two guards.
#include <gtest/gtest.h>

#include "driver/link/driver_state.h"

namespace fpdrv {
namespace {

struct ModeSetup {
  const char* name;
  std::uint8_t session_open, receipt_open, document_open;
  SessionMode mode;
};

// Order of precedence: without an open session the other two flags are ignored, and an open
// receipt hides an open document.
constexpr ModeSetup kModes[] = {
    {"no session", 0, 0, 0, SessionMode::no_session},
    {"no session, stale flags", 0, 1, 1, SessionMode::no_session},
    {"idle", 1, 0, 0, SessionMode::idle},
    {"receipt", 1, 1, 0, SessionMode::receipt},
    {"receipt wins over document", 1, 1, 1, SessionMode::receipt},
    {"document", 1, 0, 1, SessionMode::document},
};

DriverState state_for(const ModeSetup& setup) {
  DriverState state;
  state.session_open = setup.session_open;
  state.receipt_open = setup.receipt_open;
  state.document_open = setup.document_open;
  state.last_error = 0x202;  // every guard starts by clearing it
  return state;
}

TEST(SessionState, FirstMatchingRowGivesTheMode) {
  for (const ModeSetup& setup : kModes) {
    EXPECT_EQ(session_state(state_for(setup)), setup.mode) << setup.name;
  }
}

TEST(Guards, AnswerByModeAndExpectation) {
  struct Expectation {
    CfResult result;
    ErrorCode error;
  };
  struct Row {
    SessionMode mode;
    Expectation idle, receipt, document;  // require_idle, require_state(4), require_state(6)
  };
  // Idle satisfies all three guards, and a missing session gives -1 with the error at 0. Otherwise
  // a guard passes only for its own mode; a mismatch gives -2 and an error that depends on what is
  // open, not on what was expected: an open receipt yields CFE_RECEIPT_OPEN whether idle or a
  // document was asked for.
  const Row rows[] = {
      {SessionMode::idle, {0, 0}, {0, 0}, {0, 0}},
      {SessionMode::no_session, {-1, 0}, {-1, 0}, {-1, 0}},
      {SessionMode::receipt, {-2, CFE_RECEIPT_OPEN}, {0, 0}, {-2, CFE_RECEIPT_OPEN}},
      {SessionMode::document, {-2, CFE_BAD_NESTING}, {-2, CFE_BAD_NESTING}, {0, 0}},
  };
  for (const ModeSetup& setup : kModes) {
    SCOPED_TRACE(setup.name);
    const Row* row = nullptr;
    // Setups can share a row: the one with stale flags uses the no_session row, and the one with
    // both flags set uses the receipt row.
    for (const Row& r : rows) {
      if (r.mode == setup.mode) row = &r;
    }
    ASSERT_NE(row, nullptr);

    DriverState s = state_for(setup);
    EXPECT_EQ(require_idle(s), row->idle.result);
    EXPECT_EQ(s.last_error, row->idle.error);
    // Built afresh, because the guard before has already overwritten the 0x202 that shows whether
    // this one clears the error.
    s = state_for(setup);
    EXPECT_EQ(require_state(s, SessionMode::receipt), row->receipt.result);
    EXPECT_EQ(s.last_error, row->receipt.error);
    s = state_for(setup);
    EXPECT_EQ(require_state(s, SessionMode::document), row->document.result);
    EXPECT_EQ(s.last_error, row->document.error);
  }
}

}  // namespace
}  // namespace fpdrv
