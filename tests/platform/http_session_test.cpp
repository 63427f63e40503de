#include "platform/http_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "support/scoped_environment.h"
#include "support/system_files.h"
#include "support/test_site.h"

namespace pellmoor::platform {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnvironment;
using test_support::SiteRequest;
using test_support::SiteResponse;
using test_support::TestSite;
using ::testing::HasSubstr;

constexpr auto SITE_STALL = 10s;  // far beyond every time-out below; the site cuts it short when it stops

// Compresses the data in one deflate call. That works because the output buffer is sized by
// deflateBound first, so Z_FINISH has room for the whole stream and must return Z_STREAM_END.
std::string gzip(const std::string& data) {
  z_stream stream{};
  // Window bits of 15 ask for the largest window, 32 KiB; adding 16 makes zlib write a gzip header
  // and trailer instead of the zlib ones, which is what Content-Encoding: gzip needs.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string compressed(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
  // next_in is a pointer to non-const data, hence the cast; deflate only reads from it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  // The bound is usually larger than the result, so the padding behind the bytes really written is
  // cut off.
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  // Thrown only after deflateEnd, so the stream's memory is released on failure too.
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return compressed;
}

#ifdef _WIN32
using Socket = SOCKET;
using SocketLength = int;
constexpr Socket NO_SOCKET = INVALID_SOCKET;
void close_socket(Socket socket) {
  ::closesocket(socket);
}
// Waits up to `milliseconds` for a connection to accept.
bool wait_for_connection(Socket socket, int milliseconds) {
  // WSAPoll returns 0 at the time-out and a negative value on error, so both count as no
  // connection.
  WSAPOLLFD ready{socket, POLLRDNORM, 0};
  return ::WSAPoll(&ready, 1, milliseconds) > 0;
}
// Limits each later recv on the socket to one second, so that a client that keeps its connection
// open without sending cannot hold the server thread for good. Windows takes the limit as a DWORD
// of milliseconds.
void set_receive_patience(Socket socket) {
  const DWORD patience_ms = 1000;
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&patience_ms),
               sizeof patience_ms);
}
constexpr int SEND_FLAGS = 0;
using SendLength = int;
#else
using Socket = int;
using SocketLength = socklen_t;
// POSIX socket calls report failure as -1, while Winsock has its own INVALID_SOCKET; callers
// compare with this name on both.
constexpr Socket NO_SOCKET = -1;
void close_socket(Socket socket) {
  ::close(socket);
}
bool wait_for_connection(Socket socket, int milliseconds) {
  // A listening socket becomes readable when a connection is waiting to be accepted.
  pollfd ready{socket, POLLIN, 0};
  return ::poll(&ready, 1, milliseconds) > 0;
}
void set_receive_patience(Socket socket) {
  // One second and no microseconds: POSIX takes a timeval here where Windows takes milliseconds.
  const timeval patience{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
}
// Without this flag, sending to a client that has already closed its end would raise SIGPIPE and
// kill the test process. Clients here do hang up early, so a failed send must stay an ordinary
// error. Windows has no such signal.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
using SendLength = std::size_t;
#endif

// A TCP socket listening on a free port of 127.0.0.1.
class LoopbackListener {
 public:
  // Leaves the socket bound and listening, with its port known, or throws. Clients can connect as
  // soon as this returns, even before anybody calls accept, because the kernel completes the TCP
  // connection for the backlog.
  LoopbackListener() {
#ifdef _WIN32
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);  // counted, so the test site's own start is kept
#endif
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the address leaves the port at 0, which asks the kernel to pick a free one, so that
    // tests running side by side do not collide.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    SocketLength length = sizeof address;
    // The order matters and || keeps it: each call needs the one before to have succeeded.
    // getsockname comes last and overwrites the address with the one really bound, which holds the
    // port the kernel chose.
    if (socket_ == NO_SOCKET || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(socket_, 4) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    // The port is kept in network byte order in the address, so it is turned round before it goes
    // into a URL.
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    close_socket(socket_);
#ifdef _WIN32
    ::WSACleanup();
#endif
  }
  // The object owns its socket; a copy would close the same one a second time.
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  Socket socket() const {
    return socket_;
  }
  std::uint16_t port() const {
    return port_;
  }

 private:
  Socket socket_ = NO_SOCKET;
  std::uint16_t port_ = 0;
};

// A port whose connections the kernel accepts but nobody ever answers, so a
// TLS handshake with it never ends.
class SilentPort {
 public:
  // Uses https so that the client opens with a TLS handshake: the TCP connection succeeds from the
  // backlog, and the wait for the server's part of the handshake is what goes on.
  std::string url() const { return "https://127.0.0.1:" + std::to_string(listener_.port()) + "/"; }

 private:
  LoopbackListener listener_;
};

// The head of the next request on `client`, or empty when the client sent
// none within its patience.
std::string read_request_head(Socket client) {
  std::string head;
  char buffer[1024];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const auto received = ::recv(client, buffer, sizeof buffer, 0);
    // Zero means the client closed the connection and a negative value an error or the receive
    // time-out. A head that had only partly arrived is dropped, so callers see either a complete
    // head or an empty string.
    if (received <= 0) return {};
    head.append(buffer, static_cast<std::size_t>(received));
  }
  return head;
}

