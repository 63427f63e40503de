#include "discovery/email_patterns.h"

#include <algorithm>
#include <array>

#include "platform/ascii.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The ASCII classes the address patterns are written in; every byte with a
// class is a local-part character.
constexpr unsigned char LETTER = 1;
constexpr unsigned char DIGIT = 2;
constexpr unsigned char HYPHEN = 4;
constexpr unsigned char LOCAL_SYMBOL = 8;  // . _ % +

constexpr std::array<unsigned char, 256> CHAR_CLASSES = [] {
  std::array<unsigned char, 256> classes{};
  for (char c = 'a'; c <= 'z'; ++c) classes[static_cast<unsigned char>(c)] = LETTER;
  for (char c = 'A'; c <= 'Z'; ++c) classes[static_cast<unsigned char>(c)] = LETTER;
  for (char c = '0'; c <= '9'; ++c) classes[static_cast<unsigned char>(c)] = DIGIT;
  classes['-'] = HYPHEN;
  for (const char c : {'.', '_', '%', '+'}) classes[static_cast<unsigned char>(c)] = LOCAL_SYMBOL;
  return classes;
}();

bool has_class(char c, unsigned char classes) noexcept {
  return (CHAR_CLASSES[static_cast<unsigned char>(c)] & classes) != 0;
}
bool is_label_char(char c) noexcept {
  return has_class(c, LETTER | DIGIT | HYPHEN);
}
bool is_local_part_char(char c) noexcept {
  return CHAR_CLASSES[static_cast<unsigned char>(c)] != 0;
}

// The leftmost match at or after `from`: a local part, "@", and what
// `domain_end` accepts after it (it returns NONE to refuse). The look-behind
// lets a match begin only where a run of local-part characters begins, and
// as "@" is not one of them, the local part is the whole run before an "@":
// the search goes from one "@" to the next rather than through every run.
template <typename DomainEnd>
std::optional<TextSpan> find_address(std::string_view text, std::size_t from, DomainEnd domain_end) {
  std::size_t start = from;
  if (start > 0 && start <= text.size() && is_local_part_char(text[start - 1])) {
    while (start < text.size() && is_local_part_char(text[start])) ++start;
  }
  for (std::size_t at = text.find('@', start); at != NONE; at = text.find('@', at + 1)) {
    // The run cannot reach back past `start`: either a search begins there
    // or the character before it is no local-part character.
    std::size_t run_start = at;
    while (run_start > start && is_local_part_char(text[run_start - 1])) --run_start;
    if (run_start == at || !platform::is_ascii_alphanumeric(text[run_start])) continue;
    if (const std::size_t end = domain_end(text, at + 1); end != NONE) return TextSpan{run_start, end};
  }
  return std::nullopt;
}

// Labels joined by single dots run on as far as they go. Backtracking then
// gives labels back from the end until "\.[a-zA-Z]{2,}(?![a-zA-Z0-9-])" fits,
// which needs a whole label (not the first) of two or more letters only: the
// match ends after the last such label.
std::size_t full_domain_end(std::string_view text, std::size_t begin) noexcept {
  if (begin >= text.size() || !is_label_char(text[begin])) return NONE;
  std::size_t at = begin;
  while (at < text.size() && is_label_char(text[at])) ++at;
  std::size_t end = NONE;
  while (at + 1 < text.size() && text[at] == '.' && is_label_char(text[at + 1])) {
    const std::size_t label_start = ++at;
    bool letters_only = true;
    for (; at < text.size() && is_label_char(text[at]); ++at)
      letters_only = letters_only && platform::is_ascii_letter(text[at]);
    if (letters_only && at - label_start >= 2) end = at;
  }
  return end;
}

// No provider name begins another, so at most one of them can match.
constexpr std::array<std::string_view, 10> PROVIDERS{"gmail", "yahoo", "hotmail", "outlook", "icloud",
                                                     "aol",   "live",  "msn",     "ymail",   "protonmail"};

std::size_t provider_end(std::string_view text, std::size_t begin) noexcept {
  if (begin >= text.size() || !platform::is_ascii_letter(text[begin])) return NONE;
  const char first = platform::ascii_lower(text[begin]);
  for (const std::string_view provider : PROVIDERS) {
    if (provider.front() != first || !platform::matches_ignoring_ascii_case(text, begin, provider)) continue;
    const std::size_t end = begin + provider.size();
    if (end < text.size() && (is_label_char(text[end]) || text[end] == '.')) return NONE;
    return end;
  }
  return NONE;
}

