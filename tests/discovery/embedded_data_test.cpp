/*
 * Holds two readers of embedded JSON to each other: read_embedded_data, and
 * read_embedded_data_in_memory as the standard. Documents come from a table of grammar corners and
 * from a seeded generator whose output is sometimes damaged on purpose. Both sources pass through
 * one comparison, which turns a reading or a thrown error into text, so a failure on one side must
 * be the same failure on the other. No expected reading is written down: a case shows that the two
 * agree, not what they should say.
 */
#include "discovery/embedded_data.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "profile_pages.h"
#include "runs/stored_result.h"

namespace pellmoor::discovery {
namespace {

using namespace test_pages;

// A reading, or the error that it threw.
std::string outcome(EmbeddedReading (*read)(std::string_view, std::string_view), std::string_view data,
                    std::string_view username) {
  try {
    const EmbeddedReading reading = read(data, username);
    // A reading may come without an outcome; it then counts as an empty result, and the link is
    // still compared.
    const std::string result = reading.outcome ? runs::stored_result(*reading.outcome) : std::string();
    return "result '" + result + "', link '" + reading.bio_link + "'";
  } catch (const std::exception& error) {
    // The message becomes part of the compared text, so both readers must fail with the same
    // words. The exception's type is not compared.
    return std::string("error: ") + error.what();
  }
}

// A failed ASSERT leaves this function but not the test that called it, so the documents after a
// mismatch are still compared.
void expect_same_reading(const std::string& data) {
  // The second name is all digits because some records hold uniqueId as a number, such as 12345,
  // 12345.0 or 1.2345e4. Asking for it shows whether both readers turn those numbers into the same
  // name.
  for (const std::string_view username : {"jane", "12345"}) {
    ASSERT_EQ(outcome(read_embedded_data, data, username),
              outcome(read_embedded_data_in_memory, data, username))
        << "data: " << data << "\nusername: " << username;
  }
}

// The parser's corners, each read once without the document and once with it.
TEST(EmbeddedDataTest, ReadsCornersOfTheGrammarAsTheParserDoes) {
  // The second argument is raw JSON, quotes included, so that a case can also pass a broken or
  // non-string value.
  const std::string record = user("jane", R"("jane@mail.co")");
  const std::string data = scope(user_detail(record));
  // Most cases break or stretch one member, "n", that the reading has no use for: it must still be
  // parsed as strictly as the rest. 1e400 and 320 nines exceed a double's range, 1e-400 falls
  // below it and -1E+308 fits. Further down, substr(21) cuts the 21 characters
  // {"__DEFAULT_SCOPE__": so that the real value follows the second use of that name, and
  // substr(1) cuts the opening brace so that the members join a new object.
  const std::vector<std::string> documents = {
      data,
      "\xEF\xBB\xBF" + data,
      "\xEF\xBB" + data,
      " \t\r\n" + data + " \t\r\n",
      data + std::string(1, '\0') + "not JSON",
      std::string(1, '\0') + data,
      data + " x",
      data + ",",
      "",
      " ",
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":1e400)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":-1E+308)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":1e-400)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":)" + std::string(320, '9')))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":)" + std::string(320, '9') + ".5"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":01)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":-)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":1.)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":.5)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":1e+)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":tru)"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":[1,])"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":{"a":1,})"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", R"("n":{"a" 1})"))),
      scope(user_detail(user("jane", R"("jane@mail.co")", "\"n\":\"tab\there\""))),
      scope(user_detail(user("jane", R"("jane@mail.co")", "\"n\":\"bad \xFF\""))),
      scope(user_detail(user("jane", R"("\ud83d jane@mail.co")"))),
      scope(user_detail(user("j\\u0061ne", R"("jane@mail.co")"))),
      scope(user_detail(
          R"({"uniqueId":"jane","signature":"jane@mail.co","bioLink":{"link":"linktr.ee/jane"}})")),
      scope(user_detail(R"({"uniqueId":12345,"signature":"number@mail.co"})")),
      scope(user_detail(R"({"uniqueId":1.2345e4,"signature":"float@mail.co"})")),
      scope(user_detail(R"({"uniqueId":12345.0,"signature":"float@mail.co"})")),
      scope(user_detail(record, R"("statusCode":2.09002e5)")),
      scope(user_detail(record, R"("statusCode":209002.5)")),
      // Repeated names: the parser keeps the first place and the last value.
      scope(R"("a":)" + user("jane", R"("a@mail.co")") + R"(,"b":)" + user("jane", R"("b@mail.co")") +
            R"(,"a":)" + user("jane", R"("a2@mail.co")")),
      R"({"__DEFAULT_SCOPE__":null,"__DEFAULT_SCOPE__":)" + scope(user_detail(record)).substr(21),
      scope(R"("a":{"uniqueId":"someone","uniqueId":"jane","signature":"late@mail.co"})"),
      scope(R"("a":{"uniqu\u0065Id":"someone","uniqueId":"jane","signature":"escaped@mail.co"})"),
      // Repeated names where they cannot matter still give the same reading.
      R"({"x":{"a":1,"a":2},)" + data.substr(1),
  };
  for (const std::string& document : documents) expect_same_reading(document);
}

