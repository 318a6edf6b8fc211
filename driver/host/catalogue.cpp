/*
 * Maps the name of a host function to its description, its argument classes and the driver
 * operation behind it, in one table built at compile time. A caller finds a row by name, through
 * an index of row numbers sorted by name, or by position, and hands it to call_host_function,
 * which passes the row's classes and operation to run_host_call. CFERROR is the one row without an
 * operation and is answered from driver.state.last_error. The error lists of the rows are merged
 * while compiling, the first wording of a code winning, and are counted and turned into text on
 * request. Rows are constants, so references to them stay valid.
 */
#include "driver/host/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "driver/common/messages.h"
#include "driver/fiscal/display.h"
#include "driver/fiscal/goods_and_slips.h"
#include "driver/fiscal/parameters.h"
#include "driver/fiscal/receipt.h"
#include "driver/fiscal/reports.h"
#include "driver/fiscal/session_start.h"
#include "driver/host/binding.h"

namespace fpdrv {

// One row of the catalogue. The rows give their values by position, so the order of these members
// is part of the table's format: a new member belongs at the end with a default, as printer_use
// has, or each row has to change. The type is defined here and not in a header, which is why other
// code reads a row through the host_function_ accessors below.
struct HostFunction {
  // The key of the lookup. It is compared as a whole and with regard to case, and names_are_unique
  // stops the build when two rows share one.
  std::string_view name;
  // Text for people only: the call path below does not read it. A change to what an operation
  // accepts or returns therefore has to be repeated here by hand.
  HostFunctionDoc doc;
  // The classes that run_host_call checks and fetches by. Position here, counted from 1, is the
  // number the row's operation uses with the frame, and the described parameters follow the same
  // order, so the three change together. An argument that the operation ignores still has its
  // place here, and the host must still pass one of the right kind.
  ArgList arguments;
  // A plain function pointer, so a lambda in a row must capture nothing. It has to use the frame
  // accessor that matches the class: the frame keeps 16-bit numbers, 32-bit numbers, texts and
  // letters in separate arrays, so f.n32(1) for an argument of class n16 would read 0, not the
  // host's number.
  HostOperation operation;  // null for CFERROR, which checks nothing
  // Rows that leave this out get asks, so run_host_call may talk to the printer before their
  // operation runs. A row whose answer is fixed has to say never, or a mere look at a message text
  // could start that exchange.
  PrinterUse printer_use = PrinterUse::asks;
};

namespace {

using enum ArgClass;

// An error list built from pieces: shared lists and a row's own codes, in order. A code
// given again keeps its first place and text, so a row's own wording of a shared code
// goes first; more codes than a list holds stop the build.
class ErrorListBuilder {
 public:
  // The one place where an entry enters the list; the two other overloads call it entry by entry,
  // so the rules for end marks, repeated codes and overflow hold for them as well. It returns the
  // builder so that calls can be chained, as the first errors_of does.
  constexpr ErrorListBuilder& add(const HostErrorDoc& error) {
    // CFE_NONE marks the unused places at the end of a finished list. Skipping it lets a whole
    // fixed-size list be added without copying its padding into the middle of the new one, where
    // host_error_count would stop too early.
    if (error.code == CFE_NONE) return *this;
    // The first entry of a code wins. For CFDEFPOS the row's "position or operator out of range,
    // or bad arguments" is added first; the CFE_OUT_OF_RANGE entry of kReadErrors is then dropped
    // here, while its other four codes are appended.
    for (std::size_t i = 0; i < count_; ++i) {
      if (list_[i].code == error.code) return *this;
    }
    // A throw that is reached during constant evaluation is a compile error, and that is the
    // purpose of this one: the catalogue is constexpr, so a row with too many codes does not
    // build. The test stands after the search for duplicates, so a repeated code is still accepted
    // when the list is full.
    if (count_ == list_.size()) throw "too many error codes for one row";
    // Entries fill the list from the front without gaps, which keeps the end marks together behind
    // the last real entry.
    list_[count_++] = error;
    return *this;
  }
  // Takes a finished list, padding included. The loop runs over all its places, and those that
  // hold the end mark fall out in the overload above, so no count has to be passed along.
  constexpr ErrorListBuilder& add(const HostErrorList& errors) {
    // Passes single entries, so overload resolution picks the HostErrorDoc version and the call
    // does not come back here.
    for (const HostErrorDoc& error : errors) add(error);
    return *this;
  }
  // Takes entries written out in braces, so a row can list its own codes without building a
  // fixed-size list first.
  constexpr ErrorListBuilder& add(std::initializer_list<HostErrorDoc> errors) {
    // The order in the braces is kept, and it is also the order in which format_host_errors prints
    // the codes.
    for (const HostErrorDoc& error : errors) add(error);
    return *this;
  }
  // Returns a copy of the whole array. A list that is filled to its last place has no end mark
  // left, so readers must also stop at the array's size, as host_error_count does.
  constexpr HostErrorList list() const { return list_; }

