#include "discovery/link_page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "discovery/bio_link_rules.h"
#include "discovery/discovery_settings.h"
#include "discovery/email_extraction.h"
#include "discovery/email_patterns.h"
#include "platform/ascii.h"
#include "platform/html_references.h"
#include "platform/json_string.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

constexpr std::size_t NONE = std::string_view::npos;

// Longer "mailto:" targets are no address; the bound keeps the scan linear.
constexpr std::size_t MAX_MAILTO_TARGET_LENGTH = 512;
// The text of a link that is read for contact words; a longer one is a
// whole section of the page, not a link's title.
constexpr std::size_t MAX_LINK_TEXT_LENGTH = 512;
// Links with contact words that are tried before the page is given up on,
// so a page full of unusable ones costs no more than a short one.
constexpr std::size_t MAX_CONTACT_LINKS_TRIED = 32;
// How far from a JSON "title" its object's "url" may stand.
constexpr std::size_t MAX_TITLE_TO_URL_DISTANCE = 512;

// What the contact words are made of; anything else, a no-break space and
// an emoji included, separates words.
constexpr auto is_word_byte = platform::is_ascii_alphanumeric;

// The target as a whole address, cut at "?" as a mail link's parameters are.
std::optional<std::string> whole_address(std::string target) {
  target.resize(std::min(target.size(), target.find('?')));
  const std::optional<TextSpan> address = find_email(target);
  if (!address || address->begin != 0 || address->end != target.size() ||
      !detail::is_acceptable_address(target))
    return std::nullopt;
  return target;
}

// The address a "mailto:" target names, or no value. The target is read as
// an attribute value or a JSON string would end it, character references
// decoded as in an attribute.
std::optional<std::string> mailto_address(std::string_view raw_target) {
  std::string target = platform::decode_html_references(raw_target);
  target.resize(std::min(target.size(), target.find_first_of("\"'<>\\ \t\r\n\f")));
  return whole_address(platform::percent_decoded(target));
}

std::optional<std::string> find_mailto_address(std::string_view page) {
  constexpr std::string_view SCHEME = "mailto:";
  for (std::size_t at = page.find(':'); at != NONE; at = page.find(':', at + 1)) {
    if (at + 1 < SCHEME.size() ||
        !platform::matches_ignoring_ascii_case(page, at + 1 - SCHEME.size(), SCHEME))
      continue;
    std::size_t end = at + 1;
    while (end < page.size() && end - at <= MAX_MAILTO_TARGET_LENGTH &&
           !platform::is_ascii_space(page[end]) && std::string_view("\"'<>\\").find(page[end]) == NONE)
      ++end;
    if (std::optional<std::string> address = mailto_address(page.substr(at + 1, end - at - 1)))
      return address;
  }
  return std::nullopt;
}

std::size_t hex_run_end(std::string_view page, std::size_t at) noexcept {
  while (at < page.size() && platform::hex_digit_value(page[at]) >= 0) ++at;
  return at;
}

// The protected forms' markers. Both have a "-", which is far rarer in a
// page than their first letters, so the scan stops at each "-" and looks around it.
constexpr std::array<std::string_view, 2> PROTECTED_MARKERS{"data-cfemail", "email-protection#"};

// The marker around the "-" at `dash`, or no value. The byte after the dash
// turns away most dashes before a marker is compared.
std::optional<std::string_view> protected_marker_at(std::string_view page, std::size_t dash) noexcept {
  if (dash + 1 == page.size()) return std::nullopt;
  for (const std::string_view marker : PROTECTED_MARKERS) {
    const std::size_t offset = marker.find('-');
    if (page[dash + 1] == marker[offset + 1] && dash >= offset &&
        page.substr(dash - offset, marker.size()) == marker)
      return marker;
  }
  return std::nullopt;
}

// Where the hex of a protected address begins, after the marker that ends
// at `end`: right there for a link, after "=" and an optional quote for the
// attribute.
std::size_t protected_hex_start(std::string_view page, std::size_t end, std::string_view marker) noexcept {
  if (marker.back() == '#') return end;
  std::size_t hex = end;
  while (hex < page.size() && platform::is_ascii_space(page[hex])) ++hex;
  if (hex == page.size() || page[hex] != '=') return NONE;
  ++hex;
  while (hex < page.size() && platform::is_ascii_space(page[hex])) ++hex;
  if (hex < page.size() && (page[hex] == '"' || page[hex] == '\'')) ++hex;
  return hex;
}

}  // namespace