void send_text(Socket client, std::string_view text) {
  ::send(client, text.data(), static_cast<SendLength>(text.size()), SEND_FLAGS);
}

// A plain HTTP server on 127.0.0.1 that takes one connection at a time and
// hands it to `serve_connection`, which closes it.
class LoopbackServer {
 public:
  // The handler runs on the server's thread, not the test's, so whatever it shares with the test
  // body needs a lock or an atomic.
  explicit LoopbackServer(std::function<void(Socket)> serve_connection)
      : serve_connection_(std::move(serve_connection)), thread_([this] { serve(); }) {}
  ~LoopbackServer() {
    // The flag is looked at between connections only, so the join waits for a handler in progress.
    // Handlers that read with read_request_head get out by themselves once the client hangs up or
    // stays silent for a second.
    stopping_ = true;
    thread_.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  std::uint16_t port() const { return listener_.port(); }

 private:
  void serve() {
    while (!stopping_) {
      // The short wait is what lets the loop notice stopping_: a blocking accept would never
      // return without another client, and the destructor would hang in join. An idle server thus
      // stops within about 20 ms.
      if (!wait_for_connection(listener_.socket(), 20)) continue;
      const Socket client = ::accept(listener_.socket(), nullptr, nullptr);
      if (client == NO_SOCKET) continue;
      // Must come before the handler, which relies on this limit when it reads.
      set_receive_patience(client);
      serve_connection_(client);
      // Closing happens here for every handler, so a handler drops its client simply by returning
      // and must not close the socket itself.
      close_socket(client);
    }
  }

  LoopbackListener listener_;
  std::function<void(Socket)> serve_connection_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last, so that it starts once the rest is ready
};

// A forward proxy that notes the request line of everything it is asked and
// turns every request away.
class RecordingProxy {
 public:
  std::string url() const { return server_.url(); }
  std::uint16_t port() const { return server_.port(); }

