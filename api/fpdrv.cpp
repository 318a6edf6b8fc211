// The C interface: sessions, host calls, the catalogue and the error texts. Every entry
// point catches what C++ might throw, so nothing crosses the boundary but a status.
#include "fpdrv/fpdrv.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/entry.h"
#include "api/session.h"
#include "codec/cp852.h"
#include "driver/common/messages.h"
#include "driver/common/result.h"
#include "driver/host/binding.h"
#include "driver/host/catalogue.h"
#include "driver/host/refusal.h"
#include "machine/machine.h"

using fpdrv::api::guarded;
using fpdrv::api::Session;
using fpdrv::api::SessionRegistry;
using fpdrv::api::with_session;

namespace {

// A name longer than this is no host function's.
constexpr std::size_t kLongestName = 64;
// The host runtime tells names apart by their first 10 characters.
constexpr std::size_t kSignificantNameLength = 10;

struct StatusText {
  // Rows are found by their status, so their order is free.
  fpdrv_status status;
  const char* text;
};

// fpdrv_strerror searches this table, and the same texts stand in as the detail when a call fails
// without giving one. A status without a row here reads as "unknown status".
constexpr StatusText kStatusTexts[] = {
    {FPDRV_OK, "no error"},
    {FPDRV_ERR_INVALID_ARGUMENT, "invalid argument"},
    {FPDRV_ERR_BAD_SESSION, "not an open session"},
    {FPDRV_ERR_BUSY, "the session is inside another call"},
    {FPDRV_ERR_UNKNOWN_FUNCTION, "no host function of that name"},
    {FPDRV_ERR_BAD_TEXT, "a text is not valid UTF-8 or not in code page 852"},
    {FPDRV_ERR_TEXT_TOO_LONG, "a text is too long"},
    {FPDRV_ERR_BUFFER_TOO_SMALL, "a buffer is too small"},
    {FPDRV_ERR_NOT_SUPPORTED, "not supported"},
    {FPDRV_ERR_NO_MEMORY, "out of memory"},
    {FPDRV_ERR_INTERNAL, "internal error of the library"},
    {FPDRV_ERR_DEVICE, "the serial device cannot be opened"},
    {FPDRV_ERR_RECORDING, "the recording cannot be written or read"},
    {FPDRV_ERR_REPLAY_DIFFERS, "the driver's bytes differ from the recording"},
};

// Why the last open on this thread failed: there is no session to hold it.
thread_local std::string open_detail;

// Ends an open: the detail is kept for fpdrv_open_detail, *session set on success.
fpdrv_status finish_open(fpdrv_status status, std::string detail) {
  // Success clears the text, so a failure of an earlier open on this thread does not linger.
  open_detail = status == FPDRV_OK ? std::string() : std::move(detail);
  // A failure that came as an exception brings no detail of its own. For FPDRV_ERR_NO_MEMORY, for
  // example, the text becomes "out of memory".
  if (status != FPDRV_OK && open_detail.empty()) open_detail = fpdrv_strerror(status);
  return status;
}

// The options an open uses: the defaults, or the caller's once checked.
fpdrv_status chosen_options(const fpdrv_options* given, fpdrv_options& chosen, std::string& detail);

// The row of a name as a host program may write it: any case, significant to 10.
const fpdrv::HostFunction* find_function(const char* name) {
  // A null name ends like an unknown one, so callers that must tell the two apart test for null
  // before they call.
  if (name == nullptr) return nullptr;
  std::array<char, kLongestName + 1> upper{};
  std::size_t length = 0;
  for (; name[length] != '\0'; ++length) {
    // The test comes before the store: a name of exactly 64 characters is accepted, and a 65th
    // character gives up without being written.
    if (length == kLongestName) return nullptr;
    const char c = name[length];
    // Only a to z are folded, by arithmetic and not by locale: "cfGetTime" becomes "CFGETTIME",
    // and any other byte is looked up as it stands.
    upper[length] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view full(upper.data(), length);
  // The full name has precedence; the shortened one is tried only when it finds nothing. A
  // 12-character name without a row is thus looked up again by its first 10 characters, while for
  // 10 or fewer a second search would be the same one.
  if (const fpdrv::HostFunction* row = fpdrv::find_host_function(full)) return row;
  if (length > kSignificantNameLength) {
    return fpdrv::find_host_function(full.substr(0, kSignificantNameLength));
  }
  return nullptr;
}

// Maps the driver's argument classes to the numbers of the public header, so the two enumerations
// can be ordered independently. A class added to the driver needs a case here, or it is reported
// as a 16-bit number.
fpdrv_arg_class class_of(fpdrv::ArgClass cls) {
  switch (cls) {
    case fpdrv::ArgClass::n16:
      return FPDRV_ARG_NUMBER16;
    case fpdrv::ArgClass::n32:
      return FPDRV_ARG_NUMBER32;
    case fpdrv::ArgClass::text:
      return FPDRV_ARG_TEXT;
    case fpdrv::ArgClass::letter:
      return FPDRV_ARG_LETTER;
    case fpdrv::ArgClass::out_n16:
      return FPDRV_ARG_OUT_NUMBER16;
    case fpdrv::ArgClass::out_n32:
      return FPDRV_ARG_OUT_NUMBER32;
    case fpdrv::ArgClass::out_text:
      return FPDRV_ARG_OUT_TEXT;
    case fpdrv::ArgClass::inout_n32:
      return FPDRV_ARG_INOUT_NUMBER32;
  }
  return FPDRV_ARG_NUMBER16;
}

// Options before the recording's path was added.
constexpr std::size_t kOptionsWithoutRecording = offsetof(fpdrv_options, record_path);

// Checks the caller's options in place, before they are copied. The size comes first because it
// tells which fields may be read at all; record_path is not looked at here, since an older
// caller's struct may end before it.
fpdrv_status check_options(const fpdrv_options& o, std::string& detail) {
  // With 8-byte pointers record_path lies at offset 40: four 4-byte fields, 20 bytes of date and
  // time, and 4 of pc_time_of_day. A size of 40 is then the smallest accepted.
  if (o.size < kOptionsWithoutRecording) {
    detail = "options of " + std::to_string(o.size) + " bytes; use fpdrv_options_init";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  if (o.com_port < 1 || o.com_port > 4) {
    detail = "COM port " + std::to_string(o.com_port) + " is not 1 to 4";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  if (o.text_encoding != FPDRV_TEXT_UTF8 && o.text_encoding != FPDRV_TEXT_CP852) {
    detail = "text encoding " + std::to_string(o.text_encoding) + " is not known";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  // The clock's fields count only when the clock is to be set; otherwise they may hold anything.
  if (o.set_printer_clock != 0 && !fpdrv::api::is_valid_datetime(o.printer_clock)) {
    const fpdrv_datetime& t = o.printer_clock;
    // 64 bytes hold even absurd values: five 32-bit numbers of at most 11 characters, four
    // separators and the NUL make 60.
    std::array<char, 64> given{};
    std::snprintf(given.data(), given.size(), "%04d-%02d-%02d %02d:%02d", int{t.year}, int{t.month},
                  int{t.day}, int{t.hour}, int{t.minute});
    detail = std::string("the printer clock ") + given.data() +
             " is not a date and time from 1990 to 2089";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  // A day has 24 * 3600 = 86400 seconds, so 86399 is 23:59:59.
  if (o.pc_time_of_day < 0 || o.pc_time_of_day >= 86400) {
    detail = "PC time of day " + std::to_string(o.pc_time_of_day) + " is not 0 to 86399 seconds";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  return FPDRV_OK;
}

fpdrv_status chosen_options(const fpdrv_options* given, fpdrv_options& chosen,
                            std::string& detail) {
  // The defaults go in first and the caller's bytes are laid over them, so a field beyond the
  // caller's size keeps its default.
  fpdrv_options_init(&chosen);
  if (given == nullptr) return FPDRV_OK;
  // This must come before the copy, which relies on the caller's size.
  if (const fpdrv_status status = check_options(*given, detail); status != FPDRV_OK) {
    return status;
  }
  // An older caller's options end before the fields it did not know.
  std::memcpy(&chosen, given, std::min<std::size_t>(given->size, sizeof chosen));
  // The copy also brought the caller's size along; from here on the struct is complete, whatever
  // its origin.
  chosen.size = sizeof chosen;
  // The path is tested in the copy, where it exists for callers of any accepted size: null, the
  // default, means no recording, while an empty string is refused.
  if (chosen.record_path != nullptr && chosen.record_path[0] == '\0') {
    detail = "the recording's path is empty";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  return FPDRV_OK;
}

// Copies a code page 852 message as UTF-8 into a buffer of the caller (null: skipped).
bool copy_message(const char* cp852, char* buffer, std::size_t size) {
  // A buffer the caller does not want counts as one that fits, so it does not turn the result into
  // a failure.
  if (buffer == nullptr) return true;
  const std::string utf8 = fpdrv::codec::cp852_to_utf8(cp852);
  // The length is measured after the conversion, because a character that is one byte in code page
  // 852 can take several in UTF-8. A converted text of 5 bytes needs a size of 6.
  if (utf8.size() + 1 > size) {
    // A text that does not fit is dropped whole, not cut, so no UTF-8 sequence is left half
    // written. With size 0 there is no room even for the NUL and nothing is written.
    if (size > 0) buffer[0] = '\0';
    return false;
  }
  std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
  return true;
}

// The catalogue's documentation as NUL-terminated texts, made once: its texts are views.
struct FunctionDocTexts {
  // The order of the members matters: doc_texts fills them by position.
  std::string group, summary, returns, errors;
  std::vector<std::pair<std::string, std::string>> arguments;  // name, meaning
};

// Gives the texts of a catalogue row. The table is built by the first call, under the language's
// guard for local statics, and is not changed afterwards, so pointers into its strings stay good
// after the caller returns. If building it throws, the next call starts again.
const FunctionDocTexts& doc_texts(const fpdrv::HostFunction& function) {
  static const std::vector<FunctionDocTexts> all = [] {
    std::vector<FunctionDocTexts> texts;
    for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
      const fpdrv::HostFunction& row = fpdrv::host_function_at(i);
      const fpdrv::HostFunctionDoc& doc = fpdrv::host_function_doc(row);
      std::array<char, fpdrv::kHostErrorsTextSize> errors{};
      FunctionDocTexts entry{std::string(doc.group),
                             std::string(doc.summary),
                             std::string(doc.returns),
                             std::string(errors.data(), fpdrv::format_host_errors(doc, errors)),
                             {}};
      // The row's argument list says how many entries of the documentation's array are in use.
      for (std::size_t n = 0; n < fpdrv::host_function_arguments(row).count; ++n) {
        entry.arguments.emplace_back(doc.arguments[n].name, doc.arguments[n].meaning);
      }
      texts.push_back(std::move(entry));
    }
    return texts;
  }();
  for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
    // Rows are told apart by address, and all[i] was made from row i. The argument must therefore
    // refer to the catalogue's own row; a copy of one would get the empty texts below.
    if (&fpdrv::host_function_at(i) == &function) return all[i];
  }
  static const FunctionDocTexts none;
  return none;
}

}  // namespace

extern "C" {

const char* fpdrv_strerror(fpdrv_status status) {
  for (const StatusText& entry : kStatusTexts) {
    if (entry.status == status) return entry.text;
  }
  return "unknown status";
}

const char* fpdrv_version(void) {
  return FPDRV_VERSION_TEXT;
}

// Takes the lease directly and not through with_session, which would clear the very detail being
// asked for. The lease ends on return, while the text stays in the session, where the next call
// may replace it. A handle that cannot be held gives the status's text, not null.
const char* fpdrv_last_detail(fpdrv_session* session) {
  const SessionRegistry::Lease lease = SessionRegistry::instance().acquire(session);
  if (lease.status() != FPDRV_OK) return fpdrv_strerror(lease.status());
  return lease.session().detail.c_str();
}

void fpdrv_options_init(fpdrv_options* options) {
  if (options == nullptr) return;
  *options = fpdrv_options{};
  options->size = sizeof(fpdrv_options);
  options->com_port = 1;
  options->text_encoding = FPDRV_TEXT_UTF8;
  options->set_printer_clock = 0;
  // Has an effect only once the caller sets set_printer_clock.
  options->printer_clock = fpdrv_datetime{2025, 1, 1, 12, 0};
  options->pc_time_of_day = 12 * 3600;
}

const char* fpdrv_open_detail(void) {
  return open_detail.c_str();
}

}  // extern "C"

namespace {

// What a session is opened on besides its options: the virtual printer (no path), a
// device, or a recording to replay; with the details of the two ways such a path is wrong.
struct OpenTarget {
  // The callers set at most one of device and replay. A null path passed to fpdrv_open_device or
  // fpdrv_open_replay leaves both null, exactly as for the virtual printer; only empty_path tells
  // the cases apart.
  const char* device = nullptr;
  const char* replay = nullptr;
  const char* empty_path = nullptr;    // the detail for a null or empty path
  const char* has_no_clock = nullptr;  // the detail for a printer clock asked for
};

// The common path of the three opens: check the pointer, the path, the options and the clock,
// build the session, register it. The handle is cleared early and set last, so a failure after the
// pointer check leaves it null. The detail is declared outside the guarded work, so that it
// survives to reach finish_open.
fpdrv_status open_session(fpdrv_session** session, const fpdrv_options* options,
                          const OpenTarget& target) {
  std::string detail;
  const fpdrv_status status = guarded([&]() -> fpdrv_status {
    if (session == nullptr) {
      detail = "the session pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    *session = nullptr;
    const char* path = target.device != nullptr ? target.device : target.replay;
    // Without this test a null device path would go on to open the virtual printer. That printer's
    // own target has no empty_path and passes.
    if (target.empty_path != nullptr && (path == nullptr || path[0] == '\0')) {
      detail = target.empty_path;
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    fpdrv_options chosen;
    if (const fpdrv_status s = chosen_options(options, chosen, detail); s != FPDRV_OK) return s;
    // Asks the checked copy, because options itself may be null.
    if (target.has_no_clock != nullptr && chosen.set_printer_clock != 0) {
      detail = target.has_no_clock;
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    std::unique_ptr<Session> opened;
    // These two exceptions are caught here because their messages name the cause and must reach
    // the detail. Others go on to guarded, which keeps only a status.
    try {
      // An empty string stands for a path that was not given.
      opened = std::make_unique<Session>(chosen, target.device != nullptr ? target.device : "",
                                         target.replay != nullptr ? target.replay : "");
    } catch (const fpdrv::machine::DeviceError& error) {
      detail = error.what();
      return FPDRV_ERR_DEVICE;
    } catch (const fpdrv::machine::RecordingError& error) {
      detail = error.what();
      return FPDRV_ERR_RECORDING;
    }
    *session = SessionRegistry::instance().add(std::move(opened));
    return FPDRV_OK;
  });
  return finish_open(status, std::move(detail));
}

}  // namespace

extern "C" {

fpdrv_status fpdrv_open_virtual(fpdrv_session** session, const fpdrv_options* options) {
  // The empty target has no path and no refusal texts, so neither the path check nor the clock
  // check applies.
  return open_session(session, options, {});
}

fpdrv_status fpdrv_open_replay(fpdrv_session** session, const char* recording_path,
                               const fpdrv_options* options) {
  return open_session(session, options,
                      {.replay = recording_path,
                       .empty_path = "the recording's path is empty",
                       .has_no_clock = "a replay has no virtual printer whose clock could be set"});
}

fpdrv_status fpdrv_replay_check(fpdrv_session* session, int at_end, char* text, size_t size) {
  return with_session(session, [&](Session& s) -> fpdrv_status {
    // Any nonzero at_end also asks whether everything the recording expects was sent.
    const auto divergence = s.replay_divergence(at_end != 0);
    if (!divergence) {
      // No difference is also what a session without a recording yields, so the two are told apart
      // only here.
      if (!s.is_replay()) {
        s.detail = "the session is no replay";
        return FPDRV_ERR_NOT_SUPPORTED;
      }
      if (text != nullptr && size > 0) text[0] = '\0';
      return FPDRV_OK;
    }
    // The detail keeps the whole difference, even when the caller's buffer takes only part of it.
    s.detail = *divergence;
    if (text != nullptr && size > 0) {
      // One byte is kept for the NUL: of a 40-byte difference, a buffer of 16 receives 15 bytes.
      // The status is still FPDRV_ERR_REPLAY_DIFFERS, not one about the buffer.
      const std::size_t length = std::min(divergence->size(), size - 1);
      std::memcpy(text, divergence->data(), length);
      text[length] = '\0';
    }
    return FPDRV_ERR_REPLAY_DIFFERS;
  });
}

fpdrv_status fpdrv_open_device(fpdrv_session** session, const char* device_path,
                               const fpdrv_options* options) {
  return open_session(
      session, options,
      {.device = device_path,
       .empty_path = "the device path is empty",
       .has_no_clock = "a device session has no virtual printer whose clock could be set"});
}

fpdrv_status fpdrv_close(fpdrv_session* session) {
  if (session == nullptr) return FPDRV_OK;  // as free(NULL)
  // Not with_session: that would hold the session being removed and write a detail into it
  // afterwards.
  return guarded([&] { return SessionRegistry::instance().remove(session); });
}

// Runs one host call in a fixed order: find the row, bind the values, judge them, call the driver,
// then fill in the result and the detail. A return before the driver is called leaves *result
// untouched.
fpdrv_status fpdrv_call(fpdrv_session* session, const char* name, fpdrv_value* args,
                        std::size_t count, int* result) {
  return with_session(session, [&](Session& s) -> fpdrv_status {
    if (name == nullptr || result == nullptr) {
      s.detail = name == nullptr ? "the function name is null" : "the result pointer is null";
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    const fpdrv::HostFunction* function = find_function(name);
    if (function == nullptr) {
      s.detail =
          std::string("no host function ") +
          (std::strlen(name) > kLongestName ? "of so long a name" : std::string("named ") + name);
      return FPDRV_ERR_UNKNOWN_FUNCTION;
    }
    // Values that cannot be bound at all, such as a text outside code page 852, end the call here,
    // before the driver runs; bind writes the reason into the detail.
    if (const fpdrv_status status = s.args.bind(args, count, s.encoding(), s.detail);
        status != FPDRV_OK) {
      return status;
    }
    // Arguments the function refuses are still passed on: it answers -2, as to any host
    // program, and the detail says which argument and why.
    const fpdrv::CallRefusal refusal = fpdrv::check_host_call(*function, s.args);
    s.before_call(fpdrv::host_function_name(*function));
    fpdrv::call_host_function(s.driver(), *function, s.args);
    s.after_call();
    *result = s.args.result();
    // Either branch ends in FPDRV_OK, and with_session leaves the detail of a successful call
    // alone, so the caller can read it next to a result of -2.
    if (refusal) {
      std::array<char, fpdrv::kRefusalTextSize> reason{};
      fpdrv::describe_refusal(*function, refusal, reason);
      s.detail = reason.data();
    } else {
      s.detail = s.lost_device_note();
    }
    // The call was made and its result stands; the recording asked for is incomplete.
    if (std::optional<std::string> failure = s.unreported_recording_failure()) {
      // Comes last, so it replaces the text of a refusal or of a lost device.
      s.detail = std::move(*failure);
      return FPDRV_ERR_RECORDING;
    }
    return FPDRV_OK;
  });
}

std::size_t fpdrv_function_count(void) {
  return fpdrv::host_function_count();
}

const char* fpdrv_function_name(std::size_t index) {
  // Lets a caller walk the catalogue until null without asking for the count.
  if (index >= fpdrv::host_function_count()) return nullptr;
  // The catalogue's names are string literals, so they end with a NUL.
  return fpdrv::host_function_name(fpdrv::host_function_at(index)).data();
}

fpdrv_status fpdrv_function_arguments(const char* name, std::int32_t* classes, std::size_t capacity,
                                      std::size_t* count) {
  // Null classes are allowed with a capacity of 0, which asks for the count alone.
  if (name == nullptr || count == nullptr || (classes == nullptr && capacity > 0)) {
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  const fpdrv::HostFunction* function = find_function(name);
  if (function == nullptr) return FPDRV_ERR_UNKNOWN_FUNCTION;
  const fpdrv::ArgList& arguments = fpdrv::host_function_arguments(*function);
  *count = arguments.count;
  // The count is already stored, so a caller can ask with capacity 0, make room and ask again. For
  // a function with 2 arguments the first call gives FPDRV_ERR_BUFFER_TOO_SMALL and a count of 2,
  // with no class written.
  if (capacity < arguments.count) return FPDRV_ERR_BUFFER_TOO_SMALL;
  for (std::size_t i = 0; i < arguments.count; ++i) classes[i] = class_of(arguments.classes[i]);
  return FPDRV_OK;
}

fpdrv_status fpdrv_function_describe(const char* name, fpdrv_function_doc* doc) {
  // Guarded because the first request builds the table of texts, which allocates memory.
  return guarded([&] {
    // A larger size is accepted: only the fields known here are filled, and size itself is left as
    // the caller set it.
    if (name == nullptr || doc == nullptr || doc->size < sizeof(fpdrv_function_doc)) {
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    const fpdrv::HostFunction* function = find_function(name);
    if (function == nullptr) return FPDRV_ERR_UNKNOWN_FUNCTION;
    const FunctionDocTexts& texts = doc_texts(*function);
    doc->group = texts.group.c_str();
    doc->summary = texts.summary.c_str();
    doc->returns = texts.returns.c_str();
    doc->errors = texts.errors.c_str();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_function_argument(const char* name, std::size_t index,
                                     const char** argument_name, const char** meaning) {
  return guarded([&] {
    if (name == nullptr || argument_name == nullptr || meaning == nullptr) {
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    const fpdrv::HostFunction* function = find_function(name);
    if (function == nullptr) return FPDRV_ERR_UNKNOWN_FUNCTION;
    const FunctionDocTexts& texts = doc_texts(*function);
    // The output pointers are written only after this test, so a failed call leaves them as they
    // were.
    if (index >= texts.arguments.size()) return FPDRV_ERR_INVALID_ARGUMENT;
    *argument_name = texts.arguments[index].first.c_str();
    *meaning = texts.arguments[index].second.c_str();
    return FPDRV_OK;
  });
}

fpdrv_status fpdrv_describe_error(int code, char* class_text, std::size_t class_size,
                                  char* detail_text, std::size_t detail_size) {
  return guarded([&] {
    // The driver's texts of a number that is no error code are those of success.
    if (code < INT16_MIN || code > INT16_MAX ||
        fpdrv::error_code_name(static_cast<fpdrv::ErrorCode>(code)).empty()) {
      // The results are ignored: the status is already decided, and a buffer of size 0 cannot even
      // take the NUL.
      copy_message("", class_text, class_size);
      copy_message("", detail_text, detail_size);
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    std::array<char, fpdrv::kMessageSlotSize> class_cp852{};
    std::array<char, fpdrv::kMessageSlotSize> detail_cp852{};
    fpdrv::cf_describe_error(static_cast<fpdrv::ErrorCode>(code), class_cp852.data(),
                             detail_cp852.data());
    // Both copies are made before either result is looked at, so a class buffer that is too small
    // does not keep the detail text from being delivered.
    const bool class_fits = copy_message(class_cp852.data(), class_text, class_size);
    const bool detail_fits = copy_message(detail_cp852.data(), detail_text, detail_size);
    return class_fits && detail_fits ? FPDRV_OK : FPDRV_ERR_BUFFER_TOO_SMALL;
  });
}

const char* fpdrv_error_code_name(int code) {
  // The range is tested before the cast. Cut to 16 bits, 66320 would become 784, which is 0x310,
  // and pass for FPDRV_CFE_NO_PAPER.
  if (code < INT16_MIN || code > INT16_MAX) return nullptr;
  const std::string_view name = fpdrv::error_code_name(static_cast<fpdrv::ErrorCode>(code));
  // The table's names are string literals, so they end with a NUL.
  return name.empty() ? nullptr : name.data();
}

// The callback runs during later calls, so context must stay valid until the callback is replaced
// or removed, or the session is closed.
fpdrv_status fpdrv_set_wire_callback(fpdrv_session* session, fpdrv_wire_callback callback,
                                     void* context) {
  return with_session(session, [&](Session& s) {
    s.set_wire_callback(callback, context);
    return FPDRV_OK;
  });
}

}  // extern "C"
