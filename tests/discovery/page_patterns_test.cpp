/*
 * Holds two hand-written scanners, find_embedded_data and find_signature, to the regular
 * expressions they stand for. Random texts are glued from fragments of each pattern and near
 * misses, then searched both ways, and the offsets of the whole match and of its capture must
 * agree. A count of matches at the end of each test makes sure that the texts did not merely agree
 * on finding nothing.
 */
#include "discovery/page_patterns.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/regex.h"
#include "random_texts.h"

namespace pellmoor::discovery {
namespace {

using platform::Regex;
using platform::RegexOption;

// Texts glued from the pieces a pattern cares about and its near misses.
std::vector<std::string> random_texts(const std::vector<std::string>& pieces, std::uint32_t seed,
                                      std::size_t count) {
  // The namespace is spelled out because this overload hides the one in discovery from a plain
  // call.
  return discovery::random_texts(pieces, seed, count, 24);
}

// Brings the regex result into the scanners' own type: group 0 is the whole match, group 1 the
// capture.
std::optional<CaptureMatch> capture_match(const std::optional<platform::RegexMatch>& match) {
  if (!match) return std::nullopt;
  return CaptureMatch{{match->begin(0), match->end(0)}, {match->begin(1), match->end(1)}};
}

std::string describe(const std::optional<CaptureMatch>& match) {
  if (!match) return "no match";
  return "[" + std::to_string(match->whole.begin) + ", " + std::to_string(match->whole.end) + ") capture [" +
         std::to_string(match->capture.begin) + ", " + std::to_string(match->capture.end) + ")";
}

TEST(PagePatternsTest, EmbeddedDataScanEqualsThePattern) {
  const std::vector<std::string> pieces = {
      "<script",   "<script ", "<scrip",   " ",         "\n",
      "id=",       "ID=",      "\"",       "'",         "__UNIVERSAL_DATA_FOR_REHYDRATION__",
      ">",         "<",        "x",        "\u00E9",    "id=\"__UNIVERSAL_DATA_FOR_REHYDRATION__\"",
      "</script>", "</script", "/script>", "{\"a\":1}", "id='__UNIVERSAL_DATA_FOR_REHYDRATION__\"",
  };
  // With dot_all "." also takes line breaks, which embedded data may contain.
  const Regex pattern(EMBEDDED_DATA_PATTERN, RegexOption::dot_all);
  std::size_t matches = 0;
  for (const std::string& text : random_texts(pieces, 3, 40000)) {
    const std::optional<CaptureMatch> expected = capture_match(pattern.find(text));
    matches += expected ? 1U : 0U;
    ASSERT_EQ(find_embedded_data(text), expected) << describe(find_embedded_data(text)) << " instead of "
                                                  << describe(expected) << " in \"" << text << '"';
  }
  EXPECT_GT(matches, 1000U) << "the generator reaches the matches";
}

std::vector<CaptureMatch> all_signatures(std::string_view text) {
  std::vector<CaptureMatch> matches;
  // Goes on from the end of the whole match, not of the capture, so that matches do not overlap,
  // as with find_all.
  for (auto match = find_signature(text); match; match = find_signature(text, match->whole.end))
    matches.push_back(*match);
  return matches;
}

// Every character boundary of the text, where a search may start.
std::vector<std::size_t> boundaries(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are skipped: "é", two bytes long,
    // gives offsets 0 and 2. The end of the text counts too, since a search may start there and
    // find nothing.
    if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) offsets.push_back(at);
  }
  return offsets;
}

TEST(PagePatternsTest, SignatureScanEqualsThePattern) {
  // Line breaks of every kind, since "." refuses only some; U+180E is left
  // out: PCRE2's \s matches it, White_Space does not.
  const std::vector<std::string> pieces = {
      "\"signature\"", "\"signature\":\"", "signature", "\"",     ":",    " ",    "\t",  "\n",   "\r",
      "\u0085",        "\u00A0",           "\u2028",    "\\",     "\\\\", "\\\"", "\\n", "\\\n", "a",
      "\u00E9",        "\U0001F525",       "\\\u00E9",  "x@y.co",
  };
  // No dot_all here, unlike for the embedded data, so the line breaks among the pieces matter.
  const Regex pattern(SIGNATURE_PATTERN);
  std::size_t matches = 0;
  for (const std::string& text : random_texts(pieces, 5, 20000)) {
    std::vector<CaptureMatch> expected;
    for (const auto& match : pattern.find_all(text)) expected.push_back(*capture_match(match));
    matches += expected.size();
    ASSERT_EQ(all_signatures(text), expected) << '"' << text << '"';
    // Starting at every boundary also covers searches that begin inside what would have been a
    // match, where the scanner must not look back.
    for (const std::size_t from : boundaries(text)) {
      ASSERT_EQ(find_signature(text, from), capture_match(pattern.find(text, from)))
          << from << " in \"" << text << '"';
    }
  }
  EXPECT_GT(matches, 3000U) << "the generator reaches the matches";
}

}  // namespace
}  // namespace pellmoor::discovery