std::optional<std::string> detail::find_protected_address(std::string_view page) {
  for (std::size_t dash = page.find('-'); dash != NONE; dash = page.find('-', dash + 1)) {
    const std::optional<std::string_view> marker = protected_marker_at(page, dash);
    if (!marker) continue;
    const std::size_t hex = protected_hex_start(page, dash - marker->find('-') + marker->size(), *marker);
    if (hex == NONE) continue;
    const std::optional<std::string> decoded =
        detail::decode_protected_email(page.substr(hex, hex_run_end(page, hex) - hex));
    if (!decoded) continue;
    if (std::optional<std::string> address = whole_address(*decoded)) return address;
  }
  return std::nullopt;
}

namespace {

// A phrase of CONTACT_WORDS at `at`: its words in any letter case, its
// spaces standing for runs of non-word characters, and no word character
// right after it.
bool phrase_at(std::string_view text, std::size_t at, std::string_view phrase) noexcept {
  for (const char c : phrase) {
    if (c == ' ') {
      if (at == text.size() || is_word_byte(text[at])) return false;
      while (at < text.size() && !is_word_byte(text[at])) ++at;
    } else if (at == text.size() || platform::ascii_lower(text[at]) != c) {
      return false;
    } else {
      ++at;
    }
  }
  return at == text.size() || !is_word_byte(text[at]);
}

// The letters that CONTACT_WORDS entries begin with, in either case.
constexpr std::array<bool, 256> CONTACT_INITIALS = [] {
  std::array<bool, 256> initials{};
  for (const std::string_view phrase : CONTACT_WORDS) {
    initials[static_cast<unsigned char>(phrase.front())] = true;
    initials[static_cast<unsigned char>(phrase.front() - 'a' + 'A')] = true;
  }
  return initials;
}();

// A word that begins at `at` and may begin an entry of CONTACT_WORDS.
bool may_start_contact_word(std::string_view text, std::size_t at) noexcept {
  return CONTACT_INITIALS[static_cast<unsigned char>(text[at])] && (at == 0 || !is_word_byte(text[at - 1]));
}

// True when the first word of a CONTACT_WORDS entry begins at `at`.
bool contact_word_at(std::string_view text, std::size_t at) noexcept {
  return may_start_contact_word(text, at) && std::ranges::any_of(CONTACT_WORDS, [&](std::string_view phrase) {
           return phrase_at(text, at, phrase.substr(0, phrase.find(' ')));
         });
}

// The "<" at `at` opens a link's start or end tag.
bool link_tag_at(std::string_view text, std::size_t at) noexcept {
  const std::size_t name = at + (at + 1 < text.size() && text[at + 1] == '/' ? 2 : 1);
  return name < text.size() && platform::ascii_lower(text[name]) == 'a' &&
         (name + 1 == text.size() || !is_word_byte(text[name + 1]));
}

// Some markup that may name a link's target, read in one walk.
struct LinkText {
  std::string_view markup;
  // The first word of a CONTACT_WORDS entry stands in it, tags left out: a
  // quick test that a link passes before its text is worked out.
  bool mentions_contact_word = false;
};

// The markup at the start of `text`: with `link_content`, up to the next
// link's start or end tag (a link's own text, when `text` follows its start
// tag), else all of it.
LinkText read_link_text(std::string_view text, bool link_content) noexcept {
  LinkText read{text};
  bool in_tag = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '<') {
      if (link_content && link_tag_at(text, at)) {
        read.markup = text.substr(0, at);
        break;
      }
      in_tag = true;
    } else if (text[at] == '>') {
      in_tag = false;
    } else if (!in_tag && !read.mentions_contact_word) {
      read.mentions_contact_word = contact_word_at(text, at);
    }
  }
  return read;
}

// One tag of the page: its name, its attributes, and where it ends.
struct Tag {
  std::string_view name;
  std::string_view attributes;
  std::size_t end = 0;  // just after its ">"
  bool closing = false;
};