// A backslash escape at `at`: its length and what it becomes, a space for
// those that stand for white space or for a character that is dropped.
struct Escape {
  std::size_t length = 0;
  char replacement = '\0';
  bool is_white_space() const noexcept { return replacement == ' '; }
};

Escape escape_at(std::string_view text, std::size_t at) noexcept {
  if (at + 1 >= text.size() || text[at] != '\\') return {};
  switch (text[at + 1]) {
    case 'n':
    case 'r':
    case 't':
    case 'f':
    case 'v':
    case 'b': return {2, ' '};
    case '/': return {2, '/'};
    case '"': return {2, '"'};
    case 'u':
      if (at + 6 > text.size()) return {};
      for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (platform::hex_digit_value(text[i]) < 0) return {};
      }
      return {6, ' '};
    default: return {};
  }
}

// Bytes of the white space at `at`, a white-space escape included, or 0.
std::size_t white_token_length(std::string_view text, std::size_t at) noexcept {
  if (text[at] == '\\') {
    const Escape escape = escape_at(text, at);
    return escape.is_white_space() ? escape.length : 0;
  }
  return platform::white_space_length(text, at);
}

// The disguise words and the two signs: what begins at `at`, and what it becomes.
struct Literal {
  std::size_t length = 0;
  char replacement = '\0';
};

Literal literal_at(std::string_view text, std::size_t at) noexcept {
  const char c = text[at];
  if (c == '@' || c == '.') return {1, c};
  if (const std::size_t length = detail::bracketed_word_length(text, at, "at"); length > 0)
    return {length, '@'};
  if (const std::size_t length = detail::bracketed_word_length(text, at, "dot"); length > 0)
    return {length, '.'};
  return {};
}

enum class FusedRole : unsigned char { other, white_space, special, non_ascii };

constexpr std::array<FusedRole, 256> FUSED_ROLES = [] {
  std::array<FusedRole, 256> roles{};
  for (std::size_t byte = 0x80; byte < roles.size(); ++byte) roles[byte] = FusedRole::non_ascii;
  for (const char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    roles[static_cast<unsigned char>(c)] = FusedRole::white_space;
  for (const char c : {'\\', '[', '(', '@', '.'}) roles[static_cast<unsigned char>(c)] = FusedRole::special;
  return roles;
}();

// The output of the fused pass: the input itself until the first change, then
// a copy that takes kept stretches of the input and replacements.
class LazyOutput {
 public:
  explicit LazyOutput(std::string_view input) : input_(input) {}

  bool changed() const noexcept { return changed_; }
  // The input before `end` is kept as it is.
  void keep_until(std::size_t end) {
    if (changed_) out_.append(input_.substr(copied_, end - copied_));
    copied_ = end;
  }
  // Output bytes so far, once the input before `at` is kept. Worked out
  // rather than copied: white space comes every few bytes, and the copy
  // waits for the next replacement in one piece.
  std::size_t length_at(std::size_t at) const noexcept {
    return changed_ ? out_.size() + (at - copied_) : at;
  }
  // Drops the output from `length` on (which the input before `at` led to),
  // writes `replacement` instead and goes on with the input at `resume`.
  void replace(std::size_t at, std::size_t length, char replacement, std::size_t resume) {
    keep_until(at);
    if (!changed_) {
      out_.reserve(input_.size());
      out_.assign(input_.substr(0, at));
      changed_ = true;
    }
    out_.resize(length);
    out_ += replacement;
    copied_ = resume;
  }
  std::string take(std::size_t end) {
    keep_until(end);
    return std::move(out_);
  }

 private:
  std::string_view input_;
  std::string out_;
  std::size_t copied_ = 0;
  bool changed_ = false;
};

}  // namespace

namespace {

// The optional parts of a site link, each in the order the engine tries it.
constexpr std::array<std::string_view, 3> LINK_SCHEMES{"https://", "http://", ""};
constexpr std::array<std::string_view, 2> LINK_HOSTS{"www.", ""};

}  // namespace

