// The C interface at work: a receipt, outputs by reference, texts in both encodings,
// the catalogue, error texts, the printer's controls and sessions side by side.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fpdrv/fpdrv.h"
#include "tests/api/api_session.h"

namespace fpdrv::testing {
namespace {

// Drives virtual printers through the C interface and checks the answers against what the printer
// prints, displays or reports. Outputs are read from the session's last_args, which the next call
// replaces, so they are checked before anything else is called. Errors come on two levels: the
// driver's own failures are a result of -2 with the code fetched by CFERROR, while misuse of the
// library gives a status other than FPDRV_OK. Tests that need a working printer call start first,
// as the display call shown here fails with 0x201 without it.
TEST(Api, AReceiptFromStartToTheRoll) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  EXPECT_EQ(s.call("CFDEFPOS", {fpdrv_number(1), fpdrv_number(7), fpdrv_text("Anna")}), 0);
  EXPECT_EQ(s.call("CFBEGINTIC", {fpdrv_number(0)}), 0);
  // The line costs 3290 x 455 / 1000 = 1496.95, rounded to 1497; the change checked below depends
  // on it.
  EXPECT_EQ(s.call("CFLINETICK",
                   {fpdrv_number(102), fpdrv_text("Ser żółty"), fpdrv_text("B"), fpdrv_text("kg"),
                    fpdrv_number(3290), fpdrv_number(455), fpdrv_number(-1)}),
            0);
  EXPECT_EQ(s.call("CFENDTICKE",
                   {fpdrv_number(0), fpdrv_number(0), fpdrv_number(42), fpdrv_number(3000)}),
            0);
  const std::string roll = s.roll();
  // The printer prints the name in upper case, Polish letters included, and fills up with dots.
  EXPECT_NE(roll.find("SER ŻÓŁTY.."), std::string::npos) << roll;
  // Change from the 3000 paid: 3000 - 1497 = 1503, printed with a decimal comma. The run of spaces
  // is part of the match, so the column is checked too.
  EXPECT_NE(roll.find("RESZTA                             15,03"), std::string::npos) << roll;
  EXPECT_NE(roll.find("KASJER 07-Anna"), std::string::npos) << roll;
  EXPECT_EQ(s.roll(), "");  // taken
}

TEST(Api, OutputsComeBackInTheArgumentsPassedByReference) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  // Both start at 0, which is neither 14 nor 30, so a value left unwritten would be noticed.
  EXPECT_EQ(s.call("CFGETTIME", {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))}), 0);
  EXPECT_EQ(s.last_args[0].kind, FPDRV_NUMBER);
  EXPECT_EQ(s.last_args[0].number, 14);
  EXPECT_EQ(s.last_args[1].number, 30);

  // A text output, from the driver's Polish texts; the last error is left alone.
  EXPECT_EQ(s.call("CFPARMESSA",
                   {fpdrv_number(0x310), fpdrv_ref(fpdrv_text("")), fpdrv_ref(fpdrv_text("old"))}),
            0);
  // The same texts are fetched straight from the library, to compare with what the driver function
  // handed back.
  std::array<char, FPDRV_MESSAGE_SIZE> class_text{}, detail_text{};
  ASSERT_EQ(fpdrv_describe_error(0x310, class_text.data(), class_text.size(), detail_text.data(),
                                 detail_text.size()),
            FPDRV_OK);
  EXPECT_EQ(s.text_of(1), class_text.data());
  EXPECT_EQ(s.text_of(2), detail_text.data());
  // Without this, two empty texts would pass the comparison above.
  EXPECT_NE(std::string(detail_text.data()), "");
  // The length does not count the terminator, yet a host may read the text as a C string, so the
  // byte after it has to be zero.
  EXPECT_EQ(s.last_args[2].text[s.last_args[2].length], '\0');
}

