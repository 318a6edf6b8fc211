/*
 * Drives the page's request reader, address checks, pictures and exchange by calling them
 * directly, with no server running and no browser. The request and endpoint tests walk tables of
 * inputs, each row naming either the expected result or a part of the expected error. The roll
 * tests fill a PaperRoll, take its RollPicture and look at where the cuts fall, then at the SVG
 * drawn from such a picture. The exchange tests play both the printer's loop and the reader in one
 * thread, so each value must be set before it is waited for.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "printer/controls.h"
#include "printer/paper_roll.h"
#include "printer/pictures.h"
#include "web/control_json.h"
#include "web/endpoint.h"
#include "web/exchange.h"

namespace fpdrv::web {
namespace {

using nlohmann::json;
using printer::ControlId;

// Counts overlapping matches too, since each search restarts one character after the last hit:
// "aa" is found twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// ---- Requests for controls: their form is read against the controls table.

struct RequestCase {
  // Must be well-formed JSON even in the error rows: json::parse throws on a syntax error before
  // the reader gets to see the request.
  const char* body;
  // Compared only when a request is expected; in an error row it is just a filler.
  ControlId id;
  const char* text;   // as the console writes it; empty for an error
  const char* error;  // part of the error
};

// The good rows also fix the defaults and the byte notation. A plan without an occurrence reads
// back as #1, and a burst given only its count of 4 gets the byte 0x55. In a send, the number 21
// and the character "*" both end up as hex bytes, 0x15 and 0x2A.
TEST(ControlRequest, ReadsEachKindOfParameterAndRefusesBadForms) {
  const RequestCase cases[] = {
      {R"({"control": "paper", "values": ["out"]})", ControlId::paper, "paper out", ""},
      {R"({"control": "drawer", "values": [2, "open"]})", ControlId::drawer, "drawer 2 open", ""},
      {R"({"control": "status", "values": [1, "auto"]})", ControlId::status, "status 1 auto", ""},
      {R"({"control": "nak", "values": ["!"]})", ControlId::nak, "nak !", ""},
      {R"({"control": "nak", "values": [33, "off"]})", ControlId::nak, "nak 33 off", ""},
      {R"({"control": "refuse-item", "values": [null]})", ControlId::refuse_item, "refuse-item",
       ""},
      {R"({"control": "clock", "values": ["2025-03-01 09:30"]})", ControlId::clock,
       "clock 2025-03-01 09:30", ""},
      {R"({"control": "clear"})", ControlId::clear, "clear", ""},
      {R"({"control": "at", "plan": {"target": "command", "command": "$", "point":
           "before-ack", "action": "drop"}})",
       ControlId::at, "at '$'#1 before-ack drop", ""},
      {R"({"control": "at", "plan": {"target": "any", "occurrence": 3, "point": "after-byte",
           "reply_byte": 2, "action": "send", "values": [21, "*"]}})",
       ControlId::at, "at any#3 after-byte 2 send 0x15 0x2A", ""},
      {R"({"control": "at", "plan": {"target": "record", "point": "after-ack",
           "action": "burst", "values": [4]}})",
       ControlId::at, "at record#1 after-ack burst 4 0x55", ""},
      {R"([])", ControlId::paper, "", "JSON object"},
      {R"({"control": 7})", ControlId::paper, "", "names no control"},
      {R"({"control": "PAPER", "values": ["out"]})", ControlId::paper, "", "no control named"},
      {R"({"control": "paper", "values": "out"})", ControlId::paper, "", "must be an array"},
      {R"({"control": "paper", "values": ["OUT"]})", ControlId::paper, "", "not one of out, ok"},
      {R"({"control": "paper", "values": [1]})", ControlId::paper, "", "not one of"},
      {R"({"control": "drawer", "values": [1]})", ControlId::drawer, "", "sensor is missing"},
      {R"({"control": "drawer", "values": [1, "open", 3]})", ControlId::drawer, "", "takes 2"},
      {R"({"control": "lasttx", "values": [1e30]})", ControlId::lasttx, "", "whole number"},
      {R"({"control": "lasttx", "values": [18446744073709551615]})", ControlId::lasttx, "",
       "whole number"},
      {R"({"control": "nak", "values": ["ab"]})", ControlId::nak, "", "not a byte"},
      {R"({"control": "clock", "values": ["2025-03-01"]})", ControlId::clock, "",
       "YYYY-MM-DD HH:MM"},
      {R"({"control": "clock", "values": ["2025-03-01 09:30x"]})", ControlId::clock, "",
       "YYYY-MM-DD HH:MM"},
      {R"({"control": "at"})", ControlId::at, "", "needs a plan"},
      {R"({"control": "at", "plan": {"target": "command", "point": "before-ack",
           "action": "drop"}})",
       ControlId::at, "", "command byte is missing"},
      {R"({"control": "at", "plan": {"target": "any", "occurrence": 0, "point": "before-ack",
           "action": "drop"}})",
       ControlId::at, "", "occurrence 0 is not 1 to"},
      {R"({"control": "at", "plan": {"target": "any", "point": "after-byte",
           "action": "drop"}})",
       ControlId::at, "", "reply byte is missing"},
      {R"({"control": "at", "plan": {"target": "any", "point": "before-ack",
           "action": "delay"}})",
       ControlId::at, "", "delay is missing"},
      {R"({"control": "at", "plan": {"target": "any", "point": "before-ack",
           "action": "replace", "values": [256]}})",
       ControlId::at, "", "byte 256 is not 0 to 255"},
      {R"({"control": "at", "plan": {"target": "any", "point": "before-ack",
           "action": "drop", "values": [1]}})",
       ControlId::at, "", "takes fewer values"},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.body);
    const auto read = read_control_request(json::parse(c.body));
    // An empty text is what marks a row as a refusal, so a good row must have its text filled in.
    if (*c.text != '\0') {
      // The std::get in the message is evaluated only when the assertion fails, when the variant
      // does hold the error. A failed ASSERT leaves the whole test, so the rows after it are not
      // tried.
      ASSERT_TRUE(std::holds_alternative<ControlRequest>(read)) << std::get<std::string>(read);
      EXPECT_EQ(std::get<ControlRequest>(read).id, c.id);
      EXPECT_EQ(std::get<ControlRequest>(read).text, c.text);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(read));
      // Only a part of the message is looked for, so the rest of its wording can change without
      // touching the table.
      EXPECT_NE(std::get<std::string>(read).find(c.error), std::string::npos)
          << std::get<std::string>(read);
    }
  }
}

// Each value has two faces: number for a parameter given as a number, and word for one given as a
// word of the table, with -1 meaning that no word was used.
TEST(ControlRequest, FillsTheValuesAsTheTableNumbersThem) {
  const auto read =
      read_control_request(json::parse(R"({"control": "status", "values": [2, 65]})"));
  // A reference into read, which therefore has to stay alive to the end of the test. Had the
  // request been refused, std::get would throw here and fail the test.
  const auto& call = std::get<ControlRequest>(read).call;
  EXPECT_EQ(call.values[0].number, 2);
  EXPECT_EQ(call.values[0].word, -1);
  EXPECT_EQ(call.values[1].number, 65);
  const auto word = read_control_request(json::parse(R"({"control": "cts", "values": ["high"]})"));
  EXPECT_EQ(std::get<ControlRequest>(word).call.values[0].word, 1);
}

TEST(ControlsJson, ListsEveryControlAndFaultWordOfTheTable) {
  const json table = controls_json();
  // This has to hold before the loop: indexing a const json array past its end is undefined, not
  // an error that could be reported.
  ASSERT_EQ(table["controls"].size(), printer::controls().size());
  for (std::size_t i = 0; i < printer::controls().size(); ++i) {
    const printer::Control& control = printer::controls()[i];
    EXPECT_EQ(table["controls"][i]["name"], control.name);
    ASSERT_EQ(table["controls"][i]["params"].size(), control.params.size());
  }
  EXPECT_EQ(table["fault_actions"].size(), printer::fault_actions().size());
  // Uses the enumerator's value as an index, so the order of ControlId has to match the order of
  // the controls table.
  const json& drawer = table["controls"][static_cast<std::size_t>(ControlId::drawer)];
  EXPECT_EQ(drawer["params"][0]["low"], 1);
  EXPECT_EQ(drawer["params"][0]["high"], 3);
  // JSON arrays compare in order, so swapping the two words in the table would fail here.
  EXPECT_EQ(drawer["params"][1]["words"], json({"open", "closed"}));
}

// ---- Where the page listens, and which requests it takes.

TEST(Endpoint, ParsesHostAndPort) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    int port;
  };
  const Case cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"localhost:80", "localhost", 80},
      {"0.0.0.0:65535", "0.0.0.0", 65535},
      {"[::1]:9000", "::1", 9000},
      {"65536", nullptr, 0},
      {"", nullptr, 0},
      {"host:", nullptr, 0},
      {"::1:80", nullptr, 0},
      {"[::1]", nullptr, 0},
      {"-x:80", nullptr, 0},
      {"a b:80", nullptr, 0},
      {"80x", nullptr, 0},
      {"[not-v6]:80", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Fresh for each row, so a message left by an earlier refusal cannot satisfy the check below.
    std::string error;
    const auto endpoint = parse_endpoint(c.text, error);
    if (c.host == nullptr) {
      EXPECT_FALSE(endpoint);
      // Whatever the reason for the refusal, the message has to show the accepted form.
      EXPECT_NE(error.find("[HOST:]PORT"), std::string::npos);
    } else {
      ASSERT_TRUE(endpoint) << error;
      EXPECT_EQ(endpoint->host, c.host);
      EXPECT_EQ(endpoint->port, c.port);
    }
  }
}

TEST(Endpoint, TakesOnlyHostHeadersThatNameTheServer) {
  const Endpoint bound{"127.0.0.1", 8080};
  for (const char* allowed :
       {"127.0.0.1:8080", "localhost:8080", "LOCALHOST:8080", "[::1]:8080", "192.168.1.5:8080"}) {
    EXPECT_TRUE(host_allowed(allowed, bound)) << allowed;
  }
  // The port has to be present and equal to the bound one, and the name has to match as a whole:
  // "localhost.evil.example" only begins like an allowed one.
  for (const char* refused : {"evil.example:8080", "127.0.0.1:8081", "127.0.0.1", "",
                              "localhost.evil.example:8080", "127.0.0.1:8080:1", "[::1:8080"}) {
    EXPECT_FALSE(host_allowed(refused, bound)) << refused;
  }
  // A name other than localhost is taken when the server was bound under it.
  EXPECT_TRUE(host_allowed("printer.lan:8080", Endpoint{"printer.lan", 8080}));
  // An empty origin passes, because browsers leave the header out of some requests. The text
  // "null", which they send for a page without an origin of its own, does not.
  EXPECT_TRUE(origin_allowed("", "127.0.0.1:8080"));
  EXPECT_TRUE(origin_allowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("http://evil.example", "127.0.0.1:8080"));
  EXPECT_FALSE(origin_allowed("null", "127.0.0.1:8080"));
  // An IPv6 host gets its brackets back, or its colons would run into the port's.
  EXPECT_EQ(page_url({"::1", 80}), "http://[::1]:80/");
}

// ---- The roll's cuts and its picture.

TEST(RollPicture, KeepsTheCutsOfTheKeptLines) {
  printer::PaperRoll roll(100);  // keeps about 100 bytes: older lines go
  // Each document is two lines, so the six of them make the 12 printed lines expected below,
  // forgotten ones included.
  for (int document = 0; document < 6; ++document) {
    roll.line("document " + std::to_string(document));
    roll.rule('=');
    roll.cut();
  }
  roll.cut();  // a second cut at the same place is the same cut
  const printer::RollPicture picture = printer::roll_picture(roll);
  EXPECT_EQ(roll.printed_lines(), 12U);
  EXPECT_EQ(roll.forgotten_lines() + picture.lines.size(), 12U);
  ASSERT_FALSE(picture.cuts.empty());
  // Each kept document ends with a cut after its rule.
  for (std::size_t cut : picture.cuts) {
    ASSERT_LE(cut, picture.lines.size());
    EXPECT_EQ(picture.lines[cut - 1], std::string(printer::PaperRoll::kWidth, '='));
  }
  EXPECT_EQ(picture.cuts.back(), picture.lines.size());
}

// The cut is ordered while the paper is out and "held" is still waiting. It must stay behind that
// line, giving a cut at 1 between "held" and "next".
TEST(RollPicture, LinesHeldWithoutPaperAreCutWhenTheyComeOut) {
  printer::PaperRoll roll;
  roll.set_paper(false);
  roll.line("held");
  roll.cut();
  roll.set_paper(true);
  roll.line("next");
  const printer::RollPicture picture = printer::roll_picture(roll);
  ASSERT_EQ(picture.lines, (std::vector<std::string>{"held", "next"}));
  EXPECT_EQ(picture.cuts, std::vector<std::size_t>{1});
}

TEST(RollPicture, SvgHasAPieceOfPaperForEachDocumentAndEscapesItsText) {
  // The cut after two lines splits the three into two documents, hence the two pieces of paper
  // counted below.
  const printer::RollPicture roll{{"<b>&\"", "SUMA", "next"}, {2}};
  const std::string svg = printer::roll_svg(roll);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // starts-with test.
  EXPECT_EQ(svg.rfind("<svg", 0), 0U);
  EXPECT_NE(svg.find("&lt;b&gt;&amp;&quot;"), std::string::npos);
  EXPECT_EQ(svg.find("<b>"), std::string::npos);
  EXPECT_EQ(count_of(svg, "class=\"paper\""), 2U);
  std::string control;
  // The escape ends at 01 because z is no hex digit; a letter from a to f there would be read as
  // part of it.
  printer::append_xml_escaped(control, std::string("a\x01z", 3));
  EXPECT_EQ(control, "a\xEF\xBF\xBDz");  // XML cannot carry control characters
}

TEST(DisplayPicture, ShowsEachKind) {
  const std::string text =
      printer::display_svg({printer::DisplayKind::two_by_twenty, {"Dzi\xC4\x99kujemy", "12.5"}, 0});
  EXPECT_NE(text.find(">D<"), std::string::npos);
  EXPECT_NE(text.find(">\xC4\x99<"), std::string::npos);  // one cell a character
  EXPECT_NE(text.find("<circle"), std::string::npos);     // the point shares the 2's cell
  const std::string nine =
      printer::display_svg({printer::DisplayKind::nine_plus, {"12.50", ""}, 0b101});
  // All three indicators are drawn, lit or not; 0b101 sets bits 0 and 2.
  EXPECT_EQ(count_of(nine, "class=\"indicator\""), 3U);
  // Counts the indicators that come right after an element with the lit colour. Only the second
  // does: it follows the lit first one, while the third follows a dark one.
  EXPECT_EQ(count_of(nine, "fill=\"#ff4030\"/>\n<rect class=\"indicator\""), 1U);
}

// ---- The exchange between the loop and the server.

TEST(Exchange, HandsControlsOverAndTheirOutcomesBack) {
  Exchange exchange;
  auto outcome = exchange.order(ControlRequest{ControlId::paper, {}, "paper out"});
  // Taking the orders is the loop's side of the exchange; each order carries the promise behind
  // the future that order() returned.
  auto orders = exchange.take_orders();
  ASSERT_EQ(orders.size(), 1U);
  EXPECT_EQ(orders[0]->request.text, "paper out");
  orders[0]->outcome.set_value("refused");
  EXPECT_EQ(outcome.get(), std::optional<std::string>("refused"));
  // Closing answers what is still queued, and refuses what comes after.
  auto queued = exchange.order(ControlRequest{ControlId::clear, {}, "clear"});
  exchange.close();
  // close() has to set a value itself: get() would throw if the promise were dropped and wait
  // forever if it were just kept.
  EXPECT_TRUE(queued.get().has_value());
  EXPECT_TRUE(exchange.order(ControlRequest{ControlId::clear, {}, "clear"}).get().has_value());
}

TEST(Exchange, AReaderThatFellBehindStartsAgainFromAHello) {
  Exchange exchange;
  std::uint64_t last = 0;
  // Moves last to the present position, from which events_after goes on.
  exchange.hello(last);
  // One publication more than the exchange keeps events, so the first event after last has been
  // dropped.
  for (std::size_t i = 0; i < Exchange::kKeptEvents + 1; ++i) {
    exchange.publish_roll(i, {"line " + std::to_string(i)}, {});
  }
  std::vector<PageEvent> events;
  // False tells the reader that events are missing and a new hello is needed; the wait of 0 ms
  // keeps the test from blocking.
  EXPECT_FALSE(exchange.events_after(last, std::chrono::milliseconds(0), events));
  const json model = json::parse(exchange.hello(last));
  // The model still has every line, though the events that brought them were limited: a hello
  // restores what the lost events held.
  EXPECT_EQ(model["roll"]["lines"].size(), Exchange::kKeptEvents + 1);
  EXPECT_EQ(model["roll"]["lines"].back(), "line " + std::to_string(Exchange::kKeptEvents));
  EXPECT_TRUE(exchange.events_after(last, std::chrono::milliseconds(0), events));
  EXPECT_TRUE(events.empty());
}

TEST(Exchange, RollLinesLostBetweenTwoLooksStartTheRollAgain) {
  Exchange exchange;
  exchange.publish_roll(0, {"a", "b"}, {2});
  exchange.publish_roll(10, {"k"}, {11});  // lines 2 to 9 never seen
  const printer::RollPicture roll = exchange.roll();
  EXPECT_EQ(roll.lines, std::vector<std::string>{"k"});
  EXPECT_EQ(roll.cuts, std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace fpdrv::web