SiteLinks::SiteLinks(std::string_view domain)
    : domain_(domain),
      pattern_("(https?://)?(www\\.)?" + platform::escape_regex(domain) + "(?=[/@])",
               platform::RegexOption::caseless),
      reach_(LINK_SCHEMES.front().size() + LINK_HOSTS.front().size() + domain.size() + 1) {
  // Every match starts with the "h" of a scheme, the "w" of a host or the
  // domain's first character; a non-ASCII byte stops the scan as well.
  for (const char c : {'h', 'w', domain.empty() ? 'h' : domain.front()}) {
    stops_[static_cast<unsigned char>(c)] = true;
    stops_[static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c)] = true;
  }
  for (std::size_t byte = 0x80; byte < stops_.size(); ++byte) stops_[byte] = true;
}

// False when the ASCII character at `at` and the one after it cannot begin a
// match: most "h", "t" and "w" of a page fail here.
bool SiteLinks::may_start_at(std::string_view text, std::size_t at) const noexcept {
  if (at + 1 == text.size()) return false;
  if (!platform::is_ascii(text[at + 1])) return true;
  const char first = platform::ascii_lower(text[at]);
  const char second = platform::ascii_lower(text[at + 1]);
  return (first == 'h' && second == 't') || (first == 'w' && second == 'w') ||
         (!domain_.empty() && first == domain_.front() && (domain_.size() < 2 || second == domain_[1]));
}

// The end of the match at `at` of ASCII text, or NONE: the first of the
// pattern's ways to match, in the engine's order.
std::size_t SiteLinks::ascii_match_end(std::string_view text, std::size_t at) const noexcept {
  for (const std::string_view scheme : LINK_SCHEMES) {
    if (!platform::matches_ignoring_ascii_case(text, at, scheme)) continue;
    for (const std::string_view host : LINK_HOSTS) {
      const std::size_t host_at = at + scheme.size();
      if (!platform::matches_ignoring_ascii_case(text, host_at, host)) continue;
      const std::size_t domain_at = host_at + host.size();
      const std::size_t end = domain_at + domain_.size();
      if (platform::matches_ignoring_ascii_case(text, domain_at, domain_) && end < text.size() &&
          (text[end] == '/' || text[end] == '@'))
        return end;
    }
  }
  return NONE;
}

// A match attempt reads at most reach_ characters. Where they are all ASCII
// it is matched by hand; otherwise the pattern searches a window that ends
// reach_ ASCII bytes after the last non-ASCII byte nearby, so every attempt
// that starts before that byte sees what it would see in the whole text.
std::optional<TextSpan> SiteLinks::find(std::string_view text, std::size_t from) const {
  // The first non-ASCII byte from `begin` on, or `limit` (at most the end)
  // when there is none before it; the search looks no further than it needs.
  const auto non_ascii_in = [&text](std::size_t begin, std::size_t limit) {
    limit = std::min(limit, text.size());
    while (begin < limit && platform::is_ascii(text[begin])) ++begin;
    return begin;
  };
  std::size_t ascii_end = from;  // the text from `at` to here is ASCII
  for (std::size_t at = from; at < text.size();) {
    while (at < text.size() && !stops_[static_cast<unsigned char>(text[at])]) ++at;
    if (at == text.size()) break;
    if (platform::is_ascii(text[at]) && !may_start_at(text, at)) {
      ++at;
      continue;
    }
    const std::size_t reach_end = std::min(text.size(), at + reach_);
    ascii_end = non_ascii_in(std::max(ascii_end, at), reach_end);
    if (ascii_end >= reach_end) {
      if (const std::size_t end = ascii_match_end(text, at); end != NONE) return TextSpan{at, end};
      ++at;
      continue;
    }
    // The stretch runs on while the next non-ASCII byte is within reach.
    std::size_t stretch_end = ascii_end;
    for (;;) {
      while (stretch_end < text.size() && !platform::is_ascii(text[stretch_end])) ++stretch_end;
      const std::size_t next = non_ascii_in(stretch_end, stretch_end + reach_);
      if (next == std::min(text.size(), stretch_end + reach_)) break;
      stretch_end = next;
    }
    const std::size_t window_end = std::min(text.size(), stretch_end + reach_);
    if (const auto match = pattern_.find(text.substr(at, window_end - at));
        match && at + match->begin() < stretch_end) {
      return TextSpan{at + match->begin(), at + match->end()};
    }
    at = stretch_end;
    ascii_end = window_end;
  }
  return std::nullopt;
}

