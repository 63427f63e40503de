/*
 * Checks which outcome the profile classifier gives for whole pages built as text, from the length
 * test and the blocking markers down to addresses in the embedded data, loose bio strings, the
 * meta description and the page body. Small builders assemble the HTML, classify() turns it into
 * the text a result row would store, and the tests compare that text or expect an exception. The
 * address in the meta description differs from the one in the bio, so a result shows which source
 * was used. The tests share constants only and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "creator_list/progress.h"
#include "discovery/profile_lookup.h"
#include "platform/errors.h"
#include "profile_pages.h"
#include "runs/stored_result.h"

namespace pellmoor::discovery {
namespace {

using namespace test_pages;

// Held as std::string, the type of PageCase::expected and of classify()'s result. The tables that
// read these are built inside the test bodies, so the constants are initialised by then.
const std::string ERROR(creator_list::ERROR_FETCHING);
const std::string LOG_IN(creator_list::NEED_LOG_IN);
const std::string NONE(creator_list::NO_EMAIL_FOUND);

// A page's outcome as a row stores it, so the tables read as the CSV does.
std::string classify(std::string_view page, std::string_view username) {
  // An exception from the classifier passes straight through, which the EXPECT_THROW checks below
  // rely on.
  return runs::stored_result(detail::classify_profile_page(page, username));
}

const std::string META = R"(<meta name="description" content="Jane on the app. Mail meta@mail.co">)";

// Jane's page with a bio address and `extra` in the body.
std::string page_with_bio_and(std::string_view extra) {
  // The bio address is the result whenever `extra` has no effect, so an ERROR or LOG_IN result
  // proves that the marker outranks an address already on the page. The filler alone has 3,007
  // characters, so the length test never decides these cases.
  return page("", embedded_data(scope(user_detail(user("jane", R"("jane@mail.co")")))) + std::string(extra));
}

// Jane's page whose embedded data is `json`, with an address in the meta description.
std::string data_page(std::string_view json) {
  return page(META, embedded_data(json));
}

std::string repeated(std::string_view unit, std::size_t count) {
  std::string text;
  text.reserve(unit.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text;
}

// One row of the table. `username` comes last and has a default, so a row names it only when the
// handle searched for is not "jane".
struct PageCase {
  const char* name;
  std::string page;
  std::string expected;
  std::string username = "jane";
};

TEST(ProfilePageTest, ClassifiesPages) {
  const std::vector<PageCase> cases = {
      // Length counts code points: 2,499 of them fail even in 4,999 bytes.
      {"2500 code points", "jane@mail.co " + repeated("\u00E9", 2487), "jane@mail.co"},
      {"2499 code points", "jane@mail.co " + repeated("\u00E9", 2486), ERROR},

      {"firewall marker", page_with_bio_and("<script>SlardarWAF()</script>"), ERROR},
      {"challenge marker", page_with_bio_and(R"(<input name="_wafchallengeid">)"), ERROR},
      {"marker in other letter case", page_with_bio_and("slardarwaf"), "jane@mail.co"},

      {"log-in button", page_with_bio_and(R"(<a data-e2e="share-list-blocked-login-button">)"), LOG_IN},
      {"log-in button, single quotes and capitals",
       page_with_bio_and("<a DATA-E2E='Share-List-Blocked-Login-Button'>"), LOG_IN},
      {"log-in button unquoted", page_with_bio_and("<a data-e2e=share-list-blocked-login-button>"), LOG_IN},
      {"log-in button before a hyphen", page_with_bio_and(R"(data-e2e="share-list-blocked-login-button-x")"),
       LOG_IN},
      {"log-in value running on", page_with_bio_and(R"(data-e2e="share-list-blocked-login-button2")"),
       "jane@mail.co"},
      {"log-in value running on with _", page_with_bio_and("data-e2e=share-list-blocked-login-button_x"),
       "jane@mail.co"},
      {"log-in value running on with a Unicode letter",
       page_with_bio_and("data-e2e=share-list-blocked-login-button\u00E9"), "jane@mail.co"},
      {"space before the log-in value", page_with_bio_and(R"(data-e2e= "share-list-blocked-login-button")"),
       "jane@mail.co"},

      {"status code 209002",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")"), R"("statusCode":209002)"))), LOG_IN},
      {"status code 209002.0",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")"), R"("statusCode":209002.0)"))), LOG_IN},
      {"status code as text",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")"), R"("statusCode":"209002")"))),
       "jane@mail.co"},
      {"private",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")", R"("privateAccount":true)")))), LOG_IN},
      {"private as 1",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")", R"("privateAccount":1)")))),
       "jane@mail.co"},
      {"private as text",
       data_page(scope(user_detail(user("jane", R"("jane@mail.co")", R"("privateAccount":"true")")))),
       "jane@mail.co"},

      // The record search: last member and element first, depth first, default scope itself first.
      {"last member first",
       data_page(scope(R"("a":)" + user("JANE", R"("first@mail.co")") + R"(,"b":)" +
                       user("jane", R"("second@mail.co")"))),
       "second@mail.co"},
      {"depth first",
       data_page(scope(R"("a":)" + user("jane", R"("shallow@mail.co")") + R"(,"b":{"inner":)" +
                       user("Jane", R"("deep@mail.co")") + "}")),
       "deep@mail.co"},
      {"last element first",
       data_page(scope(R"("list":[)" + user("jane", R"("first@mail.co")") + "," +
                       user("jAnE", R"("second@mail.co")") + "]")),
       "second@mail.co"},
      {"default scope first",
       data_page(R"({"__DEFAULT_SCOPE__":{"uniqueId":"jane","signature":"scope@mail.co","x":)" +
                 user("jane", R"("inner@mail.co")") + "}}"),
       "scope@mail.co"},
      {"full case folding", data_page(scope(R"("u":)" + user("STRA\u1E9EE", R"("fold@mail.co")"))),
       "fold@mail.co", "strasse"},
      {"number as handle", data_page(scope(R"("u":{"uniqueId":12345,"signature":"number@mail.co"})")),
       "number@mail.co", "12345"},
      // No record: the first bio string of the page is taken instead.
      {"null is no handle",
       data_page(scope(R"("a":)" + user("jane", R"("jane@mail.co")") +
                       R"(,"b":{"uniqueId":null,"signature":"null@mail.co"})")),
       "jane@mail.co", "null"},

      // A bio that holds nothing leads to the fallbacks, here the meta description.
      {"signature null", data_page(scope(user_detail(user("jane", "null")))), "meta@mail.co"},
      {"signature false", data_page(scope(user_detail(user("jane", "false")))), "meta@mail.co"},
      {"signature 0", data_page(scope(user_detail(user("jane", "0")))), "meta@mail.co"},
      {"signature 0.0", data_page(scope(user_detail(user("jane", "0.0")))), "meta@mail.co"},
      {"signature []", data_page(scope(user_detail(user("jane", "[]")))), "meta@mail.co"},
      {"signature {}", data_page(scope(user_detail(user("jane", "{}")))), "meta@mail.co"},
      {"no signature", data_page(scope(user_detail(R"({"uniqueId":"jane"})"))), "meta@mail.co"},
      {"no default scope", data_page(R"({"other":)" + user("jane", R"("jane@mail.co")") + "}"),
       "jane@mail.co"},
      {"not valid JSON", data_page(scope(user_detail(user("jane", R"("jane@mail.co")"))) + ","), ERROR},
      {"lone surrogate in the data", data_page(scope(user_detail(user("jane", R"("\ud83d jane@mail.co")")))),
       "jane@mail.co"},

      // Bio strings anywhere, in page order, decoded as JSON where JSON can.
      {"another account's bio",
       page("", embedded_data(scope(user_detail(user("jane", R"("no address")")))) +
                    R"(<script>{"signature":"other@mail.co"} {"signature" : "later@mail.co"}</script>)"),
       "other@mail.co"},
      {"bio string with escapes", page("", R"({"signature":"jane\u0040mail.co"})"), "jane@mail.co"},
      {"bio string with an undefined escape", page("", R"({"signature":"\x jane\u0040mail.co"})"), NONE},
      {"bio string with a raw tab", page("", "{\"signature\":\"jane\\u0040mail.co\t\"}"), NONE},
      {"undefined escape, raw form cleaned", page("", R"({"signature":"\xmail:\njane@mail.co"})"),
       "jane@mail.co"},
      {"bio string with a lone surrogate", page("", R"({"signature":"\ud83d jane\u0040mail.co"})"),
       "jane@mail.co"},

      {"meta before the whole page", page("", "<p>body@mail.co</p>" + META), "meta@mail.co"},
      {"whole page", page(R"(<meta name="description" content="no address">)", "<p>body@mail.co</p>"),
       "body@mail.co"},
      {"nothing", page(R"(<meta name="description" content="no address">)", "<p>nothing</p>"), NONE},
  };
  for (const PageCase& c : cases) {
    // Catching here confines an unexpected exception to its own row. Left to the framework, it
    // would end the test and leave the remaining rows unchecked.
    try {
      EXPECT_EQ(classify(c.page, c.username), c.expected) << c.name;
    } catch (const std::exception& error) {
      ADD_FAILURE() << c.name << ": " << error.what();
    }
  }
}

// Valid JSON of the wrong shape throws, unlike broken JSON, which is stored as ERROR. Each page
// also carries the meta address, so the exception shows that the fallbacks are not used to cover
// up a changed data format.
TEST(ProfilePageTest, EmbeddedDataOfAnUnexpectedShapeIsAnError) {
  // The bio rows complement the empty values in the table above: null, false, 0, 0.0, [] and {}
  // count as no bio, while 5, -0.5, true and a filled list or object are rejected. Likewise a
  // missing default scope is accepted, but one that is null or a list is not.
  const std::vector<std::string> data = {
      "[1]",
      R"("text")",
      "null",
      R"({"__DEFAULT_SCOPE__":null})",
      R"({"__DEFAULT_SCOPE__":[]})",
      scope(R"("webapp.user-detail":"x")"),
      scope(user_detail(user("jane", "5"))),
      scope(user_detail(user("jane", "-0.5"))),
      scope(user_detail(user("jane", "true"))),
      scope(user_detail(user("jane", R"(["jane@mail.co"])"))),
      scope(user_detail(user("jane", R"({"text":"jane@mail.co"})"))),
  };
  for (const std::string& json : data)
    EXPECT_THROW(classify(data_page(json), "jane"), platform::PageDataError) << json;

  // The byte 0xFF cannot occur in UTF-8, and the rest of the page is valid and long enough, so
  // this byte alone causes the exception.
  EXPECT_THROW(classify(page("", "\xFF"), "jane"), platform::DecodingError);
}

// Pages far larger or deeper than any real one still get their result, not a
// matcher's limit or a stack overflow.
TEST(ProfilePageTest, ReadsLargeAndDeepPagesWhole) {
  // Each unit opens an object and a list, so 50,000 units put the record 100,000 levels down, and
  // the closing text mirrors them. Code that called itself once per level would need as many stack
  // frames.
  const std::string deep_record =
      repeated(R"({"a":[)", 50'000) + user("jane", R"("deep@mail.co")") + repeated("]}", 50'000);
  EXPECT_EQ(classify(data_page(scope(R"("x":)" + deep_record)), "jane"), "deep@mail.co");

  // In a raw string each backslash is a real character, so one unit is 12 characters and the whole
  // is 1.2 million. The escaped quotes must not end the JSON string early, and the final space
  // keeps the address apart from the last escape.
  const std::string escapes = repeated(R"(\\ \" \/ \n )", 100'000);
  EXPECT_EQ(classify(profile_page("\"" + escapes + "jane@mail.co\""), "jane"), "jane@mail.co");
  // Found by the bio strings of the page, as there is no embedded data.
  EXPECT_EQ(classify(page("", R"({"signature":")" + escapes + R"(jane@mail.co"})"), "jane"), "jane@mail.co");

  // The script tag is written out here with its id alone, without the type attribute that
  // embedded_data() adds. The million spaces before the closing tag are legal after a JSON value,
  // so the data still has to parse.
  const std::string spaced = page("", R"(<script id="__UNIVERSAL_DATA_FOR_REHYDRATION__">)" +
                                          scope(user_detail(user("jane", R"("jane@mail.co")"))) +
                                          std::string(1'000'000, ' ') + "</script>");
  EXPECT_EQ(classify(spaced, "jane"), "jane@mail.co");
}

}  // namespace
}  // namespace pellmoor::discovery