// Random documents built from the members that the reading looks at.
class DocumentMaker {
 public:
  // The same seed gives the same documents again within one build. Another compiler or standard
  // library may give others, since the distributions and the order in which operands of + are
  // evaluated are not fixed by the language.
  explicit DocumentMaker(std::uint32_t seed) : random_(seed) {}

  // About one document in twenty is a bare value with no scope around it. In the others the scope
  // is usually well formed, but one time in ten it is a random value, so that readers also meet a
  // scope of the wrong type.
  std::string document() {
    std::string text;
    if (chance(0.05)) {
      text = value(3);
    } else {
      text = "{";
      if (chance(0.3)) text += R"("other":)" + value(2) + ",";
      text += R"("__DEFAULT_SCOPE__":)" + (chance(0.1) ? value(2) : default_scope());
      text += "}";
    }
    // Damage comes last, on the finished text, so it can fall anywhere, including inside a name, a
    // string or an escape.
    return mutated(std::move(text));
  }

 private:
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  // n must be at least 1: for 0, n - 1 wraps round to the largest size. The callers pass fixed
  // counts, non-empty lists or a text already checked for being empty.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    // The reference points into the list passed in, often a temporary one, so callers must copy
    // the item within the same expression.
    return items[below(items.size())];
  }

  std::string space() { return chance(0.1) ? pick<std::string>({" ", "\n", "\t ", "\r\n"}) : ""; }

  std::string default_scope() {
    std::vector<std::string> members;
    if (chance(0.8)) {
      std::vector<std::string> detail;
      if (chance(0.3))
        detail.push_back(R"("statusCode":)" +
                         pick<std::string>({"209002", "209002.0", "2.09002e5", R"("209002")", "0", "null"}));
      // The record is added in every case, after any statusCode, so the code is met before the
      // account.
      detail.push_back(R"("userInfo":{"user":)" + record() + "}");
      members.push_back(R"("webapp.user-detail":)" + (chance(0.05) ? value(1) : object_of(detail)));
    }
    for (const char* name : {"a", "b", "list"}) {
      if (chance(0.5)) members.push_back("\"" + std::string(name) + "\":" + value(3));
    }
    // Shuffled so that records under other names come sometimes before and sometimes after the
    // user detail; a reader that takes members as they come must not depend on their order.
    std::shuffle(members.begin(), members.end(), random_);
    return object_of(members);
  }

  // Either uniqueId or signature may be missing, and the shuffle can put the signature first, when
  // it is not yet known whose it is.
  std::string record() {
    std::vector<std::string> members;
    if (chance(0.9)) members.push_back(R"("uniqueId":)" + unique_id());
    if (chance(0.8)) {
      // Besides texts with and without an address, the signature takes other JSON types, both
      // empty-like (null, false, 0, [], {}) and not (5, true, ["x"]).
      members.push_back(R"("signature":)" +
                        pick<std::string>({R"("jane@mail.co")", R"("write to jane [at] mail [dot] co")",
                                           R"("\ud83d jane\u0040mail.co")", R"("no address here")",
                                           R"("see linktr.ee/jane")", "null", "false", "0", "0.0", "[]", "{}",
                                           "5", "true", R"(["x"])", R"({"a":1})"}));
    }
    if (chance(0.3))
      members.push_back(R"("privateAccount":)" + pick<std::string>({"true", "false", "1", R"("true")"}));
    if (chance(0.3)) {
      members.push_back(R"("bioLink":)" +
                        pick<std::string>({R"({"link":"https://linktr.ee/jane"})", R"({"link":"not a link"})",
                                           R"({"link":5})", R"("https://linktr.ee/jane")", "null"}));
    }
    if (chance(0.3)) members.push_back(R"("nested":)" + value(2));
    std::shuffle(members.begin(), members.end(), random_);
    return object_of(members);
  }

  std::string unique_id() {
    return pick<std::string>({R"("jane")", R"("JANE")", R"("j\u0061ne")", R"("someone")", "12345",
                              R"("12345")", "1.2345e4", "null", "[]", R"("ja\ud83dne")", R"("Jan\u0045")"});
  }

  std::string value(int depth) {
    // At depth 0 only the first five kinds remain, none of which calls value() again, so nested
    // arrays and objects come to an end. A record starts afresh at depth 2, but just three in ten
    // nest anything.
    const std::size_t kinds = depth > 0 ? 8 : 5;
    switch (below(kinds)) {
      case 0:
        return pick<std::string>({"0", "-1", "3.25", "1e3", "-0.0E-2", "123456789012345678901234", "1e400"});
      case 1: return pick<std::string>({R"("text")", R"("\u00e9\n")", R"("\udd25")", R"("")", R"("\"")"});
      case 2: return pick<std::string>({"true", "false", "null"});
      case 3: return "[]";
      case 4: return "{}";
      case 5: return record();
      case 6: {
        std::string array = "[";
        // Counts down from at most 3, and the comma is left out at n == 1, so the array is well
        // formed until mutated() touches it.
        for (std::size_t n = below(4); n > 0; --n)
          array += space() + value(depth - 1) + space() + (n > 1 ? "," : "");
        return array + "]";
      }
      default: {
        std::vector<std::string> members;
        std::vector<std::string> names = {"a", "b", "c", "user", "uniqueId", "u\\u006eiqueId", "signature"};
        for (std::size_t n = below(4); n > 0; --n) {
          // Now and then a name comes twice.
          const std::size_t at = below(names.size());
          members.push_back("\"" + names[at] + "\":" + value(depth - 1));
          // Runs after the name has been used, since erasing shifts the later ones. At most 3 of
          // the 7 names are drawn, so the list cannot run empty.
          if (!chance(0.05)) names.erase(names.begin() + static_cast<std::ptrdiff_t>(at));
        }
        return object_of(members);
      }
    }
  }

  std::string object_of(const std::vector<std::string>& members) {
    std::string object = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
      object += (i > 0 ? "," : "") + space() + members[i] + space();
    return object + "}";
  }

  std::string mutated(std::string text) {
    // One document in five is changed, at a single place. The check for an empty text also guards
    // below(), which needs a size of at least 1.
    if (chance(0.8) || text.empty()) return text;
    const std::size_t at = below(text.size());
    switch (below(5)) {
      // The cut keeps at most size - 1 characters, so something is always lost, and at 0 the
      // document becomes empty.
      case 0: return text.substr(0, at);
      case 1: return text.insert(at, 1, pick<std::string>({",", "}", "\"", "x", "\\"}).front());
      case 2: return text.erase(at, 1);
      case 3: return "\xEF\xBB\xBF" + text;
      default: return text + std::string(1, '\0') + "}";
    }
  }

  // One generator serves all choices, so adding or removing a draw anywhere changes every document
  // after it.
  std::mt19937 random_;
};

TEST(EmbeddedDataTest, ReadsRandomDocumentsAsTheWholeDocumentDoes) {
  DocumentMaker maker(20240611);
  // Each document is read for both usernames, which makes 8000 comparisons.
  for (int i = 0; i < 4000; ++i) expect_same_reading(maker.document());
}

}  // namespace
}  // namespace pellmoor::discovery