bool SiteLinks::blank_in_place(std::string& text) const {
  std::optional<TextSpan> match = find(text, 0);
  if (!match) return false;
  // The search reads only from the end of the last match on, which the
  // shorter result so far has not reached.
  std::size_t written = match->begin;
  while (match) {
    text[written++] = ' ';
    const std::size_t kept = match->end;
    match = find(text, kept);
    const std::size_t kept_end = match ? match->begin : text.size();
    std::char_traits<char>::move(text.data() + written, text.data() + kept, kept_end - kept);
    written += kept_end - kept;
  }
  text.resize(written);
  return true;
}

std::optional<std::string> SiteLinks::blanked(std::string_view text) const {
  if (!find(text, 0)) return std::nullopt;
  std::string copy(text);
  blank_in_place(copy);
  return copy;
}

std::optional<TextSpan> find_email(std::string_view text, std::size_t from) {
  return find_address(text, from, full_domain_end);
}

std::optional<TextSpan> find_incomplete_provider_email(std::string_view text, std::size_t from) {
  return find_address(text, from, provider_end);
}

}  // namespace pellmoor::discovery

namespace pellmoor::discovery {

// Each escape is a token that cannot overlap another's, and none of their
// replacements forms or breaks a disguise word, so undoing them on the way
// gives what undoing them first would; a white-space escape is white space by
// the time the disguises are undone. A word or sign takes the white space on
// both of its sides.
std::size_t detail::bracketed_word_length(std::string_view text, std::size_t at,
                                          std::string_view word) noexcept {
  const char close = text[at] == '[' ? ']' : text[at] == '(' ? ')' : '\0';
  if (close == '\0' || !platform::matches_ignoring_ascii_case(text, at + 1, word)) return 0;
  const std::size_t end = at + 1 + word.size();
  return end < text.size() && text[end] == close ? word.size() + 2 : 0;
}

std::optional<std::string> undo_escapes_and_disguises(std::string_view text) {
  LazyOutput out(text);
  std::size_t white_start = NONE;   // input where the white space before `at` begins
  std::size_t white_output = NONE;  // output length there
  const auto begin_white = [&](std::size_t at) {
    if (white_start != NONE) return;
    white_start = at;
    white_output = out.length_at(at);
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const FusedRole role = FUSED_ROLES[static_cast<unsigned char>(text[at])];
    if (role == FusedRole::other) {
      white_start = NONE;
      do ++at;
      while (at < text.size() && FUSED_ROLES[static_cast<unsigned char>(text[at])] == FusedRole::other);
      continue;
    }
    if (role == FusedRole::white_space) {
      begin_white(at);
      do ++at;
      while (at < text.size() && FUSED_ROLES[static_cast<unsigned char>(text[at])] == FusedRole::white_space);
      continue;
    }
    if (role == FusedRole::non_ascii) {
      if (const std::size_t white = platform::white_space_length(text, at); white > 0) {
        begin_white(at);
        at += white;
      } else {
        white_start = NONE;
        platform::decode_code_point(text, at);
      }
      continue;
    }
    if (const Escape escape = escape_at(text, at); escape.length > 0) {
      if (escape.is_white_space()) {
        begin_white(at);
      } else {
        white_start = NONE;
      }
      out.replace(at, out.length_at(at), escape.replacement, at + escape.length);
      at += escape.length;
      continue;
    }
    const Literal literal = literal_at(text, at);
    if (literal.length == 0) {
      white_start = NONE;
      ++at;
      continue;
    }
    std::size_t end = at + literal.length;
    for (std::size_t white = 0; end < text.size() && (white = white_token_length(text, end)) > 0;)
      end += white;
    const bool unchanged = white_start == NONE && end == at + 1 && literal.length == 1;
    if (!unchanged) {
      out.replace(at, white_start == NONE ? out.length_at(at) : white_output, literal.replacement, end);
    }
    white_start = NONE;
    at = end;
  }
  if (!out.changed()) return std::nullopt;
  return out.take(text.size());
}

}  // namespace pellmoor::discovery