// The tag that begins with the "<" at `at`; one without a name is no tag
// (its end is just after the "<"), one without ">" ends the page.
Tag tag_at(std::string_view page, std::size_t at) noexcept {
  Tag tag;
  std::size_t name = at + 1;
  tag.closing = name < page.size() && page[name] == '/';
  if (tag.closing) ++name;
  std::size_t name_end = name;
  while (name_end < page.size() && platform::ascii_lower(page[name_end]) >= 'a' &&
         platform::ascii_lower(page[name_end]) <= 'z')
    ++name_end;
  const std::size_t close = page.find('>', name_end);
  if (name_end == name) {
    tag.end = at + 1;
    return tag;
  }
  tag.name = page.substr(name, name_end - name);
  tag.end = close == NONE ? page.size() : close + 1;
  tag.attributes = page.substr(name_end, tag.end - name_end);
  return tag;
}

bool is_named(const Tag& tag, std::string_view lower_case_name) noexcept {
  return tag.name.size() == lower_case_name.size() &&
         platform::matches_ignoring_ascii_case(tag.name, 0, lower_case_name);
}

// How far before its "href" a link's "<a" may stand.
constexpr std::size_t MAX_TAG_START_DISTANCE = 1024;

// Where the next "href" at or after `from` begins. Found by its "f": far
// rarer in markup than the "h" of every "https", so the search stops less often.
std::size_t find_href(std::string_view page, std::size_t from) noexcept {
  constexpr std::string_view HREF = "href";
  constexpr std::size_t RARE = 3;
  for (std::size_t f = page.find(HREF[RARE], from + RARE); f != NONE; f = page.find(HREF[RARE], f + 1)) {
    if (page[f - 1] == HREF[2] && page[f - 2] == HREF[1] && page[f - 3] == HREF[0]) return f - RARE;
  }
  return NONE;
}

// The value of the "href" at `at` when it is plainly an "<a" tag's link, as
// attribute_value would read it: the name follows a space and comes before
// "=", the tag before it holds no upper-case letter (so no "HREF" comes
// first), and no ">" stands inside the value. No value when the tag must
// be read in full.
std::optional<std::string_view> plain_href_value(std::string_view page, std::size_t at) noexcept {
  if (at == 0 || !platform::is_ascii_space(page[at - 1])) return std::nullopt;
  const std::size_t reach = at > MAX_TAG_START_DISTANCE ? at - MAX_TAG_START_DISTANCE : 0;
  std::size_t open = at - 1;
  for (; open > reach && page[open] != '<'; --open) {
    if (page[open] == '>' || (page[open] >= 'A' && page[open] <= 'Z')) return std::nullopt;
  }
  // The loop has seen the name's letters: no upper-case one.
  if (page[open] != '<' || page[open + 1] != 'a' || (page[open + 2] >= 'a' && page[open + 2] <= 'z'))
    return std::nullopt;
  std::size_t value = at + 4;
  while (value < page.size() && platform::is_ascii_space(page[value])) ++value;
  if (value == page.size() || page[value] != '=') return std::nullopt;
  ++value;
  while (value < page.size() && platform::is_ascii_space(page[value])) ++value;
  const char quote = value < page.size() && (page[value] == '"' || page[value] == '\'') ? page[value] : ' ';
  if (quote != ' ') ++value;
  std::size_t end = value;
  while (end < page.size() && page[end] != quote && page[end] != '>' &&
         (quote != ' ' || !platform::is_ascii_space(page[end])))
    ++end;
  if (end == page.size() || (page[end] == '>' && quote != ' ')) return std::nullopt;
  return page.substr(value, end - value);
}