  // Returns a copy made under the lock, since the server thread may append at any moment.
  std::vector<std::string> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Notes the request before answering it. A client that has the 502 can therefore count on
  // finding its request in the list, with no need to wait.
  void refuse(Socket client) {
    const std::string head = read_request_head(client);
    {
      const std::lock_guard lock(mutex_);
      // The request line is what stands before the first line break. A client that connects
      // without sending a full head leaves an empty entry, so even a bare connection shows up in
      // the count.
      requests_.push_back(head.substr(0, head.find("\r\n")));
    }
    send_text(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }

  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  // Being last, it is also destroyed first: its thread is joined while the mutex and the list
  // still exist.
  LoopbackServer server_{[this](Socket client) { refuse(client); }};  // last, as it starts serving at once
};

SiteResponse page(std::string body, std::string content_type = "text/html; charset=utf-8") {
  SiteResponse response;
  response.body = std::move(body);
  response.content_type = std::move(content_type);
  return response;
}

// GoogleTest builds a new fixture for each test, so the site's routes and its list of requests
// start afresh and tests can count requests exactly.
class HttpSessionTest : public ::testing::Test {
 protected:
  // Names the test site's CA, without which the site's certificate would be refused. Tests that
  // need other settings start from these and change a field before they open the session.
  HttpSettings trusting_settings() const {
    HttpSettings settings;
    settings.ca_bundle = site.ca_bundle();
    return settings;
  }

  HttpSession trusting_session() const { return HttpSession(trusting_settings()); }

  TestSite site;
};

#ifdef __linux__
// Commands that never fetch start without libcurl and the libraries it pulls in.
// (Elsewhere the program links it.)
TEST(HttpLibraryTest, LibcurlIsLoadedByTheFirstSession) {
  const auto libcurl_is_mapped = [] {
    // Linux lists every file mapped into the process here, shared libraries by their path, so a
    // search for the name tells whether the library is loaded.
    std::ifstream maps("/proc/self/maps");
    return std::string(std::istreambuf_iterator<char>(maps), {}).find("/libcurl") != std::string::npos;
  };
  // The library may stay mapped once loaded, so the first-load check means something only when no
  // earlier test in this process opened a session.
  if (libcurl_is_mapped()) GTEST_SKIP() << "an earlier test of this process opened a session";
  const HttpSession session;
  EXPECT_TRUE(libcurl_is_mapped());
}
#endif

TEST_F(HttpSessionTest, ReportsStatusFinalUrlAndBodyOfEveryStatus) {
  site.on("/page", page("<p>hello</p>"));
  site.on("/gone", [](const SiteRequest&) {
    SiteResponse response = page("not here");
    response.status = 404;
    return response;
  });
  HttpSession session = trusting_session();

  const HttpResponse ok = session.get(site.url("/page?lang=en"));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.url, site.url("/page?lang=en"));
  EXPECT_EQ(ok.text, "<p>hello</p>");

  const HttpResponse missing = session.get(site.url("/gone"));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.text, "not here");

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 2U);
  EXPECT_EQ(requests[0].query, "lang=en");
  // A TCP connection keeps its client port, so equal ports on both requests show that no second
  // connection was opened. This also shows that a 404 does not cost the session its connection.
  EXPECT_EQ(requests[0].client_port, requests[1].client_port) << "the connection is reused";
}

// Sends the same page request twice from one session, first with headers and then without. The
// second shows both the defaults and that nothing was carried over from the first.
TEST_F(HttpSessionTest, SendsTheCallerHeadersExactlyAndItsDefaultsOtherwise) {
  site.on("/page", page("ok"));
  HttpSession session = trusting_session();
  const HttpHeaders headers = {
      {"User-Agent", "Mozilla/5.0 (iPhone; CPU iPhone OS 17_4_1 like Mac OS X) Mobile/15E148"},
      {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
      {"Accept-Language", "en-US,en;q=0.9"},
      {"X-Trace", "a  b;c=\"d\""},
  };

  session.get(site.url("/page"), headers);
  session.get(site.url("/page"));

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 2U);
  for (const auto& [name, value] : headers) {
    EXPECT_EQ(requests[0].header(name), value) << name;
    // The count catches a default sent alongside the caller's value, which a look at the value
    // alone could miss.
    EXPECT_EQ(requests[0].header_count(name), 1U) << name;
  }
  EXPECT_EQ(requests[1].header("User-Agent"), DEFAULT_USER_AGENT);
  EXPECT_EQ(requests[1].header("Accept"), "*/*");
  EXPECT_NE(requests[1].header("Accept-Encoding").value_or("").find("gzip"), std::string::npos);
  EXPECT_FALSE(requests[1].header("X-Trace")) << "headers belong to one request";
}

