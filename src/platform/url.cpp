/*
 * Splits, resolves and decodes URLs, leaving the parsing to libcurl's URL functions, reached
 * through curl_library(). Each call makes its own handle, which Url releases on every return path.
 * resolve_http_url passes its result through parse_http_url, so both accept the same URLs.
 */
#include "platform/url.h"

#include <memory>

#include "platform/ascii.h"
#include "platform/curl_library.h"

namespace pellmoor::platform {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const noexcept { curl_library().url_cleanup(url); }
};

// A part of the URL, or no value when it has none.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_library().url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  // libcurl allocated this text, so it goes back through libcurl's free, after the copy is made.
  curl_library().free(text);
  return value;
}

using Url = std::unique_ptr<CURLU, UrlDeleter>;

// libcurl reads a URL set onto one it already holds as relative to it.
bool set_url(const Url& url, std::string_view text) {
  // c_str() would end at an embedded null and libcurl would judge a shorter URL than the caller
  // gave, so such text is refused. A handle that could not be made also gives false.
  return url && text.find('\0') == std::string_view::npos &&
         curl_library().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view text) {
  const Url url(curl_library().url());
  if (!set_url(url, text)) return std::nullopt;
  std::optional<std::string> scheme = part(url.get(), CURLUPART_SCHEME);
  std::optional<std::string> host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  *scheme = ascii_lowercase(*scheme);
  if (*scheme != "http" && *scheme != "https") return std::nullopt;
  if (part(url.get(), CURLUPART_USER) || part(url.get(), CURLUPART_PASSWORD)) return std::nullopt;

  HttpUrl parsed{std::move(*scheme), ascii_lowercase(*host), part(url.get(), CURLUPART_PATH).value_or("/")};
  if (const std::optional<std::string> query = part(url.get(), CURLUPART_QUERY)) parsed.path += "?" + *query;
  return parsed;
}

std::string percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int high = i + 2 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    // Decoding is a single pass: "%41%zz" gives "A%zz", and "%2541" gives "%41", which is not
    // decoded again.
    if (text[i] == '%' && high >= 0 && low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

std::optional<std::string> resolve_http_url(std::string_view base, std::string_view reference) {
  const Url url(curl_library().url());
  if (!set_url(url, base) || !set_url(url, reference) ||
      curl_library().url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0) != CURLUE_OK)
    return std::nullopt;
  std::optional<std::string> resolved = part(url.get(), CURLUPART_URL);
  if (!resolved || !parse_http_url(*resolved)) return std::nullopt;
  return resolved;
}

}  // namespace pellmoor::platform