// A program that keeps one value array passes the outputs of a call on as inputs of the
// next, which may take more arguments than any call before: a short output text (held
// inside its slot) must still be where it was handed back when that call reads it. The
// sanitizer build sees a text read from where it no longer is.
TEST(Api, AnOutputPassedOnToACallWithMoreArgumentsIsReadIntact) {
  ApiSession s;
  std::vector<fpdrv_value> args = {fpdrv_number(0x308), fpdrv_ref(fpdrv_text("")),
                                   fpdrv_ref(fpdrv_text(""))};
  // The call works on a copy of the array, so args itself still holds the inputs; the outputs are
  // picked up from last_args below.
  ASSERT_EQ(s.call("CFPARMESSA", args), 0);
  ASSERT_EQ(s.text_of(2), "***");
  // Copies the values, not the characters: args[2] goes on pointing at the text where the session
  // handed it back.
  args = s.last_args;
  args[0] = fpdrv_text("A");
  args[1] = fpdrv_number(100);
  // The former output now goes in as a plain input. With the number added below, the call has four
  // arguments, one more than the last.
  args[2].by_ref = 0;
  args.push_back(fpdrv_number(200));
  // Before the session starts the display is not reached, but every argument is read.
  EXPECT_EQ(s.call("CFDSPPAIRS", args), -2);
  EXPECT_EQ(s.call("CFERROR"), 0x201);
}

// The library accepts each of these calls with FPDRV_OK, which the helper checks; the refusal
// comes from the driver, as -2 and the code 0x303.
TEST(Api, BadArgumentsAreTheDriversAnswerNotTheLibrarys) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  struct Case {
    const char* what;
    std::vector<fpdrv_value> args;
  };
  // CFGETTIME takes exactly two numbers by reference, and each case breaks that in one way.
  const Case cases[] = {
      {"too few", {fpdrv_ref(fpdrv_number(0))}},
      {"too many", {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0)), fpdrv_number(1)}},
      {"not by reference", {fpdrv_number(0), fpdrv_number(0)}},
      {"a text for a number", {fpdrv_ref(fpdrv_text("")), fpdrv_ref(fpdrv_number(0))}},
      {"a logical", {fpdrv_ref(fpdrv_logical(1)), fpdrv_ref(fpdrv_number(0))}},
      {"NIL", {fpdrv_ref(fpdrv_nil()), fpdrv_ref(fpdrv_number(0))}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.call("CFGETTIME", c.args), -2) << c.what;
    EXPECT_EQ(s.call("CFERROR"), 0x303) << c.what;
    // last_args now belongs to CFERROR, which was called without arguments, and no longer to the
    // CFGETTIME call.
    EXPECT_EQ(s.last_args.size(), 0U);
  }
}

TEST(Api, NamesAreTakenAsAHostProgramWritesThem) {
  ApiSession s;
  ASSERT_EQ(s.start(), 0);
  // Case does not matter, and the twelve letters of the last spelling find the same function as
  // the ten of the first.
  for (const char* name : {"CFGETVERSI", "cfgetversi", "CfGetVersion"}) {
    EXPECT_EQ(s.call(name, {fpdrv_ref(fpdrv_number(-1)), fpdrv_ref(fpdrv_number(-1))}), 0) << name;
  }
}

TEST(Api, RawCodePageTextsPassAsTheyAre) {
  // With this encoding the texts are passed as code page bytes, and the roll comes back in the
  // same bytes rather than in UTF-8.
  ApiSession s(test_options(FPDRV_TEXT_CP852));
  ASSERT_EQ(s.start(), 0);
  EXPECT_EQ(s.call("CFBEGINTIC", {fpdrv_number(0)}), 0);
  // "Ser żółty" in code page 852.
  EXPECT_EQ(s.call("CFLINETICK",
                   {fpdrv_number(1), fpdrv_text("Ser \xBE\xA2\x88ty"), fpdrv_text("A"),
                    fpdrv_text("szt"), fpdrv_number(100), fpdrv_number(1000), fpdrv_number(-1)}),
            0);
  EXPECT_EQ(
      s.call("CFENDTICKE", {fpdrv_number(0), fpdrv_number(0), fpdrv_number(1), fpdrv_number(100)}),
      0);
  // BE A2 88 from the name come back as BD E0 9D. A hex escape in a literal takes in every hex
  // digit that follows, so it ends here only because T is not one; a letter from A to F would need
  // the literal split.
  EXPECT_NE(s.roll().find("SER \xBD\xE0\x9DTY"), std::string::npos);  // upper case, cp852
}