 private:
  // Initialised as a whole, because places that are never filled are still copied out by list()
  // and read as end marks.
  HostErrorList list_{};
  // The number of entries in use and at the same time the index of the next free place; it never
  // exceeds the size of the list.
  std::size_t count_ = 0;
};

// Builds a list from entries in braces. Even a list of one code takes this way, since the
// remaining places have to carry the end mark.
constexpr HostErrorList errors_of(std::initializer_list<HostErrorDoc> errors) {
  return ErrorListBuilder().add(errors).list();
}
// Joins finished lists from left to right. The order of the arguments decides which wording a
// shared code gets: CFBEGINTIC names its own text for CFE_RECEIPT_OPEN first, and CFDEFTIME its
// own for CFE_OUT_OF_RANGE before kReadErrors, whose general "bad arguments" is then dropped.
template <typename... More>
constexpr HostErrorList errors_of(const HostErrorList& first, const More&... more) {
  // One builder serves all the lists, so a code is recognised as a repeat across them and not just
  // within one. The comma fold after the first add keeps the order, because the comma operator
  // evaluates its left side first.
  ErrorListBuilder builder;
  builder.add(first);
  (builder.add(more), ...);
  // The result has the fixed size of a row's list, so it can be given to errors_of again;
  // kPrintingErrors is made that way and then used as a part by other rows.
  return builder.list();
}

// The operation of CFPARMESSA. It takes no account of the driver, so the two texts can be had with
// or without a session. Arguments 2 and 3 are buffers of the call frame; run_host_call puts a NUL
// in their last place before it stores them, so a longer text would arrive cut.
CfResult describe_error(Driver&, CallFrame& f) {
  return cf_describe_error(f.n16(1), f.out_text(2), f.out_text(3));
}

// Puts three neighbouring 16-bit arguments together as year, month and day. The report rows have
// two such groups: date_at(f, 1) reads arguments 1, 2 and 3, and date_at(f, 4) reads 4, 5 and 6.
// Nothing is checked here, so a date such as 31 February goes on to the report operation as given.
ReportDate date_at(const CallFrame& f, int first) {
  return {f.n16(first), f.n16(first + 1), f.n16(first + 2)};
}

// Makes a separate function for each fixed answer. The answer has to be a template argument,
// because a row stores a plain function pointer and has no place for a value that goes with it;
// reserved<nothing_done> and reserved<ok> are thus two different operations of the same signature.
template <ReservedAnswer answer>
CfResult reserved(Driver& d, CallFrame&) {
  // The frame is left out, so texts or numbers passed to such a row are checked and fetched but
  // have no effect. The driver goes along because one of the answers, unsupported_in_session,
  // depends on whether a session is open.
  return cf_reserved(d, answer);
}
using enum ReservedAnswer;

// The operation of CFSTART: moves the sixteen arguments from the frame into one structure, since a
// parameter list of that length would be easy to get out of order. The number in a member's name
// is the host's argument number; port is argument 3. The others are passed on although the row
// describes them as not used.
CfResult start(Driver& d, CallFrame& f) {
  CfStartArguments a;
  // f.text gives a pointer into the call frame. The frame belongs to run_host_call and lives until
  // the outputs are stored, so it outlasts cf_start, but the pointer must not be kept for a later
  // call.
  a.text_1 = f.text(1);
  a.number_2 = f.n16(2);
  a.port = f.n16(3);
  a.number_4 = f.n16(4);
  a.number_5 = f.n16(5);
  a.text_6 = f.text(6);
  a.text_7 = f.text(7);
  // Arguments 8 to 15 go to places 0 to 7: i = 0 reads argument 8 and i = 7 reads argument 15.
  // Argument 16 is a text again and is taken separately below.
  for (int i = 0; i < 8; ++i) a.numbers_8_to_15[static_cast<std::size_t>(i)] = f.n16(8 + i);
  a.text_16 = f.text(16);
  // The structure is local, like the frame its texts come from, and both are gone once the host
  // call has returned.
  return cf_start(d, a);
}

// Codes many rows share.
constexpr HostErrorDoc kBadArguments = {CFE_OUT_OF_RANGE, "bad arguments"};
// Part of kReadErrors and kStatusErrors. The re-check list has a wider text for the same code,
// because there a reported fault counts as well; in a list that contains both, the one added first
// would be shown.
constexpr HostErrorDoc kNoAnswer = {CFE_PRINTER_LINK, "the printer does not answer"};
// kStatusErrors leaves this entry out, so a row for a new status query should start from that list
// and not from kReadErrors.
constexpr HostErrorDoc kRefused = {CFE_OTHER, "the printer refused the command"};
// For calls that must not come in the middle of a receipt. The drawer rows CFDRAWEROP and
// CFDRAWERIS do not list it, since they work while a receipt is open.
constexpr HostErrorDoc kReceiptOpen = {CFE_RECEIPT_OPEN, "a receipt is open"};
// The host gets the general nesting code; that a slip is the cause can be read only from this
// text. The rows that fill or end a slip, such as CFLINEORD and CFENDORDER, leave it out, because
// for them an open slip is the condition and not the error.
constexpr HostErrorDoc kSlipOpen = {CFE_BAD_NESTING, "an order or return slip is open"};

// A query or setting of one command while nothing is open.
constexpr HostErrorList kReadErrors =
    errors_of({kBadArguments, kNoAnswer, kRefused, kReceiptOpen, kSlipOpen});
// A status read: a refused status command counts as no answer.
constexpr HostErrorList kStatusErrors =
    errors_of({kBadArguments, kNoAnswer, kReceiptOpen, kSlipOpen});
// The printer re-check (a reset and the status judgement) before anything is printed.
constexpr HostErrorList kRecheckErrors = errors_of({
    {CFE_PRINTER_LINK, "the printer does not answer or reports a fault"},
    {CFE_NO_PAPER, "no paper"},
    {CFE_NOT_INITIALISED, "the printer is not initialised"},
    {CFE_NOT_SERVICED, "the printer is not serviced"},
    {CFE_LOW_BATTERY, "low battery"},
    {CFE_DISPLAY_LINK, "the customer display reports a fault"},
});
// A report, slip or goods batch: the re-check, then the printing command.
constexpr HostErrorList kPrintingErrors =
    errors_of(kRecheckErrors, errors_of({kRefused, kReceiptOpen, kSlipOpen, kBadArguments}));
// A receipt line, sale or storno.
constexpr HostErrorList kReceiptLineErrors = errors_of({
    {CFE_RECEIPT_NOT_OPEN, "no receipt is open (also without a session)"},
    {CFE_BAD_TAX_RATE, "rate not \"A\" to \"E\""},
    {CFE_OUT_OF_RANGE,
     "number, price, quantity or value out of range, the receipt's total beyond "
     "32 bits, or bad arguments"},
    {CFE_ITEM_NOT_SALEABLE, "the printer refused the line (the receipt is over)"},
    {CFE_NO_PAPER, "no paper (the receipt is cancelled)"},
    {CFE_FISCAL_HARDWARE, "the printer reports a fiscal hardware fault"},
    {CFE_PRINTER_LINK,
     "the printer does not answer (the line may still have been printed, and "
     "the driver's total counts it) or reports a fault"},
});

// The host functions, in the library's own order.
constexpr auto kCatalogue = std::to_array<HostFunction>({
    {"CFGETTIME",
     {"Clock and printer facts",
      "Read the printer's clock: hour and minute.",
      {{{"hour", "@number, set to 0 to 23; -1 when the reply fails"},
        {"minute", "@number, set to 0 to 59; -1 when the reply fails"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kReadErrors},
     args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_time(d, f.out16(1), f.out16(2)); }},
    {"CFGETDATE",
     {"Clock and printer facts",
      "Read the printer's date.",
      {{{"year", "@number, set to 0 to 99 (two digits); -1 when the reply fails"},
        {"month", "@number, set to 1 to 12 (0 from a clock never set); -1 when the reply fails"},
        {"day", "@number, set to 1 to 31 (0 from a clock never set); -1 when the reply fails"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kReadErrors},
     args(out_n16, out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_date(d, f.out16(1), f.out16(2), f.out16(3)); }},
    {"CFGETVERSI",
     {"Clock and printer facts",
      "Read the printer's version.",
      {{{"version", "@number, set to 0 to 15; -1 when the reply fails"},
        {"subversion", "@number, set to 0; -1 when the reply fails"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kReadErrors},
     args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_version(d, f.out16(1), f.out16(2)); }},
    {"CFGETCOEFF",
     {"Clock and printer facts",
      "Read two coefficients; this printer has none.",
      {{{"coefficient_1", "@number, set to 0"}, {"coefficient_2", "@number, set to 0"}}},
      "1 nothing done: the printer has no such setting",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_get_coeff(d, f.out16(1), f.out16(2)); }},
    {"CFGETLASTT",
     {"Clock and printer facts",
      "Read the number of the last transaction.",
      {{{"number", "@number, set to 0 to 65535; -1 when the reply fails"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kReadErrors},
     args(out_n32),
     [](Driver& d, CallFrame& f) { return cf_get_last_transaction(d, f.out32(1)); }},
    {"CFGETTAX",
     {"Clock and printer facts",
      "Read the four tax rates.",
      {{{"rate_1",
         "@number, set to the rate in hundredths of a percent (2300 is 23 %), -1 when not in use "
         "or when the call fails"},
        {"rate_2", "@number, as rate_1"},
        {"rate_3", "@number, as rate_1"},
        {"rate_4", "@number, as rate_1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(kReadErrors,
                errors_of({{CFE_NONFISCAL_HARDWARE, "the printer sent a rate above 99 %"}}))},
     args(out_n16, out_n16, out_n16, out_n16),
     [](Driver& d, CallFrame& f) {
       // Gives the operation four addresses inside the frame, not the host's variables. They are
       // copied to the host after the operation whatever it returned, which is how a -1 for a rate
       // reaches the script together with a failure result.
       return cf_get_tax(d, f.out16(1), f.out16(2), f.out16(3), f.out16(4));
     }},
    {"CFPARMAXSH",
     {"Printer parameters",
      "The maximum-shift parameter.",
      {{{"value", "@number, set to 0"}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_max_shift(d, f.out16(1)); }},
    {"CFPARFISCA",
     {"Printer parameters",
      "Whether the printer is fiscal.",
      {{{"fiscal", "@number, set to 1"}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_fiscal(d, f.out16(1)); }},
    {"CFPARLIBVE",
     {"Printer parameters",
      "The library's version and identifier.",
      {{{"version", "@number, set to 2"},
        {"release", "@number, set to 21"},
        {"identifier", "@text, set to \"FP6\""}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       // The third output is a text and has its own buffer in the frame. The accessor must agree
       // with the out_text in the row: a number written through out16(3) would land in another
       // array and never be stored.
       return cf_par_lib_version(d, f.out16(1), f.out16(2), f.out_text(3));
     }},
    {"CFPARMESSA",
     {"Session and errors",
      "The two Polish texts of an error code (as CFERROR gives it).",
      {{{"code", "number, an error code such as 771"},
        {"class_text", "@text, set to the class: \"Błąd \"miękki\"\" for 0x3.., ..."},
        {"detail_text", "@text, set to what went wrong: \"Przekroczenie zakresu\" for 771"}}},
      "0 always (-2 for bad arguments)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n16, out_text, out_text),
     describe_error,
     PrinterUse::never},
    {"CFPARPLU",
     {"Printer parameters",
      "Limits of goods numbers and names.",
      {{{"largest_number", "@number, set to 999999"},
        {"longest_name", "@number, set to 28 (characters)"},
        {"allowed_characters", "@text, set to the characters allowed in names"}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n32, out_n16, out_text),
     [](Driver& d, CallFrame& f) { return cf_par_plu(d, f.out32(1), f.out16(2), f.out_text(3)); }},
    {"CFPARHEADE",
     {"Printer parameters",
      "Receipt header parameters.",
      {{{"value_1", "@number, set to 0"},
        {"value_2", "@number, set to 1"},
        {"value_3", "@number, set to 10"},
        {"text", "@text, set to \"\""}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       // Three numbers and a text, each handed over by its argument number. The frame starts with
       // zeros and empty texts, so when no session is open and the operation sets nothing, the
       // host's variables still receive 0, 0, 0 and "".
       return cf_par_header(d, f.out16(1), f.out16(2), f.out16(3), f.out_text(4));
     }},
    {"CFPARTICKE",
     {"Printer parameters",
      "Receipt parameters.",
      {{{"value_1", "@number, set to 0"}, {"value_2", "@number, set to 1"}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_ticket(d, f.out16(1), f.out16(2)); }},
    {"CFSTART",
     {"Session and errors",
      "Open the session with the printer: resets it, checks its status, reads the tax rates, "
      "defines position 2 / operator 3 and greets on the customer display. Each call whose results "
      "list -1 "
      "needs it first.",
      {{{"text_1", "text, accepted and not used"},
        {"number_2", "number, accepted and not used"},
        {"port",
         "number, the COM port the printer is on, 1 to 4 (scripts have it in the variable port)"},
        {"number_4", "number, accepted and not used"},
        {"number_5", "number, accepted and not used"},
        {"text_6", "text, accepted and not used"},
        {"text_7", "text, accepted and not used"},
        {"number_8", "number, accepted and not used"},
        {"number_9", "number, accepted and not used"},
        {"number_10", "number, accepted and not used"},
        {"number_11", "number, accepted and not used"},
        {"number_12", "number, accepted and not used"},
        {"number_13", "number, accepted and not used"},
        {"number_14", "number, accepted and not used"},
        {"number_15", "number, accepted and not used"},
        {"text_16", "text, accepted and not used"}}},
      "0 session open; -1 a session is open already; -2 failed (CFERROR says why)",
      errors_of({{CFE_PRINTER_LINK, "the printer does not answer or reports a fault"},
                 {CFE_NO_PAPER, "no paper"},
                 {CFE_NOT_SERVICED, "not serviced"},
                 {CFE_NOT_INITIALISED, "not initialised"},
                 {CFE_LOW_BATTERY, "low battery"},
                 {CFE_DISPLAY_LINK, "customer display"},
                 {CFE_OTHER, "a pending transaction could not be ended"},
                 {CFE_BAD_TAX_RATE, "no tax rate defined"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, n16, n16, n16, n16, text, text, n16, n16, n16, n16, n16, n16, n16, n16, text),
     start},
    {"CFPARFOOTE",
     {"Printer parameters",
      "Receipt footer parameters; not available with this printer.",
      {{{"value_1", "@number, set to 0"},
        {"value_2", "@number, set to 0"},
        {"text", "@text, set to \"\""}}},
      "-3 not available with this printer",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       // The result -3 does not keep the outputs back: run_host_call stores them after any result,
       // so the host sees the two zeros and the empty text described above along with the refusal.
       return cf_par_footer(d, f.out16(1), f.out16(2), f.out_text(3));
     }},
    {"CFDEFFOOTE",
     {"Printer parameters",
      "Define the receipt footer; this printer has none.",
      {{{"footer", "text"}}},
      "1 nothing done: the printer has no such setting",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text),
     [](Driver& d, CallFrame& f) { return cf_def_footer(d, f.text(1)); }},
    {"CFPARPOS",
     {"Printer parameters",
      "Limits of CFDEFPOS.",
      {{{"largest_position", "@number, set to 99"},
        {"largest_operator", "@number, set to 99"},
        {"longest_name", "@number, set to 23 (characters)"},
        {"allowed_characters", "@text, set to the characters allowed in the name"}}},
      "0 done (the outputs are set); -1 no session is open (nothing is set)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16, out_n16, out_n16, out_text),
     [](Driver& d, CallFrame& f) {
       // The limits reported here are those the CFDEFPOS row describes, 99, 99 and 23 characters;
       // when one of them changes, both rows need the new number.
       return cf_par_pos(d, f.out16(1), f.out16(2), f.out16(3), f.out_text(4));
     }},
    {"CFDEFPOS",
     {"Printer parameters",
      "Define the position (till) number, operator number and operator name; the receipt ends with "
      "the operator's number and name.",
      {{{"position", "number, 1 to 99"},
        {"operator", "number, 0 to 99"},
        {"name", "text, operator name, up to 23 characters"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(
          errors_of({{CFE_OUT_OF_RANGE, "position or operator out of range, or bad arguments"}}),
          kReadErrors)},
     args(n16, n16, text),
     [](Driver& d, CallFrame& f) { return cf_def_pos(d, f.n16(1), f.n16(2), f.text(3)); }},
    {"CFPARTIME",
     {"Printer parameters",
      "Whether the clock may be set.",
      {{}},
      "0 always",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_time(d); }},
    {"CFDEFTIME",
     {"Clock and printer facts",
      "Set the printer's clock to hour:minute of today; it may move by at most 58 minutes.",
      {{{"hour", "number, 0 to 23"}, {"minute", "number, 0 to 59"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(
          errors_of(
              {{CFE_OUT_OF_RANGE,
                "hour or minute out of range, a change of more than 58 minutes, or bad arguments"},
               {CFE_CLOCK_CHANGE, "the printer refused the change"}}),
          kReadErrors)},
     args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_time(d, f.n16(1), f.n16(2)); }},
    {"CFRESM",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 while a session is open (reserved); -1 without one",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_m(d); },
     PrinterUse::never},
    {"CFRESN",
     {"Reserved",
      "Reserved; the number comes back unchanged.",
      {{{"number", "@number, in and out"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(inout_n32),
     [](Driver& d, CallFrame& f) { return cf_reserved_n(d, f.out32(1)); },
     PrinterUse::never},
    {"CFRESO",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 not available with this printer (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_o(d); },
     PrinterUse::never},
    {"CFRESP",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 not available with this printer (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_p(d); },
     PrinterUse::never},
    {"CFRESQ",
     {"Reserved",
      "Reserved.",
      {{}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_q(d); },
     PrinterUse::never},
    {"CFRESR",
     {"Reserved",
      "Reserved.",
      {{}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_r(d); },
     PrinterUse::never},
    {"CFRESS",
     {"Reserved",
      "Reserved.",
      {{{"number", "number"}, {"text", "text"}, {"letter", "text, first character"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n32, text, letter),
     [](Driver& d, CallFrame& f) { return cf_reserved_s(d, f.n32(1), f.text(2), f.letter(3)); },
     PrinterUse::never},
    {"CFREST",
     {"Reserved",
      "Reserved.",
      {{}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_reserved_t(d); },
     PrinterUse::never},
    {"CFBEGINSHI",
     {"Shift and reports",
      "Begin a shift; nothing to do with this printer.",
      {{{"cashier", "text"}}},
      "1 nothing done: the printer has no such setting",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text),
     [](Driver& d, CallFrame& f) { return cf_begin_shift(d, f.text(1)); }},
    {"CFBEGINTIC",
     {"Receipt",
      "Open a fiscal receipt. Then CFLINETICK / CFSTORNOLI lines, then CFENDTICKE or CFCANCELTI.",
      {{{"number", "number, opening number; 0 or less: the driver sends the total at the close"}}},
      "0 open; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(errors_of({{CFE_RECEIPT_OPEN, "a receipt is open already"}, kSlipOpen}),
                kRecheckErrors, errors_of({kRefused, kBadArguments}))},
     args(n32),
     [](Driver& d, CallFrame& f) { return cf_begin_receipt(d, f.n32(1)); }},
    {"CFLINETICK",
     {"Receipt",
      "Sell one line on the open receipt.",
      {{{"plu", "number, goods number 1 to 999999 (checked, not sent)"},
        {"name", "text, goods name: 10 to 28 characters are printed, upper-cased"},
        {"rate", "text, tax rate letter \"A\" to \"E\" (capital)"},
        {"unit", "text, unit of measure, up to 3 characters"},
        {"price", "number, unit price in grosze (hundredths), 1 to 999999999"},
        {"quantity",
         "number, in thousandths (1000 is 1), 1 to 999999000, at most 6 significant digits"},
        {"value", "number, line value in grosze; negative: the driver computes quantity x price"}}},
      "0 printed; -2 refused (CFERROR says why; without a session: 780)",
      kReceiptLineErrors},
     args(n32, text, letter, text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       // Price, quantity and value are fetched as 32-bit numbers, because a price of 999999999 is
       // far beyond the 32767 of a 16-bit one. An example: 1.5 units at 6,98 are price 698 and
       // quantity 1500, and the value is 698 * 1500 / 1000 = 1047, that is 10,47. The rate arrives
       // as a single character, 0 for an empty text, so "AB" counts as 'A'.
       return cf_sell_item(d, f.n32(1), f.text(2), f.letter(3), f.text(4), f.n32(5), f.n32(6),
                           f.n32(7));
     }},
    {"CFSTORNOLI",
     {"Receipt",
      "Cancel (storno) a line sold earlier on the open receipt: the same seven arguments as the "
      "sale.",
      {{{"plu", "number, goods number 1 to 999999 (checked, not sent)"},
        {"name", "text, goods name: 10 to 28 characters are printed, upper-cased"},
        {"rate", "text, tax rate letter \"A\" to \"E\" (capital)"},
        {"unit", "text, unit of measure, up to 3 characters"},
        {"price", "number, unit price in grosze (hundredths), 1 to 999999999"},
        {"quantity",
         "number, in thousandths (1000 is 1), 1 to 999999000, at most 6 significant digits"},
        {"value", "number, line value in grosze; negative: the driver computes quantity x price"}}},
      "0 printed; -2 refused (CFERROR says why; without a session: 780)",
      kReceiptLineErrors},
     args(n32, text, letter, text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       // The arguments stand in the same order and have the same classes as for the sale, so a
       // script can repeat the call it made for the line. Price, quantity and value are passed on
       // as given, with no change of sign here. Keep the two rows in step when one of them
       // changes.
       return cf_storno_item(d, f.n32(1), f.text(2), f.letter(3), f.text(4), f.n32(5), f.n32(6),
                             f.n32(7));
     }},
    {"CFCANCELTI",
     {"Receipt",
      "Cancel the open receipt.",
      {{}},
      "0 cancelled (even when the printer refuses); -1 no session is open; -2 failed",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"},
                 {CFE_BAD_NESTING, "an order or return slip is open"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_cancel_receipt(d); }},
    {"CFENDTICKE",
     {"Receipt",
      "Close the receipt: discount, total, paid and change lines, transaction number and operator. "
      "The driver computes the total and the change itself.",
      {{{"discount", "number, percent off the whole receipt, 0 to 99"},
        {"unused", "number, accepted and not used"},
        {"transaction", "number, printed as the transaction number"},
        {"paid",
         "number, amount paid in grosze (5000 is 50,00); 0 prints no paid or change line"}}},
      "0 closed; -2 failed (CFERROR says why; without a session: 780)",
      errors_of({{CFE_RECEIPT_NOT_OPEN, "no receipt is open (also without a session)"},
                 {CFE_OUT_OF_RANGE,
                  "discount outside 0 to 99, a change beyond 32 bits, or bad arguments"},
                 {CFE_PRINTER_LINK,
                  "the printer does not answer: before the close command the receipt stays open "
                  "and the close can be repeated; at the close command itself the receipt counts "
                  "as ended and may have been printed (the console's .state notes it; the next "
                  "CFBEGINTIC cancels one the printer still holds)"},
                 {CFE_OTHER, "the printer refused the close"}})},
     args(n16, n32, n32, n32),
     [](Driver& d, CallFrame& f) { return cf_end_receipt(d, f.n16(1), f.n32(3), f.n32(4)); }},
    {"CFSHIFTEND",
     {"Shift and reports",
      "End the shift: the printer prints its daily report.",
      {{}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(errors_of({{CFE_SHIFT_CLOSED, "the printer refused: no shift is open to end"}}),
                kRecheckErrors, errors_of({kReceiptOpen, kSlipOpen, kBadArguments}))},
     args(),
     [](Driver& d, CallFrame&) { return cf_shift_end(d); }},
    {"CFRESA",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 not available with this printer (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<unsupported>,
     PrinterUse::never},
    {"CFRESB",
     {"Reserved",
      "Reserved.",
      {{{"letter", "text, first character"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(letter),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESC",
     {"Reserved",
      "Reserved.",
      {{}},
      "0 (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<ok>,
     PrinterUse::never},
    {"CFBEGINPLU",
     {"Goods names",
      "Open a batch of goods names (CFDEFPLU each, then CFENDPLU).",
      {{{"first", "@number, in and out: the first goods number"},
        {"last", "@number, in and out: the last; kept to at most first + 399"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kPrintingErrors},
     args(inout_n32, inout_n32),
     [](Driver& d, CallFrame& f) { return cf_begin_goods(d, f.out32(1), f.out32(2)); }},
    {"CFDEFPLU",
     {"Goods names",
      "Send one goods name of the open batch.",
      {{{"number", "number, accepted and not used"},
        {"name", "text, goods name; a blank one is sent as \"Skasowany\""},
        {"rate", "text, tax rate letter \"A\" to \"E\""}}},
      "0 done; -1 no session or no goods batch is open; -2 failed (CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "more than 400 names or bad arguments"},
                 {CFE_BAD_TAX_RATE, "bad rate letter"},
                 {CFE_PRINTER_LINK, "the printer does not answer"},
                 kReceiptOpen,
                 kSlipOpen})},
     args(n32, text, letter),
     [](Driver& d, CallFrame& f) { return cf_def_goods(d, f.n32(1), f.text(2), f.letter(3)); }},
    {"CFENDPLU",
     {"Goods names",
      "Close the batch of goods names.",
      {{}},
      "0 done; -1 no session or no goods batch is open; -2 failed (CFERROR says why)",
      errors_of({{CFE_PRINTER_LINK, "the printer does not answer"},
                 kRefused,
                 kReceiptOpen,
                 kSlipOpen,
                 kBadArguments})},
     args(),
     [](Driver& d, CallFrame&) { return cf_end_goods(d); }},
    {"CFPRDETAIL",
     {"Shift and reports",
      "Print the detailed report for a range of dates.",
      {{{"from_year", "number, year 1990 to 2089 (four digits)"},
        {"from_month", "number, 1 to 12"},
        {"from_day", "number, 1 to 31"},
        {"to_year", "number, year 1990 to 2089, the range's last day not before its first"},
        {"to_month", "number, 1 to 12"},
        {"to_day", "number, 1 to 31"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(kPrintingErrors, errors_of({{CFE_OUT_OF_RANGE,
                                             "a date that is not real, a range that ends before it "
                                             "begins, or bad arguments"}}))},
     args(n16, n16, n16, n16, n16, n16),
     [](Driver& d, CallFrame& f) { return cf_print_detail(d, date_at(f, 1), date_at(f, 4)); }},
    {"CFPRGLOBAL",
     {"Shift and reports",
      "Print the summary report for a range of dates.",
      {{{"from_year", "number, year 1990 to 2089 (four digits)"},
        {"from_month", "number, 1 to 12"},
        {"from_day", "number, 1 to 31"},
        {"to_year", "number, year 1990 to 2089, the range's last day not before its first"},
        {"to_month", "number, 1 to 12"},
        {"to_day", "number, 1 to 31"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of(kPrintingErrors, errors_of({{CFE_OUT_OF_RANGE,
                                             "a date that is not real, a range that ends before it "
                                             "begins, or bad arguments"}}))},
     args(n16, n16, n16, n16, n16, n16),
     [](Driver& d, CallFrame& f) { return cf_print_global(d, date_at(f, 1), date_at(f, 4)); }},
    {"CFPARPRSTA",
     {"Shift and reports",
      "May the state report (CFPRSTATE) be printed now?",
      {{}},
      "0 yes; -1 no session is open; -4 not now (CFERROR says why)",
      errors_of(
          {{CFE_RECEIPT_OPEN, "a receipt is open"}, {CFE_OTHER, "another reason"}, kBadArguments})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_print_state(d); }},
    {"CFPRSTATE",
     {"Shift and reports",
      "Print the printer's state report.",
      {{}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kPrintingErrors},
     args(),
     [](Driver& d, CallFrame&) { return cf_print_state(d); }},
    {"CFPARPRREP",
     {"Shift and reports",
      "May the report of CFPRREPORT be printed now?",
      {{}},
      "0 yes; -1 no session is open; -4 not now (CFERROR says why)",
      errors_of(
          {{CFE_RECEIPT_OPEN, "a receipt is open"}, {CFE_OTHER, "another reason"}, kBadArguments})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_print_report(d); }},
    {"CFPRREPORT",
     {"Shift and reports",
      "Print a printer report.",
      {{}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kPrintingErrors},
     args(),
     [](Driver& d, CallFrame&) { return cf_print_report(d); }},
    {"CFPARPAYIN",
     {"Shift and reports",
      "Are pay-in slips available?",
      {{}},
      "0 yes; -1 no session is open",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_pay_in(d); }},
    {"CFPRPAYIN",
     {"Shift and reports",
      "Print a pay-in slip.",
      {{{"field_1", "text, up to 20 characters"},
        {"field_2", "text, up to 20 characters"},
        {"field_3", "text, up to 20 characters"},
        {"field_4", "text, up to 20 characters"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kPrintingErrors},
     args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       // The frame holds up to 255 characters of each text, more than the 20 that the row
       // describes, so keeping to the field width is left to the operation.
       return cf_print_pay_in(d, f.text(1), f.text(2), f.text(3), f.text(4));
     }},
    {"CFPARPAYOU",
     {"Shift and reports",
      "Are pay-out slips available?",
      {{}},
      "0 yes; -1 no session is open",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_pay_out(d); }},
    {"CFPRPAYOUT",
     {"Shift and reports",
      "Print a pay-out slip.",
      {{{"field_1", "text, up to 20 characters"},
        {"field_2", "text, up to 20 characters"},
        {"field_3", "text, up to 20 characters"},
        {"field_4", "text, up to 20 characters"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kPrintingErrors},
     args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       // Differs from the pay-in row in the operation alone; classes, argument order and error
       // list are the same, so a change to the form of one slip usually concerns both.
       return cf_print_pay_out(d, f.text(1), f.text(2), f.text(3), f.text(4));
     }},
    {"CFRESD",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 while a session is open (reserved); -1 without one",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<unsupported_in_session>,
     PrinterUse::never},
    {"CFRESE",
     {"Reserved",
      "Reserved.",
      {{{"text_1", "text"}, {"text_2", "text"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, text),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESF",
     {"Reserved",
      "Reserved.",
      {{{"text_1", "text"}, {"text_2", "text"}, {"text_3", "text"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, text, text),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESG",
     {"Reserved",
      "Reserved.",
      {{}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESH",
     {"Reserved",
      "Reserved.",
      {{}},
      "-3 while a session is open (reserved); -1 without one",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<unsupported_in_session>,
     PrinterUse::never},
    {"CFRESI",
     {"Reserved",
      "Reserved.",
      {{{"text_1", "text"}, {"text_2", "text"}, {"text_3", "text"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, text, text),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESJ",
     {"Reserved",
      "Reserved.",
      {{{"text_1", "text"}, {"text_2", "text"}, {"text_3", "text"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, text, text),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFRESK",
     {"Reserved",
      "Reserved.",
      {{}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     reserved<nothing_done>,
     PrinterUse::never},
    {"CFPARORDER",
     {"Order and return slips",
      "Are order slips available?",
      {{}},
      "0 yes; -1 no session is open",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_order(d); }},
    {"CFBEGINORD",
     {"Order and return slips",
      "Open an order slip (CFLINEORD lines, then CFENDORDER).",
      {{{"heading_1", "text"}, {"heading_2", "text"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of({kBadArguments, kReceiptOpen, kSlipOpen})},
     args(text, text),
     [](Driver& d, CallFrame& f) {
       // Order and return slips share the operations for opening, filling and ending. The SlipKind
       // given here tells them apart, and it must be the same in the three rows of one kind, or a
       // line would be addressed to the other kind of slip.
       return cf_begin_slip(d, SlipKind::order, f.text(1), f.text(2));
     }},
    {"CFLINEORD",
     {"Order and return slips",
      "Fill one line of the open order slip (a line filled twice keeps its first value).",
      {{{"line", "number, slip line 0 to 2"},
        {"unused_2", "text, accepted and not used"},
        {"extra", "text"},
        {"value", "text"},
        {"unused_5", "text, accepted and not used"}}},
      "0 done; -1 no session or no order slip is open; -2 failed (CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "line outside 0 to 2, or bad arguments"}, kReceiptOpen})},
     args(n16, text, text, text, text),
     [](Driver& d, CallFrame& f) {
       // Arguments 2 and 5 stop here: they are described as not used and are not handed on. The
       // host still has to pass five arguments with texts in those places, since the count and the
       // kinds are checked before this runs; a number as argument 2 makes the call fail with -2.
       return cf_slip_line(d, SlipKind::order, f.n16(1), f.text(3), f.text(4));
     }},
    {"CFENDORDER",
     {"Order and return slips",
      "Print the order slip.",
      {{}},
      "0 done; -1 no session or no order slip is open; -2 failed (CFERROR says why)",
      errors_of(kRecheckErrors, errors_of({kRefused, kReceiptOpen, kBadArguments}))},
     args(),
     [](Driver& d, CallFrame&) { return cf_end_slip(d, SlipKind::order); }},
    {"CFPARRETUR",
     {"Order and return slips",
      "Are return slips available?",
      {{}},
      "0 yes (always, with or without a session)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_par_return(d); }},
    {"CFBEGINRET",
     {"Order and return slips",
      "Open a return slip (CFLINERET lines, then CFENDRETUR).",
      {{{"heading_1", "text"},
        {"unused_2", "text, accepted and not used"},
        {"unused_3", "text, accepted and not used"},
        {"heading_2", "text"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of({kBadArguments, kReceiptOpen, kSlipOpen})},
     args(text, text, text, text),
     [](Driver& d, CallFrame& f) {
       // The second heading is argument 4 here and argument 2 in the order row, because this
       // function has two unused texts in between. Taking f.text(2) by analogy would pass on a
       // text that the row describes as not used.
       return cf_begin_slip(d, SlipKind::return_goods, f.text(1), f.text(4));
     }},
    {"CFLINERET",
     {"Order and return slips",
      "Fill one line of the open return slip.",
      {{{"line", "number, slip line 0 to 2"},
        {"unused_2", "text, accepted and not used"},
        {"extra", "text"},
        {"value", "text"},
        {"unused_5", "text, accepted and not used"}}},
      "0 done; -1 no session or no return slip is open; -2 failed (CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "line outside 0 to 2, or bad arguments"}, kReceiptOpen})},
     args(n16, text, text, text, text),
     [](Driver& d, CallFrame& f) {
       // The line number goes on unchecked from here; the row describes 0 to 2, counted from 0,
       // unlike the argument numbers. As with the order line, arguments 3 and 4 are the extra text
       // and the value.
       return cf_slip_line(d, SlipKind::return_goods, f.n16(1), f.text(3), f.text(4));
     }},
    {"CFENDRETUR",
     {"Order and return slips",
      "Print the return slip.",
      {{}},
      "0 done; -1 no session or no return slip is open; -2 failed (CFERROR says why)",
      errors_of(kRecheckErrors, errors_of({kRefused, kReceiptOpen, kBadArguments}))},
     args(),
     [](Driver& d, CallFrame&) { return cf_end_slip(d, SlipKind::return_goods); }},
    {"CFABORTDOC",
     {"Order and return slips",
      "Forget the open order or return slip.",
      {{}},
      "0 done (also when none is open, or no session)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(),
     [](Driver& d, CallFrame&) { return cf_abort_document(d); }},
    {"CFPARDRAWE",
     {"Drawer",
      "Describe a drawer device.",
      {{{"device", "number, 0 (none) or 1 (the printer's drawers)"},
        {"name", "@text, set to \"\" or \"FP600\""},
        {"drawers", "@number, set to 0 or 3"}}},
      "0 done; 1 no such device (outputs 0 and \"\")",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n16, out_text, out_n16),
     [](Driver& d, CallFrame& f) { return cf_par_drawer(d, f.n16(1), f.out_text(2), f.out16(3)); }},
    {"CFDEFDRAWE",
     {"Drawer",
      "Select the drawer device.",
      {{{"device", "number, 0 or 1"}, {"unused", "number, accepted and not used"}}},
      "0 done; -2 failed (CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "device outside 0 to 1, or bad arguments"}})},
     args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_drawer(d, f.n16(1), f.n16(2)); }},
    {"CFDRAWEROP",
     {"Drawer",
      "Open a cash drawer (also while a receipt is open).",
      {{{"drawer", "number, 1 to 3"}}},
      "0 done (also when no drawer device is selected with CFDEFDRAWE: nothing is sent); -1 no "
      "session is open; -2 failed (CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "drawer outside 1 to 3, or bad arguments"},
                 {CFE_OTHER, "the printer did not take the command"},
                 {CFE_BAD_NESTING, "an order or return slip is open"}})},
     args(n16),
     [](Driver& d, CallFrame& f) { return cf_drawer_open(d, f.n16(1)); }},
    {"CFDRAWERIS",
     {"Drawer",
      "Is a cash drawer open? (also while a receipt is open)",
      {{{"drawer", "number, 1 to 3"}, {"open", "@number, set to 1 open or 0 closed"}}},
      "0 done; 1 no drawer device is selected (CFDEFDRAWE); -1 no session is open; -2 failed "
      "(CFERROR says why)",
      errors_of({{CFE_OUT_OF_RANGE, "drawer outside 1 to 3, or bad arguments"},
                 {CFE_PRINTER_LINK, "the printer does not answer"},
                 {CFE_BAD_NESTING, "an order or return slip is open"}})},
     args(n16, out_n16),
     [](Driver& d, CallFrame& f) { return cf_drawer_is_open(d, f.n16(1), f.out16(2)); }},
    {"CFPARDISPL",
     {"Customer display",
      "Describe the customer display.",
      {{{"display", "number, 0 (the only display)"},
        {"name", "@text, set to its name"},
        {"width", "@number, set to the characters a line"},
        {"lines", "@number, set to the number of lines"},
        {"characters", "@text, set to its character set"},
        {"separator_1", "@number, set to a separator mode"},
        {"separator_2", "@number, set to a separator mode"}}},
      "0 done; 1 no such display (only 0 is); -2 failed (CFERROR says why)",
      errors_of({{CFE_OTHER, "the display type is not known (before CFSTART)"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n16, out_text, out_n16, out_n16, out_text, out_n16, out_n16),
     [](Driver& d, CallFrame& f) {
       // One input, the display number, is followed by six outputs. The two texts use different
       // buffers, those of arguments 2 and 5, so writing the name cannot disturb the character
       // set. For a display number other than 0 the result is 1, and the outputs are stored all
       // the same.
       return cf_par_display(d, f.n16(1), f.out_text(2), f.out16(3), f.out16(4), f.out_text(5),
                             f.out16(6), f.out16(7));
     }},
    {"CFDEFDISPL",
     {"Customer display",
      "Define the customer display; nothing to do with this printer.",
      {{{"value_1", "number"}, {"value_2", "number"}}},
      "1 nothing done: the printer has no such setting",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n16, n16),
     [](Driver& d, CallFrame& f) { return cf_def_display(d, f.n16(1), f.n16(2)); }},
    {"CFRESL",
     {"Reserved",
      "Reserved.",
      {{{"number_1", "number"},
        {"number_2", "number"},
        {"number_3", "number"},
        {"text_4", "text"},
        {"text_5", "text"},
        {"text_6", "text"},
        {"text_7", "text"},
        {"text_8", "text"},
        {"text_9", "text"},
        {"text_10", "text"},
        {"text_11", "text"},
        {"number_12", "number"},
        {"number_13", "number"},
        {"number_14", "number"},
        {"number_15", "number"},
        {"number_16", "number"},
        {"number_17", "number"}}},
      "1 nothing done (reserved)",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(n16, n16, n16, text, text, text, text, text, text, text, text, n16, n16, n16, n16, n16,
          n16),
     [](Driver& d, CallFrame&) { return cf_reserved_l(d); },
     PrinterUse::never},
    {"CFDSPITEM",
     {"Customer display",
      "Show an item on the customer display: name, quantity and amount.",
      {{{"name", "text"},
        {"unused", "number, accepted and not used"},
        {"quantity", "number, in thousandths (2000 is 2)"},
        {"amount", "number, in grosze (698 is 6,98)"}}},
      "0 done; -2 failed (CFERROR says why)",
      errors_of({{CFE_DISPLAY_LINK, "the display does not answer (also before CFSTART)"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, n32, n32, n32),
     [](Driver& d, CallFrame& f) {
       // Unlike the unused texts of the slip lines, the unused argument 2 is handed on here, so
       // the operation's parameters match the host's arguments one to one. Quantity counts in
       // thousandths and amount in hundredths: 2000 and 698 stand for 2 and 6,98.
       return cf_display_item(d, f.text(1), f.n32(2), f.n32(3), f.n32(4));
     }},
    {"CFDSPTOTAL",
     {"Customer display",
      "Show a text and an amount on the customer display.",
      {{{"text", "text, such as \"RAZEM\""}, {"amount", "number, in grosze"}}},
      "0 done; -2 failed (CFERROR says why)",
      errors_of({{CFE_DISPLAY_LINK, "the display does not answer (also before CFSTART)"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, n32),
     [](Driver& d, CallFrame& f) { return cf_display_total(d, f.text(1), f.n32(2)); }},
    {"CFDSPPAIRS",
     {"Customer display",
      "Show two text-and-amount lines on the customer display.",
      {{{"text_1", "text"},
        {"amount_1", "number, in grosze"},
        {"text_2", "text"},
        {"amount_2", "number, in grosze"}}},
      "0 done; -2 failed (CFERROR says why)",
      errors_of({{CFE_DISPLAY_LINK, "the display does not answer (also before CFSTART)"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, n32, text, n32),
     [](Driver& d, CallFrame& f) {
       // The arguments come in pairs, text before amount, and the pair order is the line order on
       // the display. Amounts are 32-bit, so about 21 million in whole currency units is the
       // largest that fits.
       return cf_display_pairs(d, f.text(1), f.n32(2), f.text(3), f.n32(4));
     }},
    {"CFDSPTEXT",
     {"Customer display",
      "Show two free lines of text on the customer display.",
      {{{"line_1", "text"}, {"line_2", "text"}}},
      "0 done; -2 failed (CFERROR says why)",
      errors_of({{CFE_DISPLAY_LINK, "the display does not answer (also before CFSTART)"},
                 {CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(text, text),
     [](Driver& d, CallFrame& f) { return cf_display_text(d, f.text(1), f.text(2)); }},
    {"CFSTATUSA",
     {"Status",
      "Printer status flag A (status byte 0, bit 3).",
      {{{"flag", "@number, set to 0 or 1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kStatusErrors},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_a(d, f.out16(1)); }},
    {"CFSTATUSB",
     {"Status",
      "Printer status flag B (always 1).",
      {{{"flag", "@number, set to 1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      errors_of({kBadArguments, kReceiptOpen, kSlipOpen})},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_b(d, f.out16(1)); }},
    {"CFSTATUSC",
     {"Status",
      "Has the printer made a transaction (last transaction number above 0)?",
      {{{"flag", "@number, set to 0 or 1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kReadErrors},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_c(d, f.out16(1)); }},
    {"CFSTATUSD",
     {"Status",
      "Printer status flag D (always 0).",
      {{{"flag", "@number, set to 0"}}},
      "1 always",
      errors_of({{CFE_OUT_OF_RANGE, "bad arguments"}})},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_d(d, f.out16(1)); }},
    {"CFSTATUSE",
     {"Status",
      "Is the printer busy, or a transaction open in it?",
      {{{"flag", "@number, set to 0 or 1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kStatusErrors},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_e(d, f.out16(1)); }},
    {"CFSTATUSF",
     {"Status",
      "Is the printer out of paper?",
      {{{"flag", "@number, set to 0 or 1"}}},
      "0 done; -1 no session is open; -2 failed (CFERROR says why)",
      kStatusErrors},
     args(out_n16),
     [](Driver& d, CallFrame& f) { return cf_status_f(d, f.out16(1)); }},
    {"CFERROR",
     {"Session and errors",
      "The code of the last error (0 when the last call went well); CFPARMESSA gives its texts. "
      "Changes nothing, so it may be asked any number of times.",
      {{}},
      "the code, as a number: 771 is 0x303",
      {}},
     args(),
     nullptr},
});

}  // namespace

namespace {

// Row numbers in name order, for a binary search by name.
constexpr auto kByName = [] {
  // As many places as the catalogue has rows, taken from its size, so a new row enters the index
  // without any change here. Row numbers are kept instead of copies of the rows, which leaves the
  // catalogue in its own order for host_function_at.
  std::array<std::uint16_t, kCatalogue.size()> order{};
  // Starts with 0, 1, 2 and so on, so each row number is present exactly once; the sort then only
  // moves them. Sixteen bits are ample for a table of this size.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
  // Compares the names behind the numbers, not the numbers. After it, order[0] is the row of
  // CFABORTDOC, the first name in byte order, wherever that row stands in the table. The sort runs
  // while compiling, so there is no start-up step that has to come before the first lookup.
  std::sort(order.begin(), order.end(), [](std::uint16_t a, std::uint16_t b) {
    return kCatalogue[a].name < kCatalogue[b].name;
  });
  // The order must be the one find_host_function searches by, plain string_view comparison with <.
  // Changing one without the other would make the binary search miss names that exist.
  return order;
}();

// Needs the sorted index: equal names then stand next to each other, and one pass over the
// neighbours finds them all without comparing each row with each other row.
consteval bool names_are_unique() {
  // Starts at 1 because each step looks back at i - 1; a table of one row, or none, passes without
  // a comparison.
  for (std::size_t i = 1; i < kByName.size(); ++i) {
    if (kCatalogue[kByName[i - 1]].name == kCatalogue[kByName[i]].name) return false;
  }
  return true;
}
// Without this a second row of the same name would compile, but the lookup returns just one row
// for a name, so the other could be reached by position alone.
static_assert(names_are_unique(), "two rows of the catalogue have the same name");

}  // namespace

// Finds the row with exactly this name, or gives null when there is none. Case is not folded and
// long names are not cut to the table's ten characters, so "cfstart" and "CFGETVERSION" are both
// unknown. The pointer refers to the constant table: it stays valid and must not be freed.
const HostFunction* find_host_function(std::string_view name) {
  // Finds the first row whose name is not less than the one asked for, by halving the sorted
  // index. The comparison has a row number on its left and the name on its right, which is the
  // argument order lower_bound uses.
  const auto* row = std::lower_bound(
      kByName.begin(), kByName.end(), name,
      [](std::uint16_t index, std::string_view key) { return kCatalogue[index].name < key; });
  // lower_bound gives a position even for an unknown name, so the name has to be compared once
  // more: "CFGETTIM" leads to the row of CFGETTIME and is turned down here. The test for the end
  // must come first, since a name behind the last one has no row to read.
  if (row == kByName.end() || kCatalogue[*row].name != name) return nullptr;
  // Goes through the index back to the table, so the caller gets the row itself and can pass it to
  // the functions below.
  return &kCatalogue[*row];
}

// The view points to a string literal of the table, so it may be kept after the call.
std::string_view host_function_name(const HostFunction& function) {
  return function.name;
}

// Returns a reference and no copy, since the description carries all the parameter texts and the
// full error list. It can be given directly to host_error_count and format_host_errors.
const HostFunctionDoc& host_function_doc(const HostFunction& function) {
  return function.doc;
}

// The same value that call_host_function passes on, so a caller can learn in advance whether a
// call may lead to an exchange with the printer. For CFERROR it gives the default asks, although
// that row never reaches run_host_call; host_function_checks_arguments tells that row apart.
PrinterUse host_function_printer_use(const HostFunction& function) {
  return function.printer_use;
}

// The first count entries of the list are meaningful; the places behind them are filled with the
// enumeration's zero value, n16, and say nothing. For CFERROR the count is 0, but no count check
// is made there.
const ArgList& host_function_arguments(const HostFunction& function) {
  return function.arguments;
}

// Counts the entries before the first end mark. The size is tested first, because a list that is
// completely full has no mark and the loop would otherwise read beyond the array.
std::size_t host_error_count(const HostFunctionDoc& doc) {
  // Also the index under test, so when the loop ends it is the number of real entries; an empty
  // list such as that of CFERROR gives 0.
  std::size_t count = 0;
  while (count < doc.errors.size() && doc.errors[count].code != CFE_NONE) ++count;
  // Entries 0 to count - 1 may be read; from there on the texts mean nothing.
  return count;
}

// Writes the error list as one line of text, for example "771 (0x303) bad arguments", with "; "
// between the entries. It works in the caller's memory and allocates nothing. What does not fit is
// cut, and the return value is the length actually written, not the length needed, so a result of
// out.size() - 1 can mean a cut text.
std::size_t format_host_errors(const HostFunctionDoc& doc, std::span<char> out) {
  // With no room at all not even the NUL can be written, and out.size() - 1 below would wrap
  // around to a huge number. This is the one case in which the output is not terminated.
  if (out.empty()) return 0;
  // Characters written so far. It stays at or below out.size() - 1 throughout, and both the
  // subtraction in append and the final NUL depend on that.
  std::size_t length = 0;
  // Appends what fits, keeping room for the NUL.
  const auto append = [&](std::string_view text) {
    // With 8 places and 5 characters written, 8 - 1 - 5 = 2 more fit, and the last place stays
    // free. Once the buffer is full this is 0 and the later pieces add nothing, so the code below
    // need not check for space.
    const std::size_t room = out.size() - 1 - length;
    // Cuts a piece in the middle when only a part of it fits.
    const std::size_t taken = std::min(room, text.size());
    std::copy_n(text.data(), taken, out.data() + length);
    // Adds what was copied and not the full size of the piece, which is what keeps length within
    // the buffer after a cut.
    length += taken;
  };
  const std::size_t count = host_error_count(doc);
  // Keeps an empty list from giving an empty text. The loop below does not run in that case, so
  // this is then the whole output.
  if (count == 0) append("none: it checks nothing");
  for (std::size_t i = 0; i < count; ++i) {
    const HostErrorDoc& error = doc.errors[i];
    // Made unsigned before the digits are taken, so neither the remainders nor the shifts have to
    // deal with a sign.
    const auto code = static_cast<std::uint16_t>(error.code);
    // "771 (0x303) "
    std::array<char, 16> number{};
    // A 16-bit code has at most five decimal digits, 65535 being the largest, so the array of 16
    // cannot overflow.
    std::size_t digits = 0;
    // Takes the digits from the right: 771 gives 1, then 77 gives 7, then 7 gives 7, and rest is
    // 0. The test for digits == 0 forces a first pass, so a value of 0 would be written as "0" and
    // not as nothing.
    for (std::uint16_t rest = code; digits == 0 || rest != 0; rest /= 10) {
      number[digits++] = static_cast<char>('0' + rest % 10);
    }
    // The digits were collected last one first, "177" for 771, and only the used part is turned
    // round; reversing the whole array would bring its unused NULs to the front.
    std::reverse(number.begin(), number.begin() + static_cast<std::ptrdiff_t>(digits));
    // The separator goes before each entry except the first, so the text does not end in one.
    if (i > 0) append("; ");
    // The length is given explicitly, because the view must cover the digits and not the NULs
    // behind them.
    append(std::string_view(number.data(), digits));
    append(" (0x");
    constexpr std::string_view kHex = "0123456789ABCDEF";
    // Becomes true with the first digit written; from then on a zero is part of the number and no
    // longer a leading one.
    bool started = false;
    // Goes through the four hexadecimal digits from the highest down, at shifts 12, 8, 4 and 0.
    // For 771, which is 0x0303, they are 0, 3, 0 and 3, and the text becomes "303"; for 780 they
    // are 0, 3, 0 and 12, giving "30C".
    for (int shift = 12; shift >= 0; shift -= 4) {
      const auto nibble = static_cast<std::size_t>((code >> shift) & 0xF);
      // Drops leading zeros only. The zero inside 0x303 is kept because started is true by then,
      // and the condition shift > 0 keeps the last digit even when all four are zero.
      if (nibble == 0 && !started && shift > 0) continue;
      started = true;
      // The digit's value is its position in kHex; the mask above limits it to 0 to 15, so the
      // substring always exists.
      append(kHex.substr(nibble, 1));
    }
    append(") ");
    // The wording is the one that survived the merge of the row's lists, so it may be a shared
    // text or the row's own.
    append(error.when);
  }
  // Always in range, since append leaves the last place free; a text that was cut is terminated as
  // well.
  out[length] = '\0';
  // Does not count the NUL, so the result can be used directly as the length of a view over the
  // buffer.
  return length;
}

// False for a row without an operation, the same condition by which call_host_function decides to
// leave out the checks. A caller that wants to run check_arguments itself should ask this first,
// or it would refuse a CFERROR call that is in fact answered.
bool host_function_checks_arguments(const HostFunction& function) {
  return function.operation != nullptr;
}

// The upper limit for host_function_at: valid positions are 0 to this number minus 1.
std::size_t host_function_count() {
  return kCatalogue.size();
}
// Gives rows in the order of the table, not in name order, so a listing follows the library's own
// sequence. The index is not checked and must be below host_function_count().
const HostFunction& host_function_at(std::size_t index) {
  return kCatalogue[index];
}

// The entry point for running a row. The row comes from find_host_function or host_function_at; a
// null result of the former has to be dealt with before, since this takes a reference. The result
// and the outputs go to the host through the HostArgs object, so nothing is returned here.
void call_host_function(Driver& driver, const HostFunction& function, HostArgs& host) {
  // CFERROR must not take the normal way. A wrong argument count would be refused there and
  // last_error overwritten with CFE_OUT_OF_RANGE, so asking for the error would destroy it;
  // run_host_call could also talk to the printer first. Here the state is only read, and arguments
  // the host passes are ignored.
  if (function.operation == nullptr) {
    host.return_number(driver.state.last_error);  // CFERROR checks nothing
    // Needed because the call below would go through a null function pointer.
    return;
  }
  // The row's own printer_use is passed explicitly; run_host_call has asks as its default, so
  // leaving it out would compile but make the fixed-answer rows settle open questions with the
  // printer.
  run_host_call(driver, function.arguments, function.operation, host, function.printer_use);
}

}  // namespace fpdrv
