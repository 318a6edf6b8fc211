/*
 * Checks the values of one call, gives the driver their texts in code page 852, and writes its
 * outputs back into the caller's own array. bind must succeed first; after a failed bind the count
 * is 0, so reads give 0 or an empty text and stores do nothing. Arguments are numbered from 1 in
 * the accessors, while the text slots count from 0. Input and output texts live in separate slots,
 * so storing an output leaves the input text of the same argument readable.
 */
#include "api/value_args.h"

#include "codec/cp852.h"
#include "codec/host_values.h"

namespace fpdrv::api {

namespace {

// A UTF-8 text of more bytes than this cannot fit the longest text.
constexpr std::size_t kMaxUtf8Bytes = 4 * static_cast<std::size_t>(FPDRV_MAX_TEXT_LENGTH);

bool is_kind(std::int32_t kind) {
  return kind == FPDRV_NIL || kind == FPDRV_NUMBER || kind == FPDRV_TEXT || kind == FPDRV_LOGICAL;
}

std::string argument_detail(std::size_t index, const std::string& what) {
  return "argument " + std::to_string(index + 1) + ": " + what;
}

}  // namespace

fpdrv_status ValueArgs::bind(fpdrv_value* values, std::size_t count, fpdrv_text_encoding encoding,
                             std::string& detail) {
  // Dropped before any check, so an early return cannot leave the last call's array reachable.
  values_ = nullptr;
  count_ = 0;
  // Must come before the loop, which indexes slots that exist only up to this limit.
  if (count > FPDRV_MAX_ARGUMENTS) {
    detail = std::to_string(count) + " arguments, more than " +
             std::to_string(FPDRV_MAX_ARGUMENTS) + " (no host function takes more than 17)";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }
  if (count > 0 && values == nullptr) {
    detail = "the arguments are null";
    return FPDRV_ERR_INVALID_ARGUMENT;
  }

  for (std::size_t i = 0; i < count; ++i) {
    const fpdrv_value& v = values[i];
    if (!is_kind(v.kind)) {
      detail = argument_detail(i, "kind " + std::to_string(v.kind) + " is not a value kind");
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    if (v.kind != FPDRV_TEXT) continue;
    // Null with length 0 passes as an empty text.
    if (v.text == nullptr && v.length != 0) {
      detail = argument_detail(i, "a text of " + std::to_string(v.length) + " bytes at null");
      return FPDRV_ERR_INVALID_ARGUMENT;
    }
    const std::string_view given(v.text != nullptr ? v.text : "", v.length);
    std::string& cp852 = inputs_[i];
    // An output of the last call passed again as it was handed back: its driver text is
    // known (a caller that keeps its value array passes its outputs back each time).
    if (v.text == outputs_[i].c_str() && v.length == outputs_[i].size()) {
      // Recognised by address and length, not by content; an equal text elsewhere is converted
      // afresh. store_text fills both output slots together, so the two match.
      cp852 = outputs_cp852_[i];
      continue;
    }
    if (encoding == FPDRV_TEXT_CP852) {
      if (given.size() > FPDRV_MAX_TEXT_LENGTH) {
        detail = argument_detail(i, "a text of " + std::to_string(given.size()) +
                                        " characters, more than " +
                                        std::to_string(FPDRV_MAX_TEXT_LENGTH));
        return FPDRV_ERR_TEXT_TOO_LONG;
      }
      cp852.assign(given);
      continue;
    }
    if (given.size() > kMaxUtf8Bytes) {
      detail =
          argument_detail(i, "a text of " + std::to_string(given.size()) + " bytes, more than " +
                                 std::to_string(FPDRV_MAX_TEXT_LENGTH) + " characters");
      return FPDRV_ERR_TEXT_TOO_LONG;
    }
    // The conversion appends, and the slot still holds an earlier call's text.
    cp852.clear();
    std::string error;
    if (!codec::append_utf8_as_cp852(given, cp852, error)) {
      detail = argument_detail(i, error);
      return FPDRV_ERR_BAD_TEXT;
    }
    // Code page 852 has one byte per character, so this size counts characters: "Dzień" is 6 bytes
    // in UTF-8 but 5 here.
    if (cp852.size() > FPDRV_MAX_TEXT_LENGTH) {
      detail =
          argument_detail(i, "a text of " + std::to_string(cp852.size()) +
                                 " characters, more than " + std::to_string(FPDRV_MAX_TEXT_LENGTH));
      return FPDRV_ERR_TEXT_TOO_LONG;
    }
  }
  // Set only once every argument has passed.
  values_ = values;
  count_ = static_cast<std::int16_t>(count);
  encoding_ = encoding;
  // A function that returns nothing then reads as 0, not as the previous call's result.
  result_ = 0;
  return FPDRV_OK;
}

fpdrv_value* ValueArgs::value(std::int16_t n) const {
  // With 3 arguments, 1 to 3 map to values_[0] to values_[2]; 0 and 4 give null.
  if (n < 1 || n > count_) return nullptr;
  return &values_[n - 1];
}

// Null for an argument passed by value, which makes the stores below drop their output silently.
fpdrv_value* ValueArgs::by_reference(std::int16_t n) const {
  fpdrv_value* v = value(n);
  return v != nullptr && v->by_ref != 0 ? v : nullptr;
}

std::int16_t ValueArgs::arg_count() {
  return count_;
}

// 0 means a missing argument or a nil passed by value; a nil by reference still shows KIND_BY_REF.
std::uint16_t ValueArgs::arg_kind(std::int16_t n) {
  const fpdrv_value* v = value(n);
  if (v == nullptr) return 0;
  std::uint16_t kind = 0;
  switch (v->kind) {
    case FPDRV_NUMBER:
      kind = KIND_NUMBER;
      break;
    case FPDRV_TEXT:
      kind = KIND_TEXT;
      break;
    case FPDRV_LOGICAL:
      kind = fpdrv::KIND_LOGICAL;
      break;
    default:  // NIL has no kind bit
      break;
  }
  if (v->by_ref != 0) kind |= KIND_BY_REF;
  return kind;
}

// The pointer leads into inputs_ and holds until a later bind rewrites that slot.
const char* ValueArgs::arg_text(std::int16_t n) {
  const fpdrv_value* v = value(n);
  if (v == nullptr || v->kind != FPDRV_TEXT) return "";
  // A text holding a NUL byte is seen up to the NUL.
  return inputs_[static_cast<std::size_t>(n - 1)].c_str();
}

std::int16_t ValueArgs::arg_int16(std::int16_t n) {
  const fpdrv_value* v = value(n);
  // Texts are not parsed: "12" reads as 0.
  if (v == nullptr || v->kind != FPDRV_NUMBER) return 0;
  return codec::number_to_int16(v->number);
}

std::int32_t ValueArgs::arg_int32(std::int16_t n) {
  const fpdrv_value* v = value(n);
  if (v == nullptr || v->kind != FPDRV_NUMBER) return 0;
  return codec::number_to_int32(v->number);
}

void ValueArgs::return_number(std::int16_t value) {
  result_ = value;
}

void ValueArgs::store_int16(std::int16_t value, std::int16_t n) {
  store_int32(value, n);
}

void ValueArgs::store_int32(std::int32_t value, std::int16_t n) {
  // The whole value is replaced, so its kind becomes number whatever it was. fpdrv_ref keeps it by
  // reference for further stores.
  if (fpdrv_value* v = by_reference(n)) {
    *v = fpdrv_ref(fpdrv_number(value));
  }
}

void ValueArgs::store_text(const char* text, std::int16_t n) {
  fpdrv_value* v = by_reference(n);
  if (v == nullptr) return;
  std::string& out = outputs_[static_cast<std::size_t>(n - 1)];
  const std::string_view cp852 = text != nullptr ? std::string_view(text) : std::string_view();
  // The driver's own bytes are kept too, so that bind can reuse them if the caller passes this
  // output back.
  outputs_cp852_[static_cast<std::size_t>(n - 1)].assign(cp852);
  out.clear();
  if (encoding_ == FPDRV_TEXT_CP852) {
    out.assign(cp852);
  } else {
    // Appends, hence the clear above.
    codec::append_cp852_as_utf8(cp852, out);
  }
  *v = fpdrv_ref(fpdrv_nil());
  v->kind = FPDRV_TEXT;
  // The caller gets a pointer into this object, valid until the slot is next written. The length
  // is in bytes of the caller's encoding, so "ń" counts 2 in UTF-8.
  v->text = out.c_str();
  v->length = out.size();
}

}  // namespace fpdrv::api