// Calls `visit(tag)` for every "<a" start tag with an "href" in page order
// until it returns true. Links are found by their "href", which is rarer
// than "<", and checked back to the "<" of their tag; `passes_over(value)`
// sees a plainly written link first and may turn it away before its tag is read.
template <typename PassesOver, typename Visit>
bool any_link(std::string_view page, PassesOver passes_over, Visit visit) {
  for (std::size_t at = find_href(page, 0); at != NONE; at = find_href(page, at + 1)) {
    const std::optional<std::string_view> plain = plain_href_value(page, at);
    if (plain && passes_over(*plain)) continue;
    const std::size_t reach = at > MAX_TAG_START_DISTANCE ? at - MAX_TAG_START_DISTANCE : 0;
    const std::string_view before = page.substr(reach, at - reach);
    const std::size_t open = before.rfind('<');
    if (open == NONE || before.find('>', open) != NONE) continue;
    const Tag tag = tag_at(page, reach + open);
    if (tag.closing || !is_named(tag, "a")) continue;
    if (visit(tag)) return true;
    at = std::max(at, tag.end - 1);
  }
  return false;
}

// The value of an attribute of a tag, quoted or not, references undecoded.
std::optional<std::string_view> attribute_value(std::string_view attributes, std::string_view name) {
  for (std::size_t at = 0; at + name.size() < attributes.size(); ++at) {
    // The name's first letter turns away most places before the space is looked at.
    if (platform::ascii_lower(attributes[at + 1]) != name.front() ||
        !platform::is_ascii_space(attributes[at]) ||
        !platform::matches_ignoring_ascii_case(attributes, at + 1, name))
      continue;
    std::size_t value = at + 1 + name.size();
    while (value < attributes.size() && platform::is_ascii_space(attributes[value])) ++value;
    if (value == attributes.size() || attributes[value] != '=') continue;
    ++value;
    while (value < attributes.size() && platform::is_ascii_space(attributes[value])) ++value;
    if (value == attributes.size()) return std::string_view();
    const char quote = attributes[value];
    if (quote == '"' || quote == '\'') {
      const std::size_t end = attributes.find(quote, value + 1);
      return attributes.substr(value + 1, (end == NONE ? attributes.size() : end) - value - 1);
    }
    std::size_t end = value;
    while (end < attributes.size() && !platform::is_ascii_space(attributes[end]) && attributes[end] != '>')
      ++end;
    return attributes.substr(value, end - value);
  }
  return std::nullopt;
}

// Markup as a reader sees it: tags dropped, references decoded.
std::string visible_text(std::string_view markup) {
  std::string text;
  for (std::size_t at = 0; at < markup.size();) {
    if (markup[at] != '<') {
      const std::size_t next = std::min(markup.size(), markup.find('<', at));
      text.append(markup.substr(at, next - at));
      at = next;
      continue;
    }
    text += ' ';
    at = std::min(markup.size(), markup.find('>', at) + 1);
  }
  return platform::decode_html_references(text);
}

// The part of a link that names the page: what follows the host of an
// absolute link, or all of a relative one.
std::string_view link_path(std::string_view href) noexcept {
  const std::size_t scheme = href.find("//");
  if (scheme == NONE) return href;
  const std::size_t path = href.find('/', scheme + 2);
  return path == NONE ? std::string_view() : href.substr(path);
}

bool is_link_page_host(std::string_view host) noexcept {
  if (host.starts_with("www.")) host.remove_prefix(4);
  return std::ranges::find(LINK_PAGE_HOSTS, host) != LINK_PAGE_HOSTS.end();
}

// What a page is judged by when its links are weighed.
class ContactLinkChooser {
 public:
  ContactLinkChooser(std::string_view page_url, const platform::HttpUrl& url)
      : page_url_(page_url),
        own_url_(platform::resolve_http_url(page_url, page_url).value_or(std::string(page_url))),
        own_path_(url.path.substr(0, url.path.find('?'))),
        site_(platform::registered_domain(url.host)),
        on_link_list_(is_link_page_host(url.host)) {
    if (own_path_.ends_with('/')) own_path_.pop_back();
  }

  bool on_link_list() const noexcept { return on_link_list_; }
  bool exhausted() const noexcept { return tried_ >= MAX_CONTACT_LINKS_TRIED; }