TEST(Api, TheCatalogueListsEveryFunctionWithItsArgumentClasses) {
  ASSERT_EQ(fpdrv_function_count(), 86U);
  // Indexes run from 0 to 85, so the count itself is the first one without a name.
  EXPECT_EQ(fpdrv_function_name(86), nullptr);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < fpdrv_function_count(); ++i)
    names.emplace_back(fpdrv_function_name(i));
  EXPECT_NE(std::find(names.begin(), names.end(), "CFSTART"), names.end());

  // One slot more than the 16 arguments of CFSTART, the longest list fetched here.
  std::array<std::int32_t, 17> classes{};
  std::size_t count = 0;
  ASSERT_EQ(fpdrv_function_arguments("CFGETTIME", classes.data(), classes.size(), &count),
            FPDRV_OK);
  EXPECT_EQ(count, 2U);
  EXPECT_EQ(classes[0], FPDRV_ARG_OUT_NUMBER16);
  ASSERT_EQ(fpdrv_function_arguments("CFSTART", classes.data(), classes.size(), &count), FPDRV_OK);
  EXPECT_EQ(count, 16U);
  EXPECT_EQ(classes[0], FPDRV_ARG_TEXT);
  EXPECT_EQ(fpdrv_function_arguments("CFSTART", classes.data(), 3, &count),
            FPDRV_ERR_BUFFER_TOO_SMALL);
  // After the refusal count holds the 16 that are needed, not the 3 that would fit.
  EXPECT_EQ(count, 16U);
  // An unknown name and a null name are told apart by their status.
  EXPECT_EQ(fpdrv_function_arguments("CFNOTHING", classes.data(), classes.size(), &count),
            FPDRV_ERR_UNKNOWN_FUNCTION);
  EXPECT_EQ(fpdrv_function_arguments(nullptr, classes.data(), classes.size(), &count),
            FPDRV_ERR_INVALID_ARGUMENT);
}

TEST(Api, ErrorTextsAreUtf8AndBuffersAreChecked) {
  std::array<char, FPDRV_MESSAGE_SIZE> class_text{}, detail_text{};
  ASSERT_EQ(fpdrv_describe_error(0x202, class_text.data(), class_text.size(), detail_text.data(),
                                 detail_text.size()),
            FPDRV_OK);
  EXPECT_NE(std::string(class_text.data()), "");
  std::array<char, 4> small{};
  EXPECT_EQ(fpdrv_describe_error(0x202, small.data(), small.size(), nullptr, 0),
            FPDRV_ERR_BUFFER_TOO_SMALL);
  // The short buffer reads as an empty text, not as one cut off after three bytes, which in UTF-8
  // could end inside a letter.
  EXPECT_EQ(small[0], '\0');
  // A number that is no error code has no texts (the driver's would be those of success).
  for (const int no_code : {0x10000, 0x311, 0x104, 1, -1}) {
    // Filled anew for each code, so that the empty texts found below were written by this call and
    // not left from the one before.
    class_text.fill('x');
    detail_text.fill('x');
    EXPECT_EQ(fpdrv_describe_error(no_code, class_text.data(), class_text.size(),
                                   detail_text.data(), detail_text.size()),
              FPDRV_ERR_INVALID_ARGUMENT)
        << no_code;
    EXPECT_STREQ(class_text.data(), "") << no_code;
    EXPECT_STREQ(detail_text.data(), "") << no_code;
    EXPECT_EQ(fpdrv_error_code_name(no_code), nullptr) << no_code;
  }
  // Success is a code of its own, and both texts may be left out by passing null with size 0.
  EXPECT_EQ(fpdrv_describe_error(FPDRV_CFE_NONE, nullptr, 0, nullptr, 0), FPDRV_OK);
  EXPECT_STREQ(fpdrv_strerror(FPDRV_ERR_BAD_SESSION), "not an open session");
  // A status outside the known ones gets a fixed text, not a null pointer.
  EXPECT_STREQ(fpdrv_strerror(static_cast<fpdrv_status>(1234)), "unknown status");
}