// Covers an empty name, a space and a colon inside a name, and a line break in a value, which
// would start a second header. The path needs no route, because the refusal must come before
// anything is sent.
TEST_F(HttpSessionTest, RefusesHeadersThatCannotGoOutAsGiven) {
  const HttpHeaders cases[] = {
      {{"", "value"}},
      {{"Bad Name", "value"}},
      {{"X-Colon:", "value"}},
      {{"X-Injected", "a\r\nCookie: stolen"}},
  };
  HttpSession session = trusting_session();
  for (const auto& headers : cases) {
    EXPECT_THROW(session.get(site.url("/page"), headers), ValidationError) << headers[0].first;
  }
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(HttpSessionTest, KeepsCookiesWithinOneSessionOnly) {
  site.on("/login", [](const SiteRequest&) {
    SiteResponse response = page("welcome");
    response.headers.emplace_back("Set-Cookie", "sid=abc123; Path=/; Secure; HttpOnly");
    return response;
  });
  site.on("/profile", page("profile"));

  HttpSession first = trusting_session();
  first.get(site.url("/login"));
  // Moving the session must take its cookies along: the next request, made from the new object,
  // still has to carry sid.
  HttpSession moved = std::move(first);
  moved.get(site.url("/profile"));
  trusting_session().get(site.url("/profile"));

  const auto requests = site.requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_FALSE(requests[0].header("Cookie"));
  EXPECT_EQ(requests[1].header("Cookie"), "sid=abc123");
  EXPECT_FALSE(requests[2].header("Cookie")) << "another session has its own cookies";
}

TEST_F(HttpSessionTest, FollowsUpToThirtyRedirects) {
  // /hop?n=N redirects to /hop?n=N-1 until N is 0.
  site.on("/hop", [this](const SiteRequest& request) {
    // The query is "n=30" or the like, so skipping two characters leaves the number.
    const int left = std::stoi(request.query.substr(2));
    if (left == 0) return page("arrived");
    return SiteResponse::redirect(site.url("/hop?n=" + std::to_string(left - 1)), left % 2 == 0 ? 301 : 302);
  });
  HttpSession session = trusting_session();

  // Counting down from 30 to 0 takes exactly 30 redirects, the most allowed; starting from 31
  // needs one more and must fail.
  const HttpResponse response = session.get(site.url("/hop?n=30"));
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.url, site.url("/hop?n=0"));
  EXPECT_EQ(response.text, "arrived");

  EXPECT_THROW(session.get(site.url("/hop?n=31")), TransportError);
}

// The rule has to hold for redirect targets too, so two cases name the scheme directly and two
// reach it through a page of the site.
TEST_F(HttpSessionTest, FetchesOnlyHttpAndHttps) {
  site.on("/to-file", SiteResponse::redirect("file:///etc/passwd"));
  site.on("/to-ftp", SiteResponse::redirect("ftp://127.0.0.1/release.zip"));
  const struct {
    std::string url;
    const char* scheme;
  } cases[] = {
      {"file:///etc/passwd", "file"},
      {"ftp://127.0.0.1/release.zip", "ftp"},
      {site.url("/to-file"), "file"},
      {site.url("/to-ftp"), "ftp"},
  };
  HttpSession session = trusting_session();
  for (const auto& [url, scheme] : cases) {
    try {
      session.get(url);
      ADD_FAILURE() << url << " was fetched";
    } catch (const TransportError& error) {
      // Refused for its scheme, not merely failing to connect.
      EXPECT_NE(std::string(error.what()).find(scheme), std::string::npos) << url << ": " << error.what();
    }
  }
}

