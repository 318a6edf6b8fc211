// What every entry point of the C interface does around its work: nothing thrown crosses
// the boundary, and a session is used only while it is held.
#pragma once

#include <new>
#include <string>

#include "api/session.h"
#include "fpdrv/fpdrv.h"
#include "printer/calendar.h"

namespace fpdrv::api {

// Runs work, turning anything it throws into a status.
template <typename Work>
fpdrv_status guarded(Work&& work) noexcept {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return FPDRV_ERR_NO_MEMORY;
  } catch (...) {
    return FPDRV_ERR_INTERNAL;
  }
}

// Runs work(Session&) on the session of handle, held for the length of the call. The
// session's detail is cleared first and, when work fails without saying why, set to the
// status's text.
template <typename Work>
fpdrv_status with_session(fpdrv_session* handle, Work&& work) noexcept {
  return guarded([&]() -> fpdrv_status {
    const SessionRegistry::Lease lease = SessionRegistry::instance().acquire(handle);
    if (lease.status() != FPDRV_OK) return lease.status();
    Session& session = lease.session();
    session.detail.clear();
    const fpdrv_status status = guarded([&] { return work(session); });
    if (status != FPDRV_OK && session.detail.empty()) session.detail = fpdrv_strerror(status);
    return status;
  });
}

inline bool is_valid_datetime(const fpdrv_datetime& t) {
  return printer::is_valid(printer::DateTime{t.year, t.month, t.day, t.hour, t.minute, 0});
}

}  // namespace fpdrv::api
