#include "discovery/email_patterns.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/regex.h"
#include "random_texts.h"
#include "support/cleaning_steps.h"

namespace pellmoor::discovery {
namespace {

using test_support::AT_WORD_PATTERN;
using test_support::DOT_WORD_PATTERN;
using test_support::replace_at_words;
using test_support::replace_dot_words;
using test_support::SPACED_AT_SIGN_PATTERN;
using test_support::SPACED_FULL_STOP_PATTERN;
using test_support::tighten_at_signs;
using test_support::tighten_full_stops;

using platform::Regex;
using platform::RegexOption;

// Texts as they stand after NFKC, built from the pieces the patterns care
// about: white space of several kinds, "@", ".", bracket words in mixed case
// and near misses, local-part symbols, provider names, non-ASCII letters
// (including the dotted and dotless i, which must not pass for "i"). U+180E is
// left out: PCRE2's \s matches it, White_Space does not.
const std::vector<std::string> PIECES = {
    "a",      "Z",      "x",      "0",          "9",      " ",     " ",      "  ",     "\t",    "\n",
    "\u00A0", "\u0085", "\u1680", "\u2028",     "\u3000", "@",     "@",      ".",      ".",     "..",
    "[at]",   "(AT)",   "[At]",   "(at",        "at]",    "[ at]", "[dot]",  "(DOT)",  "(dOt)", "[d0t]",
    "-",      "_",      "%",      "+",          "/",      "é",     "\u0131", "\u0130", "gmail", "GMail",
    "yahoo",  "live",   "msn",    "ProtonMail", "co",     "com",   "c0m",    "mail",   "i",     "\\"};

std::vector<std::string> random_texts(std::uint32_t seed, std::size_t count) {
  return discovery::random_texts(PIECES, seed, count, 30);
}

// Texts dense in addresses and near misses: runs of local-part pieces, "@",
// then labels and dots, among random pieces.
std::vector<std::string> random_address_texts(std::uint32_t seed, std::size_t count) {
  static const std::vector<std::string> local = {"a", "B", "7", ".", "-", "_", "%", "+", "x1", "\u0131"};
  static const std::vector<std::string> domain = {"co",    "COM",  "b",      "9",      "-",
                                                  "x1",    "mail", "msn",    "Gmail",  "hotmail",
                                                  "ymail", "aol",  "\u00E9", "\u0131", "_"};
  std::mt19937 random(seed);
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto up_to = [&random](std::size_t most) {
    return std::uniform_int_distribution<std::size_t>(0, most)(random);
  };
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    for (std::size_t segments = 1 + up_to(3); segments > 0; --segments) {
      for (std::size_t n = up_to(2); n > 0; --n) text += pick(PIECES);
      for (std::size_t n = up_to(3); n > 0; --n) text += pick(local);
      text += "@";
      for (std::size_t n = up_to(4); n > 0; --n) text += pick(domain) + (up_to(2) == 0 ? "" : ".");
      for (std::size_t n = up_to(1); n > 0; --n) text += pick(domain);
    }
    texts.push_back(std::move(text));
  }
  return texts;
}

struct ReplacementCase {
  const char* name;
  std::string_view pattern;
  const char* replacement;
  void (*linear)(std::string&);
};

TEST(EmailPatternsTest, LinearReplacementsEqualThePatterns) {
  const ReplacementCase cases[] = {
      {"at words", AT_WORD_PATTERN, "@", replace_at_words},
      {"dot words", DOT_WORD_PATTERN, ".", replace_dot_words},
      {"at signs", SPACED_AT_SIGN_PATTERN, "@", tighten_at_signs},
      {"full stops", SPACED_FULL_STOP_PATTERN, ".", tighten_full_stops},
  };
  for (const ReplacementCase& c : cases) {
    const Regex pattern(c.pattern, RegexOption::caseless);
    for (const std::string& text : random_texts(7, 20000)) {
      std::string rewritten = text;
      c.linear(rewritten);
      ASSERT_EQ(rewritten, pattern.replace_all(text, c.replacement)) << c.name << " on \"" << text << '"';
    }
  }
}

// Domains that start like a scheme, like a host and with a digit (one ends in
// letters with other cases outside ASCII), and texts with the characters that
// match ASCII letters caselessly (the Kelvin sign, the long s) or look as if
// they might (the dotted and dotless i) near the links.
TEST(EmailPatternsTest, SiteLinksEqualThePattern) {
  for (const std::string domain : {"tiktok.com", "hulu.com", "wx.io", "1a.sk"}) {
    const SiteLinks links(domain);
    const Regex pattern(links.pattern(), RegexOption::caseless);
    std::string upper_case = domain;
    for (char& c : upper_case) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string kelvin = domain;
    if (const std::size_t k = kelvin.find('k'); k != std::string::npos) kelvin.replace(k, 1, "\u212A");
    const std::vector<std::string> pieces = {
        domain,     domain,    upper_case, kelvin,      domain.substr(0, 3),
        "https://", "http://", "HTTPS://", "httpſ://",  "www.",
        "WwW.",     "/",       "@",        " ",         "h",
        "w",        "t",       ".",        "x",         "\u017F",
        "\u0130",   "\u0131",  "日本",     "\U0001F525"};
    for (const std::string& text : discovery::random_texts(pieces, 17, 20000, 30)) {
      const std::string expected = pattern.replace_all(text, " ");
      std::string in_place = text;
      const bool changed = links.blank_in_place(in_place);
      ASSERT_EQ(in_place, expected) << domain << " in \"" << text << '"';
      ASSERT_EQ(changed, expected != text) << domain << " in \"" << text << '"';
      ASSERT_EQ(links.blanked(text), changed ? std::optional(expected) : std::nullopt);
    }
  }
}

std::optional<TextSpan> span_of(const std::optional<platform::RegexMatch>& match) {
  if (!match) return std::nullopt;
  return TextSpan{match->begin(), match->end()};
}

std::vector<TextSpan> all_spans(const Regex& pattern, std::string_view text) {
  std::vector<TextSpan> spans;
  for (const auto& match : pattern.find_all(text)) spans.push_back(*span_of(match));
  return spans;
}

template <typename Finder>
std::vector<TextSpan> all_spans(Finder find, std::string_view text) {
  std::vector<TextSpan> spans;
  for (auto span = find(text, 0); span; span = find(text, span->end)) spans.push_back(*span);
  return spans;
}

// Every character boundary of the text, where a search may start.
std::vector<std::size_t> boundaries(std::string_view text) {
  std::vector<std::size_t> offsets;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0U) != 0x80U) offsets.push_back(at);
  }
  return offsets;
}