TEST(Api, PrinterFaultsReachTheDriver) {
  ApiSession s;
  ASSERT_EQ(fpdrv_printer_set_paper_out(s.handle, 1), FPDRV_OK);
  EXPECT_EQ(s.start(), -2);
  EXPECT_EQ(s.call("CFERROR"), 0x310);
  ASSERT_EQ(fpdrv_printer_set_paper_out(s.handle, 0), FPDRV_OK);
  ASSERT_EQ(fpdrv_printer_set_silent(s.handle, 1), FPDRV_OK);
  std::int64_t before = 0, after = 0;
  // The two readings stand right around start, so that only its wait is measured.
  ASSERT_EQ(fpdrv_virtual_now(s.handle, &before), FPDRV_OK);
  EXPECT_EQ(s.start(), -2);
  ASSERT_EQ(fpdrv_virtual_now(s.handle, &after), FPDRV_OK);
  EXPECT_EQ(s.call("CFERROR"), 0x202);
  EXPECT_GT(after - before, 4'900'000'000LL);  // the driver waited in virtual time
  // The fault lies in the printer, not in the session: once it is lifted, the same handle starts
  // without being opened again.
  ASSERT_EQ(fpdrv_printer_set_silent(s.handle, 0), FPDRV_OK);
  ASSERT_EQ(s.start(), 0);

  ASSERT_EQ(s.call("CFDEFDRAWE", {fpdrv_number(1), fpdrv_number(0)}), 0);
  // The control says whether the drawer is closed, the driver whether it is open, so 0 here comes
  // back as 1.
  ASSERT_EQ(fpdrv_printer_set_drawer_closed(s.handle, 2, 0), FPDRV_OK);
  // The 9 is neither of the two answers, so an output left unwritten would show.
  EXPECT_EQ(s.call("CFDRAWERIS", {fpdrv_number(2), fpdrv_ref(fpdrv_number(9))}), 0);
  EXPECT_EQ(s.last_args[1].number, 1);  // open
  const std::array<fpdrv_datetime, 1> clock = {fpdrv_datetime{2030, 6, 1, 8, 5}};
  ASSERT_EQ(fpdrv_printer_set_clock(s.handle, clock.data()), FPDRV_OK);
  // The hour and minute follow the clock just set in the printer, 8:05, and no longer the 14:30 of
  // the session's options.
  EXPECT_EQ(s.call("CFGETTIME", {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))}), 0);
  EXPECT_EQ(s.last_args[0].number, 8);
  EXPECT_EQ(s.last_args[1].number, 5);

  ASSERT_EQ(s.call("CFDSPTEXT", {fpdrv_text("Dzień dobry"), fpdrv_text("Zapraszamy")}), 0);
  const char* line = nullptr;
  // The length may be left out with a null pointer; the line is then read up to its terminator.
  ASSERT_EQ(fpdrv_printer_display_line(s.handle, 1, &line, nullptr), FPDRV_OK);
  EXPECT_NE(std::string(line).find("Dzień dobry"), std::string::npos) << line;
}

TEST(Api, ControlsOutOfRangeChangeNothingAndSayWhy) {
  ApiSession s;
  // Each field is in range by itself; only the date as a whole is impossible.
  const fpdrv_datetime bad_clock = {2025, 2, 30, 0, 0};
  struct Case {
    const char* what;
    // Not a plain function pointer, because the 30 February case captures bad_clock.
    std::function<fpdrv_status(fpdrv_session*)> call;
    const char* detail;  // a part of fpdrv_last_detail
  };
  // Most values lie just outside their range, and not all ranges start at 0: drawers count from 1,
  // status bytes from 0, so 4 is refused for both with different texts.
  const Case cases[] = {
      {"status byte 4", [](auto h) { return fpdrv_printer_force_status(h, 4, 0); },
       "4 is not 0 to 3"},
      {"status value 256", [](auto h) { return fpdrv_printer_force_status(h, 0, 256); }, "256"},
      {"nak 256", [](auto h) { return fpdrv_printer_set_nak(h, 256, 1); }, "256"},
      {"30 February", [&](auto h) { return fpdrv_printer_set_clock(h, &bad_clock); },
       "date and time"},
      {"null clock", [](auto h) { return fpdrv_printer_set_clock(h, nullptr); }, "null"},
      {"rate 256", [](auto h) { return fpdrv_printer_set_tax_rates(h, 23, 8, 256, 0); }, "256"},
      {"transaction -1", [](auto h) { return fpdrv_printer_set_last_transaction(h, -1); }, "-1"},
      {"drawer 4", [](auto h) { return fpdrv_printer_set_drawer_closed(h, 4, 0); },
       "4 is not 1 to 3"},
      {"display 0", [](auto h) { return fpdrv_printer_set_display_kind(h, 0); }, "0 is not 1 to 3"},
      {"pending 2", [](auto h) { return fpdrv_printer_set_pending_at_startup(h, 2); },
       "2 is not 0 to 1"},
      {"job 5", [](auto h) { return fpdrv_printer_set_job_print_time(h, 5, 10); },
       "5 is not 0 to 4"},
      {"two hours", [](auto h) { return fpdrv_printer_set_print_time(h, 7'200'000); }, "7200000"},
      {"condition 12", [](auto h) { return fpdrv_printer_set_condition(h, 12, 1); },
       "12 is not 0 to 11"},
      {"version 16", [](auto h) { return fpdrv_printer_set_version(h, 16); }, "16 is not 0 to 15"},
      {"display line 3", [](auto h) { return fpdrv_printer_display_line(h, 3, nullptr, nullptr); },
       "line 3"},
      {"two days", [](auto h) { return fpdrv_virtual_wait(h, 2 * 86'400'000U); },
       "more than a day"},
      {"PC time 86400", [](auto h) { return fpdrv_virtual_set_pc_time(h, 86400); }, "86400"},
      {"null now", [](auto h) { return fpdrv_virtual_now(h, nullptr); }, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(s.handle), FPDRV_ERR_INVALID_ARGUMENT) << c.what;
    EXPECT_NE(std::string(fpdrv_last_detail(s.handle)).find(c.detail), std::string::npos)
        << c.what << ": " << fpdrv_last_detail(s.handle);
  }
  EXPECT_EQ(s.start(), 0);  // a healthy printer still
}