TEST_F(HttpSessionTest, EndsAStalledResponseAtTheReadTimeOut) {
  struct Case {
    const char* name;
    SiteResponse response;
  };
  // The two responses stall at different points: the first holds back everything, the second sends
  // 16 of its 64 bytes and then pauses, so that data has already arrived when the wait begins.
  SiteResponse before_status = page("late");
  before_status.delay = SITE_STALL;
  SiteResponse mid_body = page(std::string(64, 'x'), "application/octet-stream");
  mid_body.chunk_size = 16;
  mid_body.chunk_pause = SITE_STALL;
  const Case cases[] = {{"before the status line", before_status}, {"in the middle of the body", mid_body}};

  // One session serves both cases, so the second also shows that a timed-out request does not
  // spoil the next.
  HttpSession session = trusting_session();
  RequestOptions options;
  options.read_timeout = 300ms;
  for (const auto& [name, response] : cases) {
    site.on("/stall", response);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(session.get(site.url("/stall"), {}, options), TransportError) << name;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 300ms) << name;
    EXPECT_LT(elapsed, 2s) << name;
  }
}

TEST_F(HttpSessionTest, EndsAStalledTlsHandshakeAtTheConnectTimeOut) {
  const SilentPort silent;
  RequestOptions options;
  options.connect_timeout = 300ms;
  // Far longer than the connect time-out, so that an end within two seconds can only come from the
  // connect time-out: the TLS handshake counts as connecting, although TCP is already connected.
  options.read_timeout = 10s;

  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(trusting_session().get(silent.url(), {}, options), TransportError);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, 300ms);
  EXPECT_LT(elapsed, 2s);
}

// Counterpart of the stall test: the body takes longer than the read time-out as a whole, but
// every chunk restarts the wait, so the fetch must succeed.
TEST_F(HttpSessionTest, ReadTimeOutBoundsEachWaitNotTheWholeResponse) {
  SiteResponse trickle = page("0123456789abcdef", "application/octet-stream");
  trickle.chunk_size = 2;
  trickle.chunk_pause = 100ms;  // eight chunks: 700 ms in all, never 500 ms without data
  site.on("/trickle", trickle);
  RequestOptions options;
  options.read_timeout = 500ms;

  EXPECT_EQ(trusting_session().get(site.url("/trickle"), {}, options).text, "0123456789abcdef");
}

// Every wait is shorter than the read time-out, yet the whole request,
// redirects included, ends at its total time-out.
TEST_F(HttpSessionTest, TotalTimeOutEndsATrickleAndAChainOfSlowRedirects) {
  SiteResponse trickle = page(std::string(60, 'x'), "application/octet-stream");
  trickle.chunk_size = 1;
  trickle.chunk_pause = 50ms;  // 3 s in all, never more than 50 ms without data
  site.on("/trickle", trickle);
  // /slow-N and /fast-N redirect to N-1 after their delay; 0 is the page.
  for (const auto& [chain, delay] : {std::pair{"/slow-", 1400ms}, {"/fast-", 150ms}}) {
    // Hop 3 leads through 2 and 1 to 0, so starting at 3 makes four requests, each answered after
    // the chain's delay.
    for (int hop = 0; hop <= 3; ++hop) {
      SiteResponse response =
          hop == 0 ? page("arrived") : SiteResponse::redirect(site.url(chain + std::to_string(hop - 1)));
      response.delay = delay;
      site.on(chain + std::to_string(hop), response);
    }
  }

  RequestOptions options;
  // Longer than any single wait, 1400 ms at most, so that the read time-out cannot be what ends
  // these requests.
  options.read_timeout = 2s;
  options.total_timeout = 1500ms;
  HttpSession session = trusting_session();
  // On the slow chain the first answer comes at 1400 ms and the second would come at 2800 ms, so
  // the limit of 1500 ms strikes during the second request. A limit counted afresh for each
  // redirect would let the chain through.
  for (const char* path : {"/trickle", "/slow-3"}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(session.get(site.url(path), {}, options), TransportError) << path;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, options.total_timeout) << path;
    EXPECT_LT(elapsed, options.total_timeout + 1s) << path;
  }
  // Four answers of 150 ms make about 600 ms, well within the total: redirects as such do not trip
  // the limit.
  EXPECT_EQ(session.get(site.url("/fast-3"), {}, options).text, "arrived");
  EXPECT_EQ(RequestOptions().total_timeout, 60s);
  EXPECT_EQ(RequestOptions().read_timeout, 15s);
}

