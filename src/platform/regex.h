#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::platform {

// Perl-compatible patterns over UTF-8 text (PCRE2, 8-bit, UTF and UCP, so \s,
// \w and \b are Unicode-aware; JIT-compiled where the platform allows).
// Offsets are byte offsets into the subject. Compile a pattern once and keep
// the Regex (a function-local static is the usual home); a compiled Regex is
// safe to use from several threads at once.

enum class RegexOption : std::uint32_t {
  none = 0,
  caseless = 1U << 0,
  dot_all = 1U << 1,
  multiline = 1U << 2,
};

constexpr RegexOption operator|(RegexOption a, RegexOption b) noexcept {
  return static_cast<RegexOption>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr bool has_option(RegexOption options, RegexOption option) noexcept {
  return (static_cast<std::uint32_t>(options) & static_cast<std::uint32_t>(option)) != 0;
}

// One match: the whole match is group 0, capturing groups follow in pattern
// order. A group that took no part in the match has no offsets. The match
// refers to the subject it was found in, which must outlive it.
class RegexMatch {
 public:
  static constexpr std::size_t npos = std::string_view::npos;

  // Capturing groups of the pattern plus one.
  std::size_t group_count() const noexcept { return offsets_.size() / 2; }
  bool matched(std::size_t group = 0) const noexcept;
  // npos for a group that did not match.
  std::size_t begin(std::size_t group = 0) const noexcept;
  std::size_t end(std::size_t group = 0) const noexcept;
  // Empty for a group that did not match.
  std::string_view str(std::size_t group = 0) const noexcept;
  std::string_view operator[](std::size_t group) const noexcept { return str(group); }

 private:
  friend class Regex;
  std::string_view subject_;
  std::vector<std::size_t> offsets_;  // begin and end of each group
};

class Regex {
 public:
  // Throws PatternError when the pattern does not compile.
  explicit Regex(std::string_view pattern, RegexOption options = RegexOption::none);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  const std::string& pattern() const noexcept { return pattern_; }
  std::size_t capture_count() const noexcept { return capture_count_; }
  // The number of a named group, or no value when the pattern has no such name.
  std::optional<std::size_t> group_number(std::string_view name) const;

  // Every matching call throws PatternError when the engine hits its match,
  // depth, heap or JIT stack limit, and DecodingError for a subject that is
  // not valid UTF-8. Each call checks the whole subject once, so scan a text
  // with find_all or replace_all rather than with repeated finds.

  // The leftmost match that starts at or after `start` (look-behind still sees
  // the text before it). A `start` inside a character is a PatternError.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t start = 0) const;

  // A match of the whole subject, or no value.
  std::optional<RegexMatch> full_match(std::string_view subject) const;

  // Every match, scanning once from left to right without overlap. After an
  // empty match the next one may not be empty at the same place, as in Perl.
  std::vector<RegexMatch> find_all(std::string_view subject) const;

  // The subject with every match (as find_all finds them) replaced by the
  // literal `replacement` or by what `replacement` returns for it; replaced
  // text is not scanned again.
  std::string replace_all(std::string_view subject, std::string_view replacement) const;
  std::string replace_all(std::string_view subject,
                          const std::function<std::string(const RegexMatch&)>& replacement) const;

 private:
  struct Code;

  // One call of the engine with PCRE2 match options.
  std::optional<RegexMatch> match_once(std::string_view subject, std::size_t start,
                                       std::uint32_t engine_options) const;
  // Calls `visit` for each match of find_all, in order.
  void for_each_match(std::string_view subject, const std::function<void(const RegexMatch&)>& visit) const;

  std::string pattern_;
  std::size_t capture_count_ = 0;
  std::unique_ptr<Code> code_;
};

// `literal` with every ASCII character other than letters, digits and "_"
// escaped, so it matches itself inside a pattern.
std::string escape_regex(std::string_view literal);

}  // namespace pellmoor::platform