TEST(Api, TheWireCallbackSeesEveryByteInOrder) {
  ApiSession s;
  struct Seen {
    std::vector<std::uint8_t> to_printer, from_printer;
    // Below any time expected, so that a first byte at time 0 still counts as in order.
    std::int64_t last_at = -1;
    bool in_order = true;
  } seen;
  // Captures nothing, so that it converts to the C function pointer; its state comes in through
  // the context pointer.
  const auto on_byte = [](void* context, int direction, std::uint8_t byte, std::int64_t at) {
    auto& into = *static_cast<Seen*>(context);
    (direction == FPDRV_TO_PRINTER ? into.to_printer : into.from_printer).push_back(byte);
    // Once false it stays false, and equal times are allowed. The comparison has to come before
    // last_at is overwritten.
    into.in_order = into.in_order && at >= into.last_at;
    into.last_at = at;
  };
  // Set before start, so that the very first byte of the session is seen.
  ASSERT_EQ(fpdrv_set_wire_callback(s.handle, on_byte, &seen), FPDRV_OK);
  ASSERT_EQ(s.start(), 0);
  ASSERT_GE(seen.to_printer.size(), 2U);
  // The driver opens with ESC, and the printer's first answer is an ACK.
  EXPECT_EQ(seen.to_printer[0], 0x1B);
  EXPECT_EQ(seen.from_printer[0], 0x06);
  EXPECT_TRUE(seen.in_order);
  // seen is declared after the session and so is destroyed before the session closes; taking the
  // callback off here ends the session's use of it.
  ASSERT_EQ(fpdrv_set_wire_callback(s.handle, nullptr, nullptr), FPDRV_OK);
  const std::size_t sent = seen.to_printer.size();
  EXPECT_EQ(s.call("CFGETTIME", {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))}), 0);
  EXPECT_EQ(seen.to_printer.size(), sent);
}

// Each session has its own machine: threads may each drive one, and a fault in one
// printer is not seen by the others.
TEST(Api, SessionsSideBySideInThreads) {
  constexpr int kSessions = 4;
  // Each thread writes only its own element, so no lock is needed.
  std::array<int, kSessions> results{};
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([i, &results] {
      ApiSession s;
      if (i % 2 == 1) fpdrv_printer_set_paper_out(s.handle, 1);
      results[static_cast<std::size_t>(i)] = s.start();
      // Repeated so that the sessions overlap for a while; the results are not compared, as half
      // of the printers have no paper.
      for (int k = 0; k < 20; ++k) {
        s.call("CFGETTIME", {fpdrv_ref(fpdrv_number(0)), fpdrv_ref(fpdrv_number(0))});
      }
    });
  }
  // results may be read only after every thread has ended.
  for (std::thread& t : threads) t.join();
  // Sessions 1 and 3 have no paper and fail, 0 and 2 start. The extra parentheses keep the macro
  // from splitting its argument at the commas.
  EXPECT_EQ(results, (std::array<int, kSessions>{0, -2, 0, -2}));
}

}  // namespace
}  // namespace fpdrv::testing