// A stop ends the request at once whatever it is waiting for, long before any
// time-out, and leaves the session usable.
TEST_F(HttpSessionTest, StopEndsTheRequestInEveryPhase) {
  SiteResponse before_status = page("late");
  before_status.delay = SITE_STALL;
  SiteResponse mid_body = page(std::string(64, 'x'), "application/octet-stream");
  mid_body.chunk_size = 16;
  mid_body.chunk_pause = SITE_STALL;
  site.on("/before-status", before_status);
  site.on("/mid-body", mid_body);
  site.on("/page", page("here"));
  const SilentPort silent;
  const struct {
    const char* name;
    std::string url;
    std::chrono::milliseconds stop_after;  // negative: stopped before the request
  } cases[] = {
      {"stopped before the request", site.url("/page"), -1ms},
      {"in a TLS handshake", silent.url(), 200ms},
      {"before the status line", site.url("/before-status"), 200ms},
      {"in the middle of the body", site.url("/mid-body"), 200ms},
  };
  HttpSession session = trusting_session();
  for (const auto& item : cases) {
    std::stop_source stop;
    RequestOptions options;
    // Both time-outs are set to the length of the stall, far above the three seconds allowed
    // below, so only the stop can end the request in time.
    options.connect_timeout = SITE_STALL;
    options.read_timeout = SITE_STALL;
    options.stop = stop.get_token();
    if (item.stop_after < 0ms) stop.request_stop();
    // Before the thread starts, so that its delay lies within the time measured.
    const auto start = std::chrono::steady_clock::now();
    // Stops the request from a second thread while get blocks this one. It is declared after the
    // stop source and joins at the end of the iteration, so the references it captures stay valid.
    std::jthread stop_button([&] {
      if (item.stop_after < 0ms) return;
      std::this_thread::sleep_for(item.stop_after);
      stop.request_stop();
    });
    EXPECT_THROW(session.get(item.url, {}, options), StoppedError) << item.name;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The negative marker of the first case is raised to zero, as that request may end at once;
    // the others must not end before the stop was asked for.
    EXPECT_GE(elapsed, std::max(item.stop_after, 0ms)) << item.name;
    EXPECT_LT(elapsed, 3s) << item.name;
    // Same session without a stop token: the ended request must leave nothing behind that breaks
    // the next one.
    EXPECT_EQ(session.get(site.url("/page")).text, "here") << item.name;
  }
}

TEST_F(HttpSessionTest, CapsTheDecodedBodyWhileReceiving) {
  HttpSettings settings = trusting_settings();
  settings.max_body_bytes = 64 * 1024;
  // 16 MiB of zeros shrink to far less than the 64 KiB cap, which the assertion below confirms. A
  // check of the bytes received would let this body pass; only one of the decoded size refuses it.
  const std::string bomb = gzip(std::string(std::size_t{16} << 20U, '\0'));
  ASSERT_LT(bomb.size(), settings.max_body_bytes);
  SiteResponse bomb_response = page(bomb, "application/octet-stream");
  bomb_response.headers.emplace_back("Content-Encoding", "gzip");
  site.on("/at-cap", page(std::string(settings.max_body_bytes, 'a'), "application/octet-stream"));
  site.on("/over-cap", page(std::string(settings.max_body_bytes + 1, 'a'), "application/octet-stream"));
  site.on("/compressed-over-cap", page(std::string(settings.max_body_bytes + 1, 'a'), "text/plain"));
  site.on("/bomb", bomb_response);
  HttpSession session(settings);

  // The cap is inclusive: 65536 bytes pass, and 65537 are refused.
  EXPECT_EQ(session.get(site.url("/at-cap")).text.size(), settings.max_body_bytes);
  for (const char* path : {"/over-cap", "/compressed-over-cap", "/bomb"}) {
    EXPECT_THROW(session.get(site.url(path)), TransportError) << path;
  }
}