TEST(EmailPatternsTest, LinearFindersEqualThePatterns) {
  const Regex email(EMAIL_PATTERN);
  const Regex provider(INCOMPLETE_PROVIDER_PATTERN, RegexOption::caseless);
  for (const std::string& text : random_texts(11, 20000)) {
    ASSERT_EQ(all_spans(find_email, text), all_spans(email, text)) << '"' << text << '"';
    ASSERT_EQ(all_spans(find_incomplete_provider_email, text), all_spans(provider, text))
        << '"' << text << '"';
  }
}

TEST(EmailPatternsTest, LinearFindersEqualThePatternsOnAddressLikeTexts) {
  const Regex email(EMAIL_PATTERN);
  const Regex provider(INCOMPLETE_PROVIDER_PATTERN, RegexOption::caseless);
  std::size_t addresses = 0;
  std::size_t provider_addresses = 0;
  for (const std::string& text : random_address_texts(13, 20000)) {
    const auto email_spans = all_spans(email, text);
    const auto provider_spans = all_spans(provider, text);
    addresses += email_spans.size();
    provider_addresses += provider_spans.size();
    ASSERT_EQ(all_spans(find_email, text), email_spans) << '"' << text << '"';
    ASSERT_EQ(all_spans(find_incomplete_provider_email, text), provider_spans) << '"' << text << '"';
    // A search from inside a run of local-part characters must not start a match there.
    for (const std::size_t from : boundaries(text)) {
      ASSERT_EQ(find_email(text, from), span_of(email.find(text, from))) << from << " in \"" << text << '"';
    }
  }
  // The generator does reach the cases that matter.
  EXPECT_GT(addresses, 5000U);
  EXPECT_GT(provider_addresses, 1000U);
}

}  // namespace
}  // namespace pellmoor::discovery
