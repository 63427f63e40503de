/*
 * Runs an HTTPS server inside the test process, answering from a table of handlers keyed by path
 * and keeping a record of what it received. A thread of its own listens, and cpp-httplib calls
 * serve() on its worker threads while the test uses on() and requests(), so the shared state sits
 * behind one mutex. serve() records a request, finds its handler, waits out the delay and then
 * sends the answer. Destruction first ends the waits, then stops the server and joins its thread.
 */
#include "support/test_site.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "support/test_data.h"

namespace pellmoor::test_support {
namespace {

// The four-iterator form of std::equal also demands equal lengths, so "Cookie" does not match
// "Cookies". The casts are needed because std::tolower is undefined for negative char values.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// cpp-httplib files the peer's address among the request headers; the client never sent these.
bool is_added_by_server(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

SiteRequest received(const httplib::Request& request) {
  SiteRequest result;
  result.path = request.path;
  result.client_port = request.remote_port;
  // The query is cut from the raw target at the first "?", so "/a?x=1?y" gives "x=1?y".
  const std::size_t question_mark = request.target.find('?');
  if (question_mark != std::string::npos) result.query = request.target.substr(question_mark + 1);
  for (const auto& [name, value] : request.headers) {
    if (!is_added_by_server(name)) result.headers.emplace_back(name, value);
  }
  return result;
}

}  // namespace

std::optional<std::string> SiteRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

std::size_t SiteRequest::header_count(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& header) {
    return equals_ignoring_case(header.first, name);
  }));
}

SiteResponse SiteResponse::redirect(std::string location, int status) {
  SiteResponse response;
  response.status = status;
  response.headers.emplace_back("Location", std::move(location));
  return response;
}

// The mutex guards stopping, handlers and requests. port needs no lock because it is set before
// the listening thread starts and stays the same afterwards.
struct TestSite::Server {
  httplib::SSLServer http;
  std::thread thread;
  std::atomic<bool> listen_returned{false};
  int port = -1;

  mutable std::mutex mutex;
  std::condition_variable stop_requested;
  bool stopping = false;
  std::map<std::string, SiteHandler> handlers;
  std::vector<SiteRequest> requests;

  Server(const std::string& certificate, const std::string& key) : http(certificate.c_str(), key.c_str()) {}

  // Waits `duration`, or less when the site stops; false when it stops.
  bool pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex);
    // wait_for releases the lock while it waits, so other requests go on. It tests the predicate
    // before sleeping, so a stop that came earlier is not missed and a zero duration returns at
    // once.
    return !stop_requested.wait_for(lock, duration, [this] { return stopping; });
  }

  void serve(const httplib::Request& request, httplib::Response& response) {
    SiteRequest site_request = received(request);
    SiteHandler handler;
    {
      const std::lock_guard lock(mutex);
      // Recording comes before the lookup and the delay, so requests() also shows unknown paths
      // and requests still waiting for their answer. The handler is copied out and called without
      // the lock, which lets it call on() or requests() without a deadlock.
      requests.push_back(site_request);
      const auto found = handlers.find(site_request.path);
      if (found != handlers.end()) handler = found->second;
    }
    if (!handler) {
      response.status = 404;
      response.set_content("Not found", "text/plain");
      return;
    }
    SiteResponse answer = handler(site_request);
    if (!pause(answer.delay)) {
      response.status = 503;
      return;
    }
    response.status = answer.status;
    for (const auto& [name, value] : answer.headers) response.set_header(name, value);
    if (answer.chunk_size == 0) {
      response.set_content(answer.body, answer.content_type.c_str());
      return;
    }
    // The provider runs after serve() has returned, so it must share ownership of the body instead
    // of referring to a local.
    auto body = std::make_shared<const std::string>(std::move(answer.body));
    response.set_chunked_content_provider(
        answer.content_type.c_str(), [this, body, size = answer.chunk_size, chunk_pause = answer.chunk_pause](
                                         std::size_t offset, httplib::DataSink& sink) {
          if (offset > 0 && !pause(chunk_pause)) return false;
          // A body of 10 bytes with chunk size 4 goes out as 4, 4 and 2 bytes at offsets 0, 4 and
          // 8. An empty body is done on the first call.
          const std::size_t length = std::min(size, body->size() - offset);
          sink.write(body->data() + offset, length);
          if (offset + length == body->size()) sink.done();
          return true;
        });
  }
};

TestSite::TestSite()
    : server_(std::make_unique<Server>(test_data_path("tls/server.pem"), test_data_path("tls/server.key"))) {
  Server& server = *server_;
  if (!server.http.is_valid()) throw std::runtime_error("The test site cannot load its certificate and key");
  // Short, so that stopping never waits long for an idle kept-alive connection.
  server.http.set_keep_alive_timeout(1);
  server.http.Get(".*", [&server](const httplib::Request& request, httplib::Response& response) {
    server.serve(request, response);
  });
  // Binding before the thread starts fixes the port for url(), and a failure can still throw while
  // there is no running thread to join.
  server.port = server.http.bind_to_any_port("127.0.0.1");
  if (server.port < 0) throw std::runtime_error("The test site cannot listen on 127.0.0.1");
  server.thread = std::thread([&server] {
    server.http.listen_after_bind();
    server.listen_returned = true;
  });
  // stop() is lost on a server that has not begun listening yet.
  while (!server.http.is_running() && !server.listen_returned) std::this_thread::yield();
}

TestSite::~TestSite() {
  {
    const std::lock_guard lock(server_->mutex);
    // The flag is set under the mutex so that a waiter cannot miss it between testing the
    // predicate and going to sleep. Waking the waiters before the join keeps long delays from
    // holding up destruction.
    server_->stopping = true;
  }
  server_->stop_requested.notify_all();
  server_->http.stop();
  server_->thread.join();
}

std::string TestSite::url(std::string_view path_and_query) const {
  return "https://127.0.0.1:" + std::to_string(server_->port) + std::string(path_and_query);
}

std::uint16_t TestSite::port() const {
  return static_cast<std::uint16_t>(server_->port);
}

std::string TestSite::ca_bundle() const {
  return test_data_path("tls/ca.pem");
}

void TestSite::on(const std::string& path, SiteHandler handler) {
  const std::lock_guard lock(server_->mutex);
  // Replaces an earlier handler for the path; a request already being answered keeps its own copy.
  server_->handlers[path] = std::move(handler);
}

void TestSite::on(const std::string& path, SiteResponse response) {
  on(path, [response = std::move(response)](const SiteRequest&) { return response; });
}

std::vector<SiteRequest> TestSite::requests() const {
  const std::lock_guard lock(server_->mutex);
  return server_->requests;
}

}  // namespace pellmoor::test_support