// Shows that get itself applies the charset from the Content-Type header: the single byte E9
// becomes the UTF-8 pair C3 A9, while a body without a declared charset is read as UTF-8.
TEST_F(HttpSessionTest, DecodesTheBodyByItsDeclaredCharset) {
  site.on("/latin1", page("caf\xE9", "text/html; charset=ISO-8859-1"));
  site.on("/undeclared", page("caf\xC3\xA9", "text/plain"));
  HttpSession session = trusting_session();

  EXPECT_EQ(session.get(site.url("/latin1")).text, "caf\xC3\xA9");
  EXPECT_EQ(session.get(site.url("/undeclared")).text, "caf\xC3\xA9");
}

TEST(DecodeBodyTest, ReadsTheDeclaredCharsetAndReplacesWhatItCannotDecode) {
  struct Case {
    const char* content_type;
    std::string bytes;
    std::string text;
  };
  const std::string cafe = "caf\xC3\xA9";
  // An absent or unknown charset falls back to UTF-8. Undecodable bytes become U+FFFD, written EF
  // BF BD: the cut-off sequence E3 81 gives one, whereas C0 AF gives two, as neither byte can
  // begin or continue a valid character there. The literals with a following b are split because b
  // is a hex digit and would be read as part of the escape.
  const Case cases[] = {
      {"text/html; charset=ISO-8859-1", "caf\xE9", cafe},
      {"text/html;charset=\"iso-8859-1\"", "caf\xE9", cafe},
      {"text/html; Charset = latin1 ; q=1", "caf\xE9", cafe},
      {"text/html; charset=windows-1252", "\x80", "\xE2\x82\xAC"},
      {"text/html; charset=Shift_JIS", "\x82\xA0", "\xE3\x81\x82"},
      {"text/html", cafe, cafe},
      {"", cafe, cafe},
      {"text/html; charset=x-no-such-charset", cafe, cafe},
      {"text/html; charset=utf-8",
       "a\xFF"
       "b\xE3\x81",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"text/html", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"text/plain; charset=us-ascii", "a\x80", "a\xEF\xBF\xBD"},
      {"text/html; charset=Shift_JIS", "a\x80", "a\xEF\xBF\xBD"},  // ICU alone would give U+001A
  };
  for (const auto& [content_type, bytes, text] : cases) {
    EXPECT_EQ(decode_body(bytes, content_type), text) << content_type << " / " << bytes;
  }
}

