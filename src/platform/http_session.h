#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellmoor::platform {

// Sent when the caller gives no User-Agent of its own.
inline constexpr std::string_view DEFAULT_USER_AGENT = "Pellmoor";

// Request headers in sending order; names and values go out exactly as given.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Fixed for the life of a session. The program keeps the defaults; tests
// trust their own CA and lower the limits.
struct HttpSettings {
  std::string ca_bundle;  // PEM file of the trusted CAs; empty: the system's store
  long max_redirects = 30;
  std::size_t max_body_bytes = std::size_t{32} << 20U;  // after decompression
  // Tests: a port on 127.0.0.1 that the public-address guard lets through
  // (the local test site); zero for none.
  std::uint16_t guard_exempt_port = 0;
};

struct RequestOptions {
  std::chrono::milliseconds connect_timeout{15'000};
  // Longest wait for the next bytes once the request is on its way.
  std::chrono::milliseconds read_timeout{15'000};
  // The whole request, redirects included: a server that sends a byte now and
  // then keeps each wait short and would otherwise never be given up on. A
  // body still coming at this point is a TransportError.
  std::chrono::milliseconds total_timeout{60'000};
  // Tighter limits than the session's, for this request alone.
  std::optional<long> max_redirects = std::nullopt;
  std::optional<std::size_t> max_body_bytes = std::nullopt;
  // Past the body limit, keep what came so far instead of failing.
  bool keep_truncated_body = false;
  // For URLs that a stranger wrote: every connection of the request, redirects
  // included, is refused unless the address actually connected to is public.
  // Such requests never use a proxy, and keep a connection pool of their own,
  // so they never reuse a connection that was made without this check.
  bool public_addresses_only = false;
  // Only https, for the request and every redirect: any other scheme is a TransportError.
  bool https_only = false;
  // Once stop is requested, the request ends at once, in whatever phase, with
  // a StoppedError. For a thread whose owner is going away; a request that
  // must complete gets none.
  std::stop_token stop = {};
};

struct HttpResponse {
  long status = 0;
  std::string url;           // the final URL after redirects
  std::string content_type;  // as the server sent it; empty when it sent none
  std::string text;          // the body, decoded by the charset that it declares
};

// One libcurl handle kept for many requests, so cookies set by one response
// are sent with the later ones and connections are reused. Only http and
// https are fetched, certificates are verified, and every failure of the
// transfer is a TransportError, except one ended by its stop token
// (StoppedError). A session serves one thread at a time; a
// single request outside any session is a fresh session used once.
class HttpSession {
 public:
  explicit HttpSession(HttpSettings settings = {});
  ~HttpSession();
  HttpSession(HttpSession&& other) noexcept;
  HttpSession& operator=(HttpSession&& other) noexcept;
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // GET following redirects. Throws ValidationError for a header that cannot
  // be sent as given and TransportError when the transfer fails.
  HttpResponse get(const std::string& url, const HttpHeaders& headers = {},
                   const RequestOptions& options = {});

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The body as UTF-8 text, read in the charset that the Content-Type value
// declares (UTF-8 when it declares none or one unknown to ICU). Bytes that the
// charset cannot decode become U+FFFD.
std::string decode_body(std::string_view bytes, std::string_view content_type);

}  // namespace pellmoor::platform
