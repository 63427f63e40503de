// The extraction cleans a text in as few passes as its steps allow. These
// tests keep the step-by-step form, each step a replace-all of its literal
// pattern over a fresh copy, and hold the fused form to it on generated
// bios and pages.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "discovery/discovery_settings.h"
#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "platform/html_references.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "random_texts.h"
#include "support/cleaning_steps.h"

namespace pellmoor::discovery {
namespace {

using detail::clean_email_text;
using detail::is_acceptable_address;
using test_support::replace_at_words;
using test_support::replace_dot_words;
using test_support::tighten_at_signs;
using test_support::tighten_full_stops;

using platform::Regex;
using platform::RegexOption;

// The escapes, then the disguise words and signs, one replace-all after another.
std::string reference_escapes_and_disguises(std::string text) {
  static const Regex control_escape(R"(\\[nrtfvb])");
  static const Regex unicode_escape(R"(\\u[0-9a-fA-F]{4})");
  static const Regex escaped_slash(R"(\\/)");
  static const Regex escaped_quote(R"(\\")");
  text = control_escape.replace_all(text, " ");
  text = unicode_escape.replace_all(text, " ");
  text = escaped_slash.replace_all(text, "/");
  text = escaped_quote.replace_all(text, "\"");
  // Each equal to its pattern's replace-all, which email_patterns_test holds them to.
  replace_at_words(text);
  replace_dot_words(text);
  tighten_at_signs(text);
  tighten_full_stops(text);
  return text;
}

// The whole cleaning, one step after another.
std::string reference_clean(std::string_view text) {
  static const Regex service_link(
      "(https?://)?(www\\.)?" + platform::escape_regex(SERVICE_DOMAIN) + "(?=[/@])", RegexOption::caseless);
  const std::string cleaned =
      reference_escapes_and_disguises(platform::nfkc(platform::decode_html_references(text)));
  return service_link.replace_all(cleaned, " ");
}

std::optional<std::string> reference_extract(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::string cleaned = reference_clean(text);
  bool found_any = false;
  for (auto span = find_email(cleaned); span; span = find_email(cleaned, span->end)) {
    found_any = true;
    const std::string_view candidate = std::string_view(cleaned).substr(span->begin, span->end - span->begin);
    if (is_acceptable_address(candidate)) return std::string(candidate);
  }
  if (found_any) return std::nullopt;
  for (auto span = find_incomplete_provider_email(cleaned); span;
       span = find_incomplete_provider_email(cleaned, span->end)) {
    const std::string_view candidate = std::string_view(cleaned).substr(span->begin, span->end - span->begin);
    if (is_acceptable_address(candidate)) return std::string(candidate);
  }
  return std::nullopt;
}

// What the steps act on, and what they should leave alone: escapes whole and
// cut short, references, styled and full-width letters, combining marks
// after ASCII and after other letters, white space of every kind, disguise
// words, the service's links, ignored and provider addresses, ill-formed bytes.
const std::vector<std::string> PIECES = {"a",
                                         "Z",
                                         "x1",
                                         "mail",
                                         "co",
                                         " ",
                                         "  ",
                                         "\t",
                                         "\n",
                                         "\u00A0",
                                         "\u0085",
                                         "\u2028",
                                         "\u3000",
                                         "@",
                                         ".",
                                         "..",
                                         "[at]",
                                         "(AT)",
                                         "[ dot ]",
                                         "(dot)",
                                         "[d0t]",
                                         "\\",
                                         "\\n",
                                         "\\t",
                                         "\\b",
                                         "\\u0040",
                                         "\\u00e9",
                                         "\\u12",
                                         "\\/",
                                         "\\\"",
                                         "\\\\",
                                         "\\x",
                                         "&amp;",
                                         "&#64;",
                                         "&#x40;",
                                         "&commat;",
                                         "&period",
                                         "&",
                                         "&#",
                                         "\"",
                                         "\uFF20",
                                         "\uFF0E",
                                         "\uFF41",
                                         "𝐚",
                                         "𝐛",
                                         "ⓜ",
                                         "ﬁ",
                                         "e\u0301",
                                         "\u0301",
                                         "\u0338",
                                         "<",
                                         "é",
                                         "\u0131",
                                         "日本",
                                         "\xFF",
                                         "\xC3",
                                         "gmail",
                                         "GMail",
                                         "live",
                                         "tiktok.com",
                                         "www.tiktok.com/@",
                                         "https://TikTok.com@",
                                         "/@",
                                         "bytedance.com",
                                         "-",
                                         "_",
                                         "+",
                                         "%"};

std::vector<std::string> random_texts(std::uint32_t seed, std::size_t count, std::size_t most_pieces) {
  return discovery::random_texts(PIECES, seed, count, most_pieces);
}

// Pages: long stretches of plain markup and script with the pieces strewn in,
// so most of the text is left as it is and the fused form copies only what
// it must.
std::vector<std::string> random_pages(std::uint32_t seed, std::size_t count) {
  static const std::vector<std::string> filler = {
      "<div class=\"bio\">", "</div>",        "<script>var x = {\"desc\":\"",
      "\"};</script>",       " lorem ipsum ", "https://example.com/p?q=1&amp;r=2",
      "contact.me"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> pick(0, 99);
  std::vector<std::string> pages;
  for (const std::string& bits : random_texts(seed, count, 60)) {
    std::string page;
    for (std::size_t i = 0; i < 200; ++i) page += filler[pick(random) % filler.size()];
    page.insert(pick(random) * page.size() / 100, bits);
    page.insert(pick(random) * page.size() / 100, bits);
    pages.push_back(std::move(page));
  }
  return pages;
}

TEST(FusedCleaningTest, EscapesAndDisguisesInOnePassEqualTheStepsInTurn) {
  for (const std::string& raw : random_texts(3, 30000, 24)) {
    // These steps see the text after NFKC, which is well-formed.
    const std::string text = platform::nfkc(raw);
    const std::string stepwise = reference_escapes_and_disguises(text);
    const std::optional<std::string> fused = undo_escapes_and_disguises(text);
    ASSERT_EQ(fused.value_or(text), stepwise) << '"' << text << '"';
    // No value means nothing changed, and a value that something did.
    ASSERT_EQ(fused.has_value(), stepwise != text) << '"' << text << '"';
  }
}

TEST(FusedCleaningTest, CleaningAndExtractionEqualTheStepByStepFormOnBios) {
  for (const std::string& text : random_texts(5, 20000, 30)) {
    ASSERT_EQ(clean_email_text(text), reference_clean(text)) << '"' << text << '"';
    ASSERT_EQ(clean_and_extract_email(text), reference_extract(text)) << '"' << text << '"';
  }
}

TEST(FusedCleaningTest, CleaningAndExtractionEqualTheStepByStepFormOnPages) {
  std::size_t found = 0;
  for (const std::string& page : random_pages(9, 400)) {
    ASSERT_EQ(clean_email_text(page), reference_clean(page));
    const std::optional<std::string> email = clean_and_extract_email(page);
    ASSERT_EQ(email, reference_extract(page));
    found += email ? 1U : 0U;
  }
  // The pages exercise both outcomes.
  EXPECT_GT(found, 0U);
  EXPECT_LT(found, 400U);
}

}  // namespace
}  // namespace pellmoor::discovery
