// What the bursts of a line mean, for the richer forms of the trace: a command with its
// arguments, a reply with its fields.
//
//   > 1B 55                            status 2
//   < 06 03                            status 2: busy, paper_out
//   > 1B 06 20                         receipt line
//   < 06
//   > 4D 4C 45 ... 02 00 00            sale "MLEKO 3,2% 1L" 2 SZT x 3,49 = 6,98 rate B
//   > 1B 07 93                         receipt total
//   < 06
//   > 08 00 00                         receipt total 21,95
//
// Arguments and replies may span bursts (the printer's ACK cuts a command written in one
// piece after its second byte); the fields are shown on the burst that completes them.
// How arguments end comes from the printer's command table; how they and the replies
// read comes from this decoder's table.
//
// Context: ESC 0x07 ends the entry of lines; it carries the total only inside a receipt
// opened without a number, and outside a receipt (the reset sequence) it is no receipt
// total. The decoder follows receipts by the commands the printer took (an ACK to an
// open, a close or a cancel), and a goods batch likewise, whose records have no ESC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emu/serial_line.h"
#include "printer/command_receiver.h"

namespace fpdrv::console {

class LineDecoder {
 public:
  LineDecoder();

  // What one burst means, empty when nothing; valid until the next call.
  std::string_view decode(emu::LineDirection direction, std::span<const std::uint8_t> bytes);
  // Forgets the command in progress and the context (a trace that starts anew).
  void reset();

  struct Layout;

 private:
  enum class Receipt : std::uint8_t { none, unnumbered, numbered };

  void decode_sent(std::span<const std::uint8_t> bytes);
  void decode_received(std::span<const std::uint8_t> bytes);
  // Starts the command whose byte follows ESC; its label goes to text_.
  void start_command(std::uint8_t code);
  void start_goods_record();
  // Takes argument bytes from `bytes`; returns how many it took. An ESC that breaks a
  // text ends the arguments unfinished and is left for the next command.
  std::size_t take_arguments(std::span<const std::uint8_t> bytes);
  void on_accepted();
  void append_label();
  void append_arguments();
  void append_reply();

  const Layout* layout_ = nullptr;  // the command in progress, if any
  std::uint8_t code_ = 0;
  printer::Framing framing_ = printer::Framing::none;
  std::size_t expected_ = 0;  // counted argument bytes
  bool awaiting_answer_ = false;
  bool arguments_open_ = false;
  bool escape_in_text_ = false;  // a terminated text's ESC, its terminator next
  bool reply_open_ = false;
  std::vector<std::uint8_t> arguments_;
  std::vector<std::uint8_t> reply_;
  Receipt receipt_ = Receipt::none;
  Receipt label_receipt_ = Receipt::none;  // the receipt as the command found it
  bool goods_batch_ = false;
  std::string text_;
};

}  // namespace fpdrv::console