  // True for an absolute link whose plain lower-case host is on another
  // site: never a contact page of a creator's own site, so turned away
  // before its text is read. The service's hosts may wrap a link back here,
  // and an address's short forms ("127.1") are the URL parser's to read.
  bool leads_off_site(std::string_view href) const noexcept {
    if (on_link_list_) return false;
    std::size_t host_start = 8;
    if (!platform::matches_ignoring_ascii_case(href, 0, "https://")) {
      if (!platform::matches_ignoring_ascii_case(href, 0, "http://")) return false;
      host_start = 7;
    }
    std::size_t host_end = host_start;
    while (host_end < href.size() && ((href[host_end] >= 'a' && href[host_end] <= 'z') ||
                                      (href[host_end] >= '0' && href[host_end] <= '9') ||
                                      href[host_end] == '.' || href[host_end] == '-'))
      ++host_end;
    if (host_end < href.size() && href[host_end] != '/' && href[host_end] != '?' && href[host_end] != '#')
      return false;
    const std::string_view host = href.substr(host_start, host_end - host_start);
    return !host.empty() && !host.ends_with('.') && !platform::is_host_within(host, site_) &&
           !platform::is_host_within(host, SERVICE_DOMAIN) && !platform::is_ip_address(host);
  }

  // The link to follow, when `href` with the markup of its text is one.
  std::optional<std::string> choose(std::string_view href, const LinkText& text) {
    const bool by_text = text.mentions_contact_word && detail::has_contact_words(visible_text(text.markup));
    const bool by_path = !on_link_list_ && detail::has_contact_words(link_path(href));
    if (!by_text && !by_path) return std::nullopt;
    ++tried_;
    const std::optional<std::string> resolved =
        platform::resolve_http_url(page_url_, platform::decode_html_references(href));
    if (!resolved || *resolved == own_url_) return std::nullopt;
    std::optional<std::string> kept = detail::kept_bio_link(*resolved);
    const std::optional<platform::HttpUrl> target = kept ? platform::parse_http_url(*kept) : std::nullopt;
    if (!target) return std::nullopt;
    const bool same_site = platform::registered_domain(target->host) == site_;
    // On a link list, the service's own pages (its about page, its sign-up)
    // are nobody's contact; a page below the creator's own list is.
    if (on_link_list_ && same_site && !target->path.starts_with(own_path_ + "/")) return std::nullopt;
    if (!on_link_list_ && !same_site) return std::nullopt;
    return kept;
  }

 private:
  std::string_view page_url_;
  std::string own_url_;
  std::string own_path_;
  std::string site_;
  bool on_link_list_;
  std::size_t tried_ = 0;
};

std::optional<std::string> anchor_contact_link(std::string_view page, ContactLinkChooser& chooser) {
  std::optional<std::string> chosen;
  const auto off_site = [&chooser](std::string_view href) { return chooser.leads_off_site(href); };
  any_link(page, off_site, [&](const Tag& tag) {
    const std::optional<std::string_view> href = attribute_value(tag.attributes, "href");
    if (!href || href->empty() || chooser.leads_off_site(*href)) return false;
    chosen = chooser.choose(*href, read_link_text(page.substr(tag.end, MAX_LINK_TEXT_LENGTH), true));
    return chosen.has_value() || chooser.exhausted();
  });
  return chosen;
}

// A JSON string member's value at `at` (the opening quote), decoded; no
// value when it is not a whole string.
std::optional<std::string> json_string_at(std::string_view page, std::size_t at, std::size_t limit) {
  if (at >= page.size() || page[at] != '"') return std::nullopt;
  std::size_t end = at + 1;
  while (end < page.size() && end - at <= limit && page[end] != '"') end += page[end] == '\\' ? 2U : 1U;
  if (end >= page.size() || page[end] != '"') return std::nullopt;
  return platform::decode_json_string_body(page.substr(at + 1, end - at - 1));
}

// The value of the member `name` ("\"url\":") that starts at `at`.
std::optional<std::string> member_value(std::string_view page, std::size_t at, std::string_view name,
                                        std::size_t limit) {
  std::size_t value = at + name.size();
  while (value < page.size() && platform::is_ascii_space(page[value])) ++value;
  return json_string_at(page, value, limit);
}

