#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/regex.h"

namespace pellmoor::discovery {

// Hand-written forms of the patterns that clean and find an address. Each
// gives exactly what a leftmost, non-overlapping PCRE2 replace-all or find-all
// of the pattern beside it gives, in time linear in the text. The patterns
// themselves are not safe on a hostile page: without JIT, PCRE2 retries a run
// of white space from each of its characters (quadratic), and the address
// pattern keeps a backtracking frame per domain label, which a megabyte of
// labels pushes past the engine's stack limit. The replacements rewrite the
// text in place, as their results are never longer.
//
// White space is Unicode's White_Space property. (PCRE2's \s also matches
// U+180E, which stopped being white space in Unicode 6.3.)

namespace detail {

// The length of "[word]" or "(word)", `word` in any letter case, at `at`; 0
// when neither stands there.
std::size_t bracketed_word_length(std::string_view text, std::size_t at, std::string_view word) noexcept;

}  // namespace detail

// One pass that undoes the backslash escapes of JSON and JavaScript strings
// ("\\n", "\\r", "\\t", "\\f", "\\v", "\\b" and "\\uXXXX" become a space, the
// escaped character dropped, not decoded; "\\/" and "\\"" lose their
// backslash), then replaces, one after another, each "[at]" or "(at)" with
// the white space around it by "@", each "[dot]" or "(dot)" likewise by ".",
// and the white space around each "@" and "." (the bracketed words in any
// letter case). The result is what those replace-alls give one after another;
// no value when none of them changes the text.
std::optional<std::string> undo_escapes_and_disguises(std::string_view text);

// Byte offsets of a match.
struct TextSpan {
  std::size_t begin;
  std::size_t end;

  bool operator==(const TextSpan&) const = default;
};

// Links to a site's own pages, "(https?://)?(www\.)?" and the site's domain
// (lower-case ASCII, escaped), followed by "/" or "@"; case-insensitive. The
// pattern scans a page slowly, trying every "h", "t" and "w" of it, so plain
// ASCII stretches are matched by hand and the pattern itself reads only the
// stretches near other characters, which it may match in other cases. Texts
// are valid UTF-8, as they are once NFKC has run.
class SiteLinks {
 public:
  explicit SiteLinks(std::string_view domain);

  const std::string& pattern() const noexcept { return pattern_.pattern(); }
  // Replaces every match (as the pattern's replace-all finds them) by a
  // space, in place, as the text only shrinks; false when there is none.
  bool blank_in_place(std::string& text) const;
  // The same on a copy; no value when there is no match.
  std::optional<std::string> blanked(std::string_view text) const;

 private:
  std::optional<TextSpan> find(std::string_view text, std::size_t from) const;
  bool may_start_at(std::string_view text, std::size_t at) const noexcept;
  std::size_t ascii_match_end(std::string_view text, std::size_t at) const noexcept;

  std::string domain_;
  platform::Regex pattern_;
  std::size_t reach_;  // the most characters that a match and its look-ahead take
  std::array<bool, 256> stops_{};
};

// A full address: an ASCII local part that starts a run of local-part
// characters, "@", and dot-separated labels ending in a label of two or more
// letters. Case-sensitive.
inline constexpr std::string_view EMAIL_PATTERN =
    R"((?<![a-zA-Z0-9._%+-])[a-zA-Z0-9][a-zA-Z0-9._%+-]*@[a-zA-Z0-9-]+(?:\.[a-zA-Z0-9-]+)*\.[a-zA-Z]{2,}(?![a-zA-Z0-9-]))";

// An address that stops at a well-known provider's name. Case-insensitive.
inline constexpr std::string_view INCOMPLETE_PROVIDER_PATTERN =
    R"((?<![a-zA-Z0-9._%+-])[a-zA-Z0-9][a-zA-Z0-9._%+-]*@(?:gmail|yahoo|hotmail|outlook|icloud|aol|live|msn|ymail|protonmail)(?![a-zA-Z0-9.-]))";

// The leftmost match that begins at or after `from`; the text before `from`
// still counts for the look-behind. Iterating from each match's end gives
// find-all.
std::optional<TextSpan> find_email(std::string_view text, std::size_t from = 0);
std::optional<TextSpan> find_incomplete_provider_email(std::string_view text, std::size_t from = 0);

}  // namespace pellmoor::discovery
