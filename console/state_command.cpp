#include "console/state_command.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "codec/cp852.h"

namespace fpdrv::console {
namespace {

// A fixed text field: up to its terminator, or the whole array when it has none.
template <std::size_t N>
std::string quoted(const std::array<char, N>& field) {
  // The bound is tested before the character, so a field with no terminator is not read past its
  // end.
  std::size_t length = 0;
  while (length < N && field[length] != '\0') ++length;
  std::string out = "\"";
  for (char c : std::string_view(field.data(), length)) {
    // char may be signed: without the cast a letter such as 0x88 could be negative and pass for a
    // control byte below 0x20.
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      // The escape takes four characters and a terminator; a line feed becomes \x0A, which keeps
      // the field on one line.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      // A byte from 0x80 up grows to several UTF-8 bytes, so the output can be longer than the
      // field.
      codec::append_utf8(out, codec::cp852_to_code_point(byte));
    }
  }
  return out + "\"";
}

std::string hex_byte(std::uint8_t byte) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

// Joins the values with single spaces: 1, 0, 1 gives "1 0 1".
template <std::size_t N>
std::string flags(const std::array<std::uint8_t, N>& values) {
  std::string out;
  for (std::size_t i = 0; i < N; ++i) out += (i == 0 ? "" : " ") + std::to_string(values[i]);
  return out;
}

// What the next call asks the printer first.
const char* unsettled_name(std::uint8_t unsettled) {
  switch (static_cast<fpdrv::Unsettled>(unsettled)) {
    case fpdrv::Unsettled::none:
      return "none";
    case fpdrv::Unsettled::receipt_open:
      return "receipt_open (is the receipt open in the printer?)";
    case fpdrv::Unsettled::receipt_close:
      return "receipt_close (did the printer close and print the receipt?)";
    case fpdrv::Unsettled::receipt_line:
      return "receipt_line (did the printer refuse the line?)";
  }
  return "unknown";
}

}  // namespace

void print_driver_state(const fpdrv::DriverState& s, std::ostream& out) {
  char last_error[8];
  std::snprintf(last_error, sizeof last_error, "0x%04X",
                static_cast<unsigned>(static_cast<std::uint16_t>(s.last_error)));
  std::string status;
  for (std::size_t i = 0; i < s.status.bytes.size(); ++i) {
    status += (i == 0 ? "" : " ") + hex_byte(s.status.bytes[i]);
  }
  const auto number = [](auto value) { return std::to_string(value); };

  struct Field {
    const char* name;
    std::string value;
  };
  const Field fields[] = {
      {"session_open", number(s.session_open)},
      {"port_number", number(s.port_number)},
      {"last_error", last_error},
      {"status", status},
      {"allowed_chars", quoted(s.allowed_chars)},
      {"num_overflow", number(s.num_overflow)},
      {"receipt_open", number(s.receipt_open)},
      {"receipt_opening_number", number(s.receipt_opening_number)},
      {"receipt_total", number(s.receipt_total)},
      {"drawer_device", number(s.drawer_device)},
      {"operator_number", number(s.operator_number)},
      {"operator_name", quoted(s.operator_name)},
      {"display_type", number(s.display_type)},
      {"goods_list_open", number(s.goods_list_open)},
      {"goods_count", number(s.goods_count)},
      {"document_open", number(s.document_open)},
      {"order_slip_open", number(s.order_slip_open)},
      {"return_slip_open", number(s.return_slip_open)},
      {"slip.line_value_1", quoted(s.slip.line_value[0])},
      {"slip.line_value_2", quoted(s.slip.line_value[1])},
      {"slip.line_value_3", quoted(s.slip.line_value[2])},
      {"slip.line_extra", quoted(s.slip.line_extra)},
      {"slip.heading_1", quoted(s.slip.heading_1)},
      {"slip.heading_2", quoted(s.slip.heading_2)},
      {"slip.order_line_set", flags(s.slip.order_line_set)},
      {"slip.return_line_set", flags(s.slip.return_line_set)},
  };
  for (const Field& field : fields) out << field.name << ' ' << field.value << '\n';
  // Shown only while there is one, so that a session without faults shows what it always did.
  if (s.unsettled != 0) out << "unsettled " << unsettled_name(s.unsettled) << '\n';
}

}  // namespace fpdrv::console
