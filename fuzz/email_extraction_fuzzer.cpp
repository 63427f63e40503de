// Any bytes as a bio or a page: extraction never throws, and what it returns
// is an address that the cleaned text holds. The hand-written matchers it is
// built on give what their patterns give under PCRE2.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "fuzz_check.h"
#include "platform/regex.h"
#include "platform/unicode.h"
#include "support/cleaning_steps.h"

namespace {

using namespace pellmoor;
using discovery::TextSpan;
using fuzz::check;
using platform::Regex;
using platform::RegexOption;

// Compiled on first use and kept, since the fuzzer calls in here for every input. Unlike the
// provider pattern, it is compiled without the caseless option.
const Regex& email_pattern() {
  static const Regex pattern(discovery::EMAIL_PATTERN);
  return pattern;
}

const Regex& provider_pattern() {
  static const Regex pattern(discovery::INCOMPLETE_PROVIDER_PATTERN, RegexOption::caseless);
  return pattern;
}

// Finding no address is a valid result for any input, so only a returned one is tested.
void check_extraction(std::string_view text) {
  const std::optional<std::string> email = discovery::clean_and_extract_email(text);
  if (!email) return;
  check(discovery::detail::clean_email_text(text).find(*email) != std::string::npos,
        "the address stands in the cleaned text");
  check(email_pattern().full_match(*email) || provider_pattern().full_match(*email),
        "the address matches the address or the provider pattern");
}

// Each search resumes where the last span ended, so spans come out left to right without overlap,
// as find_all gives them: after a span from 0 to 9 the next search starts at 9. The finder must
// return offsets into the whole text and never an empty span, or the loop would not end.
template <typename Finder>
std::vector<TextSpan> linear_spans(Finder find, std::string_view text) {
  std::vector<TextSpan> spans;
  for (auto span = find(text, 0); span; span = find(text, span->end)) spans.push_back(*span);
  return spans;
}

// Turns the matches into the type the linear finders return, so that both lists compare directly,
// in number, order and position.
std::vector<TextSpan> pattern_spans(const Regex& pattern, std::string_view text) {
  std::vector<TextSpan> spans;
  for (const auto& match : pattern.find_all(text)) spans.push_back({match.begin(), match.end()});
  return spans;
}

// A pattern with its replacement text, and the hand-written function that must have the same
// effect by editing the string in place.
struct Replacement {
  std::string_view pattern;
  std::string_view replacement;
  void (*linear)(std::string&);
};

constexpr Replacement REPLACEMENTS[] = {
    {test_support::AT_WORD_PATTERN, "@", test_support::replace_at_words},
    {test_support::DOT_WORD_PATTERN, ".", test_support::replace_dot_words},
    {test_support::SPACED_AT_SIGN_PATTERN, "@", test_support::tighten_at_signs},
    {test_support::SPACED_FULL_STOP_PATTERN, ".", test_support::tighten_full_stops},
};

// The compiled patterns of REPLACEMENTS, in the same order.
const std::vector<Regex>& replacement_patterns() {
  // Built once and indexed like REPLACEMENTS, so a new entry there gets its pattern here without
  // further change.
  static const std::vector<Regex> patterns = [] {
    std::vector<Regex> compiled;
    for (const Replacement& replacement : REPLACEMENTS)
      compiled.emplace_back(replacement.pattern, RegexOption::caseless);
    return compiled;
  }();
  return patterns;
}

// On text as extraction scans it, after NFKC. U+180E is left out: PCRE2's \s
// matches it and White_Space does not.
void check_matchers(std::string_view input) {
  const std::string text = platform::nfkc(input);
  if (text.find("\u180E") != std::string::npos) return;

  for (std::size_t i = 0; i < std::size(REPLACEMENTS); ++i) {
    // Every entry starts from a fresh copy of the same text, because the linear function
    // overwrites its argument and the pattern still needs the original.
    std::string rewritten = text;
    REPLACEMENTS[i].linear(rewritten);
    check(rewritten == replacement_patterns()[i].replace_all(text, REPLACEMENTS[i].replacement),
          "a linear replacement equals its pattern");
  }
  check(linear_spans(discovery::find_email, text) == pattern_spans(email_pattern(), text),
        "the linear address finder equals its pattern");
  check(linear_spans(discovery::find_incomplete_provider_email, text) ==
            pattern_spans(provider_pattern(), text),
        "the linear provider finder equals its pattern");
}

}  // namespace

// Both checks take the raw bytes, valid UTF-8 or not, and an empty input is an empty view. A
// broken property aborts inside check, so reaching the return means that all of them held.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_extraction(text);
  check_matchers(text);
  return 0;
}
