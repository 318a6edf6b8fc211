#include "console/script/host_call_args.h"

#include <string>
#include <utility>

namespace fpdrv::console {

HostCallArgs::HostCallArgs(std::vector<CallArgument> arguments)
    : arguments_(std::move(arguments)) {}

const CallArgument* HostCallArgs::argument(std::int16_t n) const {
  if (n < 1 || static_cast<std::size_t>(n) > arguments_.size()) return nullptr;
  return &arguments_[static_cast<std::size_t>(n) - 1];
}

Value* HostCallArgs::by_reference(std::int16_t n) {
  const CallArgument* arg = argument(n);
  return arg != nullptr ? arg->variable : nullptr;
}

std::int16_t HostCallArgs::arg_count() {
  // The interpreter limits a call's arguments far below this.
  return static_cast<std::int16_t>(arguments_.size());
}

std::uint16_t HostCallArgs::arg_kind(std::int16_t n) {
  const CallArgument* arg = argument(n);
  if (arg == nullptr) return 0;
  std::uint16_t kind = 0;
  switch (arg->current().type) {
    case ValueType::nil:
      break;
    case ValueType::number:
      kind = KIND_NUMBER;
      break;
    case ValueType::text:
      kind = KIND_TEXT;
      break;
    case ValueType::logical:
      kind = fpdrv::KIND_LOGICAL;
      break;
    case ValueType::array:  // a host function takes none of these: seen as NIL
    case ValueType::date:
      break;
  }
  if (arg->variable != nullptr) kind |= KIND_BY_REF;
  return kind;
}

const char* HostCallArgs::arg_text(std::int16_t n) {
  const CallArgument* arg = argument(n);
  if (arg == nullptr || !arg->current().is_text()) return "";
  // A text holding a NUL byte is seen up to the NUL.
  return arg->current().text.c_str();
}

std::int16_t HostCallArgs::arg_int16(std::int16_t n) {
  const CallArgument* arg = argument(n);
  if (arg == nullptr || !arg->current().is_number()) return 0;
  return codec::number_to_int16(arg->current().number);
}

std::int32_t HostCallArgs::arg_int32(std::int16_t n) {
  const CallArgument* arg = argument(n);
  if (arg == nullptr || !arg->current().is_number()) return 0;
  return codec::number_to_int32(arg->current().number);
}

void HostCallArgs::return_number(std::int16_t value) {
  returned_ = value;
}

void HostCallArgs::store_int16(std::int16_t value, std::int16_t n) {
  if (Value* variable = by_reference(n)) *variable = Value::of_number(value);
}

void HostCallArgs::store_int32(std::int32_t value, std::int16_t n) {
  if (Value* variable = by_reference(n)) *variable = Value::of_number(value);
}

void HostCallArgs::store_text(const char* text, std::int16_t n) {
  if (Value* variable = by_reference(n)) {
    *variable = Value::of_text(text != nullptr ? std::string(text) : std::string());
  }
}

Value HostCallArgs::result() const {
  return returned_ ? Value::of_number(*returned_) : Value::nil();
}

}  // namespace fpdrv::console
