#include "driver/host/refusal.h"

#include <cstdio>

namespace fpdrv {

namespace {

// Appends to a fixed buffer, cutting what does not fit; always NUL-terminated.
class TextSink {
 public:
  explicit TextSink(std::span<char> out) : out_(out) {
    if (!out_.empty()) out_[0] = '\0';
  }
  TextSink& operator<<(std::string_view text) {
    for (const char c : text) {
      if (length_ + 1 >= out_.size()) return *this;
      out_[length_++] = c;
      out_[length_] = '\0';
    }
    return *this;
  }
  TextSink& operator<<(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", number);
    return *this << std::string_view(digits);
  }

 private:
  std::span<char> out_;
  std::size_t length_ = 0;
};

std::string_view value_kind(std::uint16_t kind) {
  if ((kind & KIND_NUMBER) != 0) return "a number";
  if ((kind & KIND_TEXT) != 0) return "a text";
  if ((kind & KIND_LOGICAL) != 0) return "a logical";
  return "NIL";
}

}  // namespace

CallRefusal check_host_call(const HostFunction& function, HostArgs& args) {
  if (host_function_name(function) == "CFERROR") return {};
  return check_arguments(host_function_arguments(function), args);
}

std::string_view short_kind(ArgClass cls) {
  switch (cls) {
    case ArgClass::n16:
    case ArgClass::n32:
      return "number";
    case ArgClass::text:
    case ArgClass::letter:
      return "text";
    case ArgClass::out_n16:
    case ArgClass::out_n32:
    case ArgClass::inout_n32:
      return "@number";
    case ArgClass::out_text:
      return "@text";
  }
  return "?";
}

void describe_refusal(const HostFunction& function, const CallRefusal& refusal,
                      std::span<char> out) {
  TextSink text(out);
  if (!refusal) return;
  const ArgList& arguments = host_function_arguments(function);
  text << host_function_name(function) << "(";
  for (std::size_t n = 0; n < arguments.count; ++n) {
    if (n > 0) text << ", ";
    text << short_kind(arguments.classes[n]);
  }
  text << "): ";
  if (refusal.reason == RefusalReason::argument_count) {
    text << "takes " << arguments.count << (arguments.count == 1 ? " argument" : " arguments")
         << ", got " << refusal.given_count;
    return;
  }
  text << "argument " << refusal.argument;
  if (refusal.reason == RefusalReason::not_by_reference) {
    text << " is not by reference";
    return;
  }
  // An output's variable holds its value; an input is it.
  const bool output = (refusal.given_kind & KIND_BY_REF) != 0 &&
                      short_kind(arguments.classes[static_cast<std::size_t>(refusal.argument - 1)])
                          .starts_with('@');
  text << (output ? " holds " : " is ") << value_kind(refusal.given_kind)
       << (refusal.reason == RefusalReason::not_a_number ? ", not a number" : ", not a text");
}

}  // namespace fpdrv
