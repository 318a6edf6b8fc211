// The printer's built-in forms: ESC "s" and a two-character document code, one line
// per field (field code, text, LF), then ESC "Q".
#pragma once

#include <array>
#include <cstdint>

#include "driver/fiscal/wire.h"
#include "driver/link/command_bytes.h"
#include "driver/link/transport.h"

namespace fpdrv {

class TemplateDocument {
 public:
  // The longest document: an order or return slip with every line filled, that is
  // ESC "s" and its code, 5 + 4 + 3 field lines of the lines, two heading lines, ESC "Q".
  static constexpr std::size_t kCapacity = 214;
  static_assert(kCapacity ==
                4 + (4 + 23 + 23 + 23 + 4) + (4 + 23 + 23 + 4) + (4 + 23 + 4) + (23 + 23) + 2);

  explicit TemplateDocument(const char* document_code) {
    builder_.byte(ESC).byte(cmd::kDocument).text(document_code);
  }
  // The builder refers to this object's own buffer.
  TemplateDocument(const TemplateDocument&) = delete;
  TemplateDocument& operator=(const TemplateDocument&) = delete;
  TemplateDocument& field(const char* field_code, const char* text) {
    builder_.text(field_code).text(text).byte(0x0A);
    return *this;
  }
  void finish() { builder_.byte(ESC).byte(cmd::kEndOfDocument); }

  const std::uint8_t* data() const { return builder_.data(); }
  std::uint16_t size() const { return builder_.size(); }
  bool overflowed() const { return builder_.overflowed(); }

 private:
  std::array<std::uint8_t, kCapacity> buffer_{};
  CommandBuilder builder_{buffer_};
};

}  // namespace fpdrv
