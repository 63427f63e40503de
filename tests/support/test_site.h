#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellmoor::test_support {

// A request as the site received it.
struct SiteRequest {
  std::string path;
  std::string query;  // the raw text after "?", empty when there is none
  std::vector<std::pair<std::string, std::string>> headers;  // by name
  int client_port = 0;  // the same port for requests over one kept-alive connection

  // The first value of a header (names compare without case), or no value.
  std::optional<std::string> header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

// What the site answers. Text types (text/*, JSON, XML) are compressed by the
// server when the client accepts it; other types go out byte for byte.
struct SiteResponse {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;  // added as given, e.g. Location, Set-Cookie
  std::string body;

  // Timing for time-out tests; every wait ends early when the site stops.
  std::chrono::milliseconds delay{0};        // before the status line
  std::size_t chunk_size = 0;                // when set, the body goes out in chunks of this size,
  std::chrono::milliseconds chunk_pause{0};  // with this pause before every chunk but the first

  static SiteResponse redirect(std::string location, int status = 302);
};

using SiteHandler = std::function<SiteResponse(const SiteRequest&)>;

// An HTTPS server on 127.0.0.1 with a certificate of the test CA, listening on
// a free port from construction to destruction. Tests register what each path
// answers and read back every request it received. Unknown paths get 404.
class TestSite {
 public:
  TestSite();
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // https://127.0.0.1:{port} followed by `path_and_query`.
  std::string url(std::string_view path_and_query) const;
  // The port on 127.0.0.1 it listens on.
  std::uint16_t port() const;
  // The PEM file of the test CA, for HttpSettings::ca_bundle.
  std::string ca_bundle() const;

  void on(const std::string& path, SiteHandler handler);
  void on(const std::string& path, SiteResponse response);

  // Every request so far, in the order they arrived.
  std::vector<SiteRequest> requests() const;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace pellmoor::test_support