// Link lists that the page draws from its data: {"title": ..., "url": ...},
// the members next to each other in one object, either first.
std::optional<std::string> data_contact_link(std::string_view page, ContactLinkChooser& chooser) {
  constexpr std::string_view TITLE = R"("title":)";
  constexpr std::string_view URL = R"("url":)";
  for (std::size_t at = page.find(TITLE); at != NONE && !chooser.exhausted(); at = page.find(TITLE, at + 1)) {
    const std::optional<std::string> title = member_value(page, at, TITLE, MAX_LINK_TEXT_LENGTH);
    if (!title || !detail::has_contact_words(*title)) continue;
    // The nearest "url" on either side within reach, with no brace between.
    const std::size_t reach_start = at > MAX_TITLE_TO_URL_DISTANCE ? at - MAX_TITLE_TO_URL_DISTANCE : 0;
    const std::string_view ahead = page.substr(at, MAX_TITLE_TO_URL_DISTANCE);
    const std::string_view behind = page.substr(reach_start, at - reach_start);
    const std::size_t after = ahead.find(URL);
    const std::size_t before = behind.rfind(URL);
    std::size_t url = NONE;
    if (after != NONE && ahead.substr(0, after).find_first_of("{}") == NONE) {
      url = at + after;
    } else if (before != NONE && behind.substr(before).find_first_of("{}") == NONE) {
      url = reach_start + before;
    }
    if (url == NONE) continue;
    if (const std::optional<std::string> href = member_value(page, url, URL, MAX_BIO_LINK_LENGTH)) {
      if (std::optional<std::string> chosen = chooser.choose(*href, read_link_text(*title, false)))
        return chosen;
    }
  }
  return std::nullopt;
}

// An input that takes an address or a message.
bool is_contact_field(const Tag& tag) {
  if (is_named(tag, "textarea")) return true;
  if (!is_named(tag, "input")) return false;
  const std::string type = platform::ascii_lowercase(attribute_value(tag.attributes, "type").value_or(""));
  const std::string name = platform::ascii_lowercase(attribute_value(tag.attributes, "name").value_or(""));
  return type == "email" || name.find("email") != NONE || name.find("message") != NONE;
}

// Where a browser may break a line, which it shows as nothing: "<wbr>", the
// soft hyphen and the zero-width space, raw or as character references.
// Left in an address, they cut it in two, and its tail reads as a whole
// address of its own. Lower case; tags and references match in any case.
constexpr std::array<std::string_view, 11> BREAK_HINTS{
    "<wbr>",  "<wbr/>",  "<wbr />",  "\u00ad",           "&shy;", "&#173;", "&#xad;",
    "\u200b", "&#8203;", "&#x200b;", "&zerowidthspace;",
};

// The bytes that BREAK_HINTS begin with.
constexpr std::array<bool, 256> BREAK_HINT_STARTS = [] {
  std::array<bool, 256> starts{};
  for (const std::string_view hint : BREAK_HINTS) starts[static_cast<unsigned char>(hint.front())] = true;
  return starts;
}();

// The length of the break hint at `at`, or 0.
std::size_t break_hint_length(std::string_view page, std::size_t at) noexcept {
  if (!BREAK_HINT_STARTS[static_cast<unsigned char>(page[at])]) return 0;
  for (const std::string_view hint : BREAK_HINTS) {
    if (platform::matches_ignoring_ascii_case(page, at, hint)) return hint.size();
  }
  return 0;
}

// The page without its break hints, or no value when it has none.
std::optional<std::string> without_break_hints(std::string_view page) {
  std::optional<std::string> unbroken;
  std::size_t copied = 0;
  for (std::size_t at = 0; at < page.size(); ++at) {
    const std::size_t length = break_hint_length(page, at);
    if (length == 0) continue;
    if (!unbroken) unbroken.emplace().reserve(page.size());
    unbroken->append(page.substr(copied, at - copied));
    copied = at + length;
    at = copied - 1;
  }
  if (unbroken) unbroken->append(page.substr(copied));
  return unbroken;
}

