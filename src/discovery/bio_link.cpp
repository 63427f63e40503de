/*
 * Fetches the link in a creator's bio to find an address the profile itself did not give.
 * follow_bio_link drives the work: it reads the bio's page, then at most one contact page found on
 * it, and stops at the first address. Each page passes through read_bio_link_page, which turns
 * every failure into text, so a broken page costs a log line and the profile's outcome stands. The
 * source returned with an address tells which page it came from.
 */
#include "discovery/bio_link.h"

#include "discovery/discovery_settings.h"
#include "discovery/link_page.h"
#include "platform/ascii.h"
#include "platform/system.h"
#include "platform/unicode.h"
#include "platform/url.h"

namespace pellmoor::discovery {
namespace {

// Path characters shown in the log before the ellipsis.
constexpr std::size_t PREVIEW_PATH_LENGTH = 24;

// Link pages are HTML or the JSON they load; an image or a download is not one.
bool is_page_content_type(std::string_view content_type) {
  // Parameters are cut off first: "Text/HTML; charset=utf-8" becomes "text/html". Without a
  // semicolon the whole value is kept.
  const std::string type =
      platform::ascii_lowercase(platform::trim_white_space(content_type.substr(0, content_type.find(';'))));
  // A response that names no type is let through. The searches inside the name admit types such as
  // application/ld+json.
  return type.empty() || type.starts_with("text/") || type.find("html") != std::string::npos ||
         type.find("json") != std::string::npos || type.find("xml") != std::string::npos;
}

// `why` must not be empty: follow_bio_link recognises an unread page by its failure text.
detail::BioLinkPage unread(std::string why) {
  detail::BioLinkPage page;
  page.failure = std::move(why);
  return page;
}

}  // namespace

bool bio_links_limited_to_public_addresses() {
  // Only the exact value "1" lifts the limit; "true" or an unset variable leaves it in force.
  return platform::environment_variable(std::string(ALLOW_PRIVATE_BIO_LINKS_VARIABLE)) != "1";
}

detail::BioLinkPage detail::read_bio_link_page(const std::string& link, platform::HttpSession& session,
                                               const BioLinkSettings& settings, LinkPageRole role) {
  try {
    platform::HttpHeaders headers;
    for (const auto& [name, value] : PROFILE_REQUEST_HEADERS) headers.emplace_back(name, value);
    const platform::HttpResponse response = session.get(link, headers, settings.request);
    if (response.status < 200 || response.status > 299)
      return unread("the page answered with status " + std::to_string(response.status));
    if (!is_page_content_type(response.content_type))
      return unread("not a web page (" + response.content_type + ")");
    BioLinkPage page;
    page.address = detail::find_link_page_address(response.text);
    // An address settles the page, so the form and the contact link are not searched for.
    if (page.address) return page;
    page.contact_form = detail::has_contact_form(response.text);
    // A contact page gets no contact_link, which ends the chain after two pages.
    if (role == LinkPageRole::link_in_bio)
      page.contact_link = detail::find_contact_link(response.text, response.url);
    return page;
  } catch (const std::exception& error) {
    return unread(error.what());
  } catch (...) {
    return unread("unknown error");
  }
}

std::string detail::bio_link_preview(std::string_view link) {
  const std::optional<platform::HttpUrl> url = platform::parse_http_url(link);
  if (!url) return std::string(platform::code_point_prefix(link, PREVIEW_PATH_LENGTH));
  std::string_view path = url->path;
  if (path == "/") path = {};
  const std::string_view shown = platform::code_point_prefix(path, PREVIEW_PATH_LENGTH);
  // The prefix is shorter than the path only when something was cut: 24 ASCII characters are shown
  // whole, 25 lose one and gain the ellipsis.
  return url->host + std::string(shown) + (shown.size() < path.size() ? "\u2026" : "");
}

std::string profile_email_source(const Outcome& outcome) {
  return outcome.kind == OutcomeKind::address ? std::string(EMAIL_SOURCE_BIO) : std::string();
}

CreatorResult follow_bio_link(Outcome outcome, std::string bio_link, platform::HttpSession& session,
                              const BioLinkSettings& settings, const std::function<void(std::string)>& note) {
  // Any other outcome stands as the profile gave it, and without a link there is nothing to fetch.
  if (outcome.kind != OutcomeKind::no_address || bio_link.empty()) {
    // Taken before the outcome is moved: the braces below evaluate left to right, so a call placed
    // there would read a moved-from object.
    std::string source = profile_email_source(outcome);
    return {std::move(outcome), std::move(source), std::move(bio_link)};
  }
  // The link, a content type or a server's message may carry terminal escapes.
  const auto read = [&](const std::string& link, std::string_view what, detail::LinkPageRole role) {
    note("    checking " + std::string(what) + ": " +
         platform::strip_control_characters(detail::bio_link_preview(link)));
    detail::BioLinkPage page = detail::read_bio_link_page(link, session, settings, role);
    if (!page.failure.empty())
      note("    " + std::string(what) + " not read: " + platform::strip_control_characters(page.failure));
    return page;
  };
  const detail::BioLinkPage page = read(bio_link, "link in bio", detail::LinkPageRole::link_in_bio);
  if (page.address)
    return {address_outcome(*page.address), std::string(EMAIL_SOURCE_BIO_LINK), std::move(bio_link)};
  // Remembered rather than reported at once, because an address on the contact page outranks a
  // form here.
  bool contact_form = page.contact_form;
  if (page.contact_link) {
    const detail::BioLinkPage contact =
        read(*page.contact_link, "contact page", detail::LinkPageRole::contact_page);
    if (contact.address)
      return {address_outcome(*contact.address), std::string(EMAIL_SOURCE_CONTACT_PAGE), std::move(bio_link)};
    // A contact page that could not be read has contact_form false, so a form on the first page
    // still counts.
    contact_form = contact_form || contact.contact_form;
  }
  if (contact_form) {
    note("    link in bio has a contact form, no address");
    // The kind stays no_address; only the reason changes.
    outcome.reason = std::string(REASON_CONTACT_FORM_ONLY);
  }
  // Also reached when the first page could not be read: the outcome is then unchanged, and the
  // failure appears only in the notes.
  return {std::move(outcome), {}, std::move(bio_link)};
}

}  // namespace pellmoor::discovery
