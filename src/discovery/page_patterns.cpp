#include "discovery/page_patterns.h"

#include "platform/regex.h"
#include "platform/unicode.h"

namespace pellmoor::discovery {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

constexpr std::string_view SCRIPT_START = "<script";
constexpr std::string_view SCRIPT_END = "</script>";
constexpr std::string_view ID_NAME = "id=";
constexpr std::string_view DATA_ID = "__UNIVERSAL_DATA_FOR_REHYDRATION__";
constexpr std::string_view SIGNATURE_NAME = R"("signature")";

bool is_quote(char c) noexcept {
  return c == '"' || c == '\'';
}

// id="__UNIVERSAL_DATA_FOR_REHYDRATION__" with either quote at either end.
bool data_id_attribute_at(std::string_view text, std::size_t at) noexcept {
  const std::size_t id = at + ID_NAME.size() + 1;
  const std::size_t closing_quote = id + DATA_ID.size();
  return closing_quote < text.size() && text.substr(at, ID_NAME.size()) == ID_NAME &&
         is_quote(text[id - 1]) && text.substr(id, DATA_ID.size()) == DATA_ID &&
         is_quote(text[closing_quote]);
}

std::size_t skip_white_space(std::string_view text, std::size_t at) noexcept {
  for (std::size_t length = 0; at < text.size() && (length = platform::white_space_length(text, at)) > 0;)
    at += length;
  return at;
}

}  // namespace

bool is_security_check_page(std::string_view page) {
  using platform::Regex;
  using platform::RegexOption;
  static const Regex title(SECURITY_CHECK_TITLE_PATTERN, RegexOption::caseless);
  static const Regex element(SECURITY_CHECK_ELEMENT_PATTERN, RegexOption::caseless);
  return title.find(page) && element.find(page);
}

// "[^>]+" runs from a "<script" to the first ">" after it and only gives
// characters back, and the id attribute holds no ">"; so whatever place
// "id=" takes, the start tag ends at that first ">" and the content runs from
// there to the first "</script>". If the first "<script" before a ">" has no
// id attribute between it and the ">", no later one before that ">" has
// either, so each stretch of the page up to a ">" is read once.
std::optional<CaptureMatch> find_embedded_data(std::string_view page) {
  for (std::size_t from = 0;;) {
    const std::size_t start = page.find(SCRIPT_START, from);
    if (start == NONE) return std::nullopt;
    const std::size_t tag_end = page.find('>', start + SCRIPT_START.size());
    if (tag_end == NONE) return std::nullopt;
    const std::string_view tag = page.substr(0, tag_end);
    // "[^>]+" takes at least one character before "id=".
    std::size_t id = tag.find(ID_NAME, start + SCRIPT_START.size() + 1);
    while (id != NONE && !data_id_attribute_at(page, id)) id = tag.find(ID_NAME, id + 1);
    if (id != NONE) {
      const std::size_t content = tag_end + 1;
      const std::size_t close = page.find(SCRIPT_END, content);
      // A later element would have to close later still.
      if (close == NONE) return std::nullopt;
      return CaptureMatch{{start, close + SCRIPT_END.size()}, {content, close}};
    }
    from = tag_end + 1;
  }
}

// The body loop takes plain characters and backslash pairs and never has a
// choice; what it gives back on backtracking ends before a plain character
// or a backslash, never before a quote. So a string closes where the loop
// stops or the match fails. The loop also stops at the latest on the closing
// quote of the next "signature" name, so no character is read twice.
std::optional<CaptureMatch> find_signature(std::string_view page, std::size_t from) {
  for (std::size_t start = page.find(SIGNATURE_NAME, from); start != NONE;
       start = page.find(SIGNATURE_NAME, start + 1)) {
    std::size_t at = skip_white_space(page, start + SIGNATURE_NAME.size());
    if (at == page.size() || page[at] != ':') continue;
    at = skip_white_space(page, at + 1);
    if (at == page.size() || page[at] != '"') continue;
    const std::size_t body = ++at;
    while (at < page.size() && page[at] != '"') {
      if (page[at] != '\\') {
        ++at;
      } else if (at + 1 < page.size() && page[at + 1] != '\n') {
        // The escaped character's continuation bytes are plain characters of their own.
        at += 2;
      } else {
        break;
      }
    }
    if (at < page.size() && page[at] == '"') return CaptureMatch{{start, at + 1}, {body, at}};
  }
  return std::nullopt;
}

}  // namespace pellmoor::discovery