// The cleaning joins a full stop to the word after it, so an address that
// ends a sentence takes the next sentence's first word as its last label:
// "hello@mira.studio. We reply" reads "hello@mira.studio.We". On a page that
// holds the address as written, a capitalised last label that the page puts
// after ". " is that word; the address is taken without it. When what is
// left is no acceptable address (its last label is no top-level domain, or
// its domain is an ignored one), the text holds none.
std::optional<std::string> without_next_sentence(std::string address, std::string_view page) {
  const std::size_t dot = address.rfind('.');
  const std::size_t at_sign = address.find('@');
  if (dot == std::string::npos || at_sign == std::string::npos || dot < at_sign) return address;
  const std::string_view label = std::string_view(address).substr(dot + 1);
  const auto capitalised = [](std::string_view word) {
    return word.size() >= 2 && word.front() >= 'A' && word.front() <= 'Z' &&
           std::all_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  };
  if (!capitalised(label)) return address;
  const std::string_view written = std::string_view(address).substr(0, dot);
  if (written.find('.', at_sign) == std::string_view::npos) return address;
  for (std::size_t at = page.find(written); at != std::string_view::npos; at = page.find(written, at + 1)) {
    std::size_t next = at + written.size();
    if (next >= page.size() || page[next] != '.') continue;
    ++next;
    const std::size_t word = page.find_first_not_of(" \t\r\n", next);
    if (word == next || word == std::string_view::npos) continue;
    if (page.compare(word, label.size(), label) == 0) {
      address.resize(dot);
      return whole_address(std::move(address));
    }
  }
  return address;
}

}  // namespace

std::optional<std::string> detail::decode_protected_email(std::string_view hex) {
  if (hex.size() < 4 || hex.size() % 2 != 0) return std::nullopt;
  const auto byte_at = [&hex](std::size_t pair) {
    const int high = platform::hex_digit_value(hex[2 * pair]);
    const int low = platform::hex_digit_value(hex[2 * pair + 1]);
    return high < 0 || low < 0 ? -1 : high * 16 + low;
  };
  const int key = byte_at(0);
  if (key < 0) return std::nullopt;
  std::string decoded;
  decoded.reserve(hex.size() / 2 - 1);
  for (std::size_t pair = 1; pair < hex.size() / 2; ++pair) {
    const int byte = byte_at(pair);
    if (byte < 0) return std::nullopt;
    decoded += static_cast<char>(byte ^ key);
  }
  return decoded;
}

std::optional<std::string> detail::find_link_page_address(std::string_view page) {
  if (std::optional<std::string> address = find_mailto_address(page)) return address;
  if (std::optional<std::string> address = detail::find_protected_address(page)) return address;
  const std::optional<std::string> unbroken = without_break_hints(page);
  const std::string_view text = unbroken ? std::string_view(*unbroken) : page;
  std::optional<std::string> address = clean_and_extract_email(text);
  if (!address) return std::nullopt;
  return without_next_sentence(std::move(*address), text);
}

bool detail::has_contact_words(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!may_start_contact_word(text, at)) continue;
    if (std::ranges::any_of(CONTACT_WORDS,
                            [&](std::string_view phrase) { return phrase_at(text, at, phrase); }))
      return true;
  }
  return false;
}

std::optional<std::string> detail::find_contact_link(std::string_view page, std::string_view page_url) {
  const std::optional<platform::HttpUrl> url = platform::parse_http_url(page_url);
  if (!url) return std::nullopt;
  ContactLinkChooser chooser(page_url, *url);
  if (std::optional<std::string> link = anchor_contact_link(page, chooser)) return link;
  if (chooser.on_link_list()) return data_contact_link(page, chooser);
  return std::nullopt;
}

// Forms are found by their name as pages write it, in lower or upper case
// (a rarer find than every "<"); only the tags inside one are read.
bool detail::has_contact_form(std::string_view page) {
  for (const std::string_view name : {"form", "FORM"}) {
    for (std::size_t form = page.find(name); form != NONE;) {
      std::size_t at = form + name.size();
      if (form == 0 || page[form - 1] != '<' || !is_named(tag_at(page, form - 1), "form")) {
        form = page.find(name, at);
        continue;
      }
      for (at = page.find('<', tag_at(page, form - 1).end); at != NONE; at = page.find('<', at)) {
        const Tag tag = tag_at(page, at);
        if (is_named(tag, "form")) break;
        if (!tag.closing && is_contact_field(tag)) return true;
        at = tag.end;
      }
      form = at == NONE ? NONE : page.find(name, std::max(at, form + 1));
    }
  }
  return false;
}

}  // namespace pellmoor::discovery