// Through a proxy the guard would judge the proxy's address, not the link's own
// host; requests without the guard still go through the proxy the environment names.
TEST_F(HttpSessionTest, GuardedRequestsNeverGoThroughAProxy) {
  const RecordingProxy proxy;
  HttpSettings settings = trusting_settings();
  // Keeps the guard from refusing the proxy's own loopback address. Otherwise a guarded request
  // wrongly sent to the proxy would be refused as well, and the test could not tell the
  // difference.
  settings.guard_exempt_port = proxy.port();  // stands for a proxy on a public address
  RequestOptions guarded;
  guarded.public_addresses_only = true;
  // The site's port is not exempt, so the guard must refuse this address. The same text is later
  // looked for in the request line the proxy noted.
  const std::string target = "127.0.0.1:" + std::to_string(site.port());
  const struct {
    const char* variable;
    std::string url;
  } cases[] = {
      {"https_proxy", "https://" + target + "/page"},
      {"ALL_PROXY", "https://" + target + "/page"},
      {"http_proxy", "http://" + target + "/page"},
  };
  for (const auto& [variable, url] : cases) {
    ScopedEnvironment environment;
    for (const char* name :
         {"https_proxy", "HTTPS_PROXY", "http_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      environment.set(name, std::nullopt);
    }
    environment.set(variable, proxy.url());
    HttpSession session(settings);
    // The proxy serves all the cases and its list keeps growing, so each case compares with the
    // count at its start.
    const std::size_t asked_before = proxy.requests().size();

    try {
      session.get(url, {}, guarded);
      ADD_FAILURE() << variable << ": a loopback link was fetched";
    } catch (const TransportError& error) {
      EXPECT_THAT(error.what(), HasSubstr("Refused to connect to a loopback address (127.0.0.1)"))
          << variable;
    }
    EXPECT_EQ(proxy.requests().size(), asked_before) << variable << ": the guarded request reached the proxy";

    // The same URL without the guard is the control: it proves that the variable does lead to the
    // proxy, without which the unchanged count above would mean nothing. For https the 502 answers
    // the CONNECT and get throws; for plain http it may come back as an ordinary response, so both
    // outcomes are accepted.
    try {
      session.get(url);
    } catch (const TransportError&) {
      // The proxy turns it away; what counts is that it was asked.
    }
    const std::vector<std::string> asked = proxy.requests();
    ASSERT_EQ(asked.size(), asked_before + 1) << variable;
    // The request line names the target in either form, as host and port after CONNECT or within
    // the full URL of a plain GET.
    EXPECT_THAT(asked.back(), HasSubstr(target)) << variable;
  }
}

TEST_F(HttpSessionTest, RejectsACertificateThatNoTrustedCaSigned) {
  // Windows checks the chain in Schannel, which Wine's leaves unchecked.
  if (test_support::running_under_wine()) GTEST_SKIP() << "Wine's Schannel does not verify certificates";
  site.on("/page", page("secret"));
  HttpSession session;  // the system's store, which does not hold the test CA

  EXPECT_THROW(session.get(site.url("/page")), TransportError);
  EXPECT_TRUE(site.requests().empty()) << "nothing is sent before the certificate is verified";
}

// A server may close a kept-alive connection just as the next request goes
// out on it. Here every connection's second request meets that: each must be
// answered on a new connection, within the one call, however long the
// session lives.
TEST_F(HttpSessionTest, ARequestThatAKeptConnectionDropsUnansweredGoesOutAgainOnANewOne) {
  // Both counters are raised on the server's thread and read by the test, hence atomic.
  std::atomic<int> answered{0};
  std::atomic<int> dropped{0};
  const LoopbackServer server([&](Socket client) {
    if (read_request_head(client).empty()) return;
    // HTTP/1.1 without Connection: close tells the client that the connection stays open, and the
    // Content-Length ends the body, so the session keeps the connection for its next request.
    send_text(client, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    ++answered;
    // Reads the second request and returns without an answer, upon which the server closes the
    // connection. An empty head means that the client sent nothing more, which is not counted.
    if (!read_request_head(client).empty()) ++dropped;
  });
  HttpSession session;
  constexpr int REQUESTS = 12;  // beyond the few such retries that libcurl makes by itself in a session
  for (int i = 0; i < REQUESTS; ++i) {
    const HttpResponse response = session.get(server.url() + "/p");
    EXPECT_EQ(response.status, 200) << "request " << i;
    EXPECT_EQ(response.text, "ok") << "request " << i;
  }
  EXPECT_EQ(answered, REQUESTS);
  // The first connection answers request 1 and drops request 2, the next answers request 2 and
  // drops request 3, and so on. Twelve requests thus take twelve connections, and the last has no
  // further request to drop.
  EXPECT_EQ(dropped, REQUESTS - 1);
}

}  // namespace
}  // namespace pellmoor::platform
