/*
 * Derives the session mode from the state record's open flags and refuses operations that the
 * current mode does not allow.
 */
#include "driver/link/driver_state.h"

namespace fpdrv {

SessionMode session_state(const DriverState& state) {
  if (state.session_open == 0) return SessionMode::no_session;
  // Tested before the document flag, so a receipt wins if both are set.
  if (state.receipt_open != 0) return SessionMode::receipt;
  if (state.document_open != 0) return SessionMode::document;
  return SessionMode::idle;
}

namespace {

// The error with which a guard refuses an operation in a mode that is open.
ErrorCode refusal_for(SessionMode mode) {
  return mode == SessionMode::receipt ? CFE_RECEIPT_OPEN : CFE_BAD_NESTING;
}

}  // namespace

CfResult require_state(DriverState& state, SessionMode expected) {
  state.last_error = CFE_NONE;
  const SessionMode mode = session_state(state);
  switch (mode) {
    case SessionMode::idle:
      // Idle passes whatever was expected, so CFR_OK does not prove that a receipt or document is
      // open.
      return CFR_OK;
    case SessionMode::no_session:
      return CFR_NO_SESSION;
    case SessionMode::receipt:
    case SessionMode::document:
      if (mode == expected) return CFR_OK;
      state.last_error = refusal_for(mode);
      return CFR_FAILED;
  }
  return CFR_FAILED;
}

CfResult require_idle(DriverState& state) {
  // Expecting idle matches neither open mode, so both are refused.
  return require_state(state, SessionMode::idle);
}

}  // namespace fpdrv
