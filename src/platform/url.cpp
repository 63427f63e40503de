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
  curl_library().free(text);
  return value;
}

}  // namespace

std::optional<HttpUrl> parse_http_url(std::string_view text) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_library().url());
  if (!url || text.find('\0') != std::string_view::npos) return std::nullopt;
  if (curl_library().url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK)
    return std::nullopt;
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

}  // namespace pellmoor::platform
