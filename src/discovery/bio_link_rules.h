#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pellmoor::discovery {

// Which links of a profile are worth following, decided from the text alone;
// fetching them is bio_link's.

// Longer links are not followed.
inline constexpr std::size_t MAX_BIO_LINK_LENGTH = 2048;

namespace detail {

// The link to follow for a link text of a profile: trimmed, "https://" put
// before a link without a scheme, and kept only when it is an http or https
// URL of at most MAX_BIO_LINK_LENGTH characters whose host is not the
// service's own domain or a subdomain of it. The service's wrapper of an
// outside link ("/link/v2?...&target=URL") gives way to its target, once.
std::optional<std::string> kept_bio_link(std::string_view text);

// The first link in a bio's text that kept_bio_link keeps: an http or https
// URL, or a link-page host of LINK_PAGE_HOSTS followed by a path.
std::optional<std::string> find_bio_link_in_text(std::string_view bio);

}  // namespace detail

}  // namespace pellmoor::discovery
