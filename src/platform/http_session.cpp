#include "platform/http_session.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <iterator>

#include "platform/ascii.h"
#include "platform/curl_library.h"
#include "platform/errors.h"
#include "platform/network_address.h"
#include "platform/unicode.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace pellmoor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// How soon a request that may be stopped notices its stop.
constexpr auto STOP_CHECK_INTERVAL = std::chrono::milliseconds(50);

void check(CURLcode code) {
  if (code != CURLE_OK) throw TransportError(curl_library().easy_strerror(code));
}

TransportFailure failure_of(CURLcode code) noexcept {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return TransportFailure::timed_out;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return TransportFailure::name_not_resolved;
    case CURLE_COULDNT_CONNECT: return TransportFailure::refused;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return TransportFailure::tls;
    case CURLE_TOO_MANY_REDIRECTS: return TransportFailure::too_many_redirects;
    case CURLE_FILESIZE_EXCEEDED: return TransportFailure::too_large;
    default: return TransportFailure::other;
  }
}

void check(CURLMcode code) {
  if (code != CURLM_OK) throw TransportError(curl_library().multi_strerror(code));
}

void ensure_curl_initialized() {
  // A function-local static runs the process-wide set-up exactly once, even
  // when the first sessions are opened on several threads at a time.
  static const CURLcode code = curl_library().global_init(CURL_GLOBAL_DEFAULT);
  check(code);
}

struct EasyDeleter {
  void operator()(CURL* easy) const noexcept { curl_library().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const noexcept { curl_library().multi_cleanup(multi); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const noexcept { curl_library().slist_free_all(list); }
};

// RFC 9110 token characters; anything else would change the header on the wire.
bool is_header_name(std::string_view name) noexcept {
  if (name.empty()) return false;
  for (const char c : name) {
    if (!is_ascii_alphanumeric(c) && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos)
      return false;
  }
  return true;
}

bool is_header_value(std::string_view value) noexcept {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string header_line(const std::string& name, const std::string& value) {
  if (!is_header_name(name)) throw ValidationError("Invalid HTTP header name: " + quoted_literal(name));
  if (!is_header_value(value)) {
    throw ValidationError("Invalid value for the HTTP header " + quoted_literal(name));
  }
  // "Name:" alone would tell libcurl to drop the header; "Name;" sends it empty.
  return value.empty() ? name + ";" : name + ": " + value;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The charset parameter of a Content-Type value, without quotes; empty when absent.
std::string_view declared_charset(std::string_view content_type) {
  std::size_t start = content_type.find(';');
  while (start != std::string_view::npos) {
    const std::size_t end = content_type.find(';', start + 1);
    const std::string_view parameter = content_type.substr(start + 1, end - start - 1);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        equals_ignoring_ascii_case(trim_white_space(parameter.substr(0, equals)), "charset")) {
      std::string_view value = trim_white_space(parameter.substr(equals + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return value;
    }
    start = end;
  }
  return {};
}

// ICU's own substitute writes U+001A for a lone bad byte in some charsets
// (Shift_JIS, EUC-JP); text should show U+FFFD whatever the charset.
void substitute_replacement_character(const void* /*context*/, UConverterToUnicodeArgs* args,
                                      const char* /*bytes*/, int32_t /*length*/,
                                      UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;
  *error = U_ZERO_ERROR;
  static constexpr UChar REPLACEMENT_CHARACTER = 0xFFFD;
  ucnv_cbToUWriteUChars(args, &REPLACEMENT_CHARACTER, 1, 0, error);
}

void check_icu(UErrorCode error) {
  if (U_FAILURE(error))
    throw DecodingError(std::string("Cannot decode the response body: ") + u_errorName(error));
}

// The converter of a charset, or null when ICU does not know it.
icu::LocalUConverterPointer find_converter(const char* charset) {
  UErrorCode error = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open(charset, &error));
  if (U_FAILURE(error)) return icu::LocalUConverterPointer();
  return converter;
}

icu::LocalUConverterPointer utf8_converter() {
  UErrorCode error = U_ZERO_ERROR;
  icu::LocalUConverterPointer converter(ucnv_open("UTF-8", &error));
  check_icu(error);
  return converter;
}

}  // namespace

std::string decode_body(std::string_view bytes, std::string_view content_type) {
  const std::string charset(declared_charset(content_type));
  icu::LocalUConverterPointer source;
  if (!charset.empty()) source = find_converter(charset.c_str());
  if (source.isNull()) source = utf8_converter();
  if (ucnv_getType(source.getAlias()) == UCNV_UTF8 && is_valid_utf8(bytes)) return std::string(bytes);

  const icu::LocalUConverterPointer target = utf8_converter();
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(source.getAlias(), substitute_replacement_character, nullptr, nullptr, nullptr, &error);
  check_icu(error);

  std::string text(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* written = text.data();
  const char* read = bytes.data();
  UChar pivot[1024];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  bool reset = true;
  while (true) {
    error = U_ZERO_ERROR;
    ucnv_convertEx(target.getAlias(), source.getAlias(), &written, text.data() + text.size(), &read,
                   bytes.data() + bytes.size(), pivot, &pivot_source, &pivot_target, pivot + std::size(pivot),
                   static_cast<UBool>(reset), 1, &error);
    reset = false;
    if (error != U_BUFFER_OVERFLOW_ERROR) break;
    const auto used = static_cast<std::size_t>(written - text.data());
    text.resize(text.size() * 2);
    written = text.data() + used;
  }
  check_icu(error);
  text.resize(static_cast<std::size_t>(written - text.data()));
  return text;
}

struct HttpSession::State {
  HttpSettings settings;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;  // owns the connection cache
  // The pool of requests limited to public addresses, made lazily.
  std::unique_ptr<CURLM, MultiDeleter> guarded_multi;
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  char error_text[CURL_ERROR_SIZE] = {};

  // Per transfer, set before it and written by the callbacks.
  std::size_t body_limit = 0;
  bool public_addresses_only = false;
  std::string refused_connection;
  std::string body;
  bool body_too_large = false;
  bool connecting = false;
  Clock::time_point last_activity;
  std::stop_token stop;

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<State*>(user);
    const std::size_t length = size * count;
    // Counted after decompression, so a small compressed bomb is stopped too.
    if (length > state.body_limit - state.body.size()) {
      state.body.append(data, state.body_limit - state.body.size());
      state.body_too_large = true;
      return 0;
    }
    state.body.append(data, length);
    state.last_activity = Clock::now();
    return length;
  }

  static std::size_t on_header(char* /*data*/, std::size_t size, std::size_t count, void* user) {
    static_cast<State*>(user)->last_activity = Clock::now();
    return size * count;
  }

  // libcurl ends the transfer when this returns non-zero.
  static int on_progress(void* user, curl_off_t /*download_total*/, curl_off_t /*downloaded*/,
                         curl_off_t /*upload_total*/, curl_off_t /*uploaded*/) {
    return static_cast<State*>(user)->stop.stop_requested() ? 1 : 0;
  }

  // Sees the address of every connection before it is made, redirects included.
  static curl_socket_t on_open_socket(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
    auto& state = *static_cast<State*>(user);
    if (state.public_addresses_only) {
      const std::optional<SocketEndpoint> endpoint = endpoint_of(address->addr);
      const std::optional<std::string_view> kind =
          endpoint ? non_public_address_kind(endpoint->address) : std::optional<std::string_view>("unknown");
      const bool exempt = endpoint && !endpoint->address.is_v6 && endpoint->address.text() == "127.0.0.1" &&
                          state.settings.guard_exempt_port != 0 &&
                          endpoint->port == state.settings.guard_exempt_port;
      if (kind && !exempt) {
        state.refused_connection = std::string("Refused to connect to a ") + std::string(*kind) + " address";
        if (endpoint) state.refused_connection += " (" + endpoint->address.text() + ")";
        return CURL_SOCKET_BAD;
      }
    }
    return socket(address->family, address->socktype, address->protocol);
  }

  // A new socket means a connection is being set up: the connect time-out rules until it is ready.
  static int on_socket(void* user, curl_socket_t /*socket*/, curlsocktype /*purpose*/) {
    static_cast<State*>(user)->connecting = true;
    return CURL_SOCKOPT_OK;
  }

  // Called when the connection is ready and the request is about to go out.
  static int on_request(void* user, char* /*remote_ip*/, char* /*local_ip*/, int /*remote_port*/,
                        int /*local_port*/) {
    auto& state = *static_cast<State*>(user);
    state.connecting = false;
    state.last_activity = Clock::now();
    return CURL_PREREQFUNC_OK;
  }

  // Runs the transfer on the multi handle so that a stalled server is noticed
  // to the millisecond; libcurl's own low-speed check counts whole seconds.
  // libcurl follows the redirects within this one transfer, so the deadline
  // kept here covers all of them. Its own total time-out is not used: over
  // HTTP/2 it can miss its moment after a redirect and wait for the next bytes.
  void perform(const RequestOptions& options) {
    const Clock::time_point deadline = Clock::now() + options.total_timeout;
    CURLcode result = transfer(options, deadline);
    if (died_unanswered_on_a_kept_connection(result)) {
      // libcurl sends such a request again by itself, but only five times in
      // a handle's life, as it never resets its count; a long run meets that
      // limit, so it is done here, once, on a new connection.
      const CurlLibrary& curl = curl_library();
      check(curl.easy_setopt(easy.get(), CURLOPT_FRESH_CONNECT, 1L));
      struct KeepConnections {
        CURL* easy;
        ~KeepConnections() { curl_library().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 0L); }
      } keep_connections{easy.get()};
      result = transfer(options, deadline);
    }
    if (body_too_large && options.keep_truncated_body) return;
    if (body_too_large) {
      throw TransportError("The response body exceeds " + std::to_string(body_limit) + " bytes",
                           TransportFailure::too_large);
    }
    if (result != CURLE_OK && !refused_connection.empty()) {
      throw TransportError(refused_connection, TransportFailure::refused);
    }
    if (result != CURLE_OK) {
      throw TransportError(error_text[0] != '\0' ? error_text : curl_library().easy_strerror(result),
                           failure_of(result));
    }
  }

  // A request that went out on a connection kept from an earlier one, which
  // the server had closed: no new connection was made and not a byte came back.
  bool died_unanswered_on_a_kept_connection(CURLcode result) const {
    if (result != CURLE_SEND_ERROR && result != CURLE_RECV_ERROR && result != CURLE_GOT_NOTHING) return false;
    const CurlLibrary& curl = curl_library();
    long new_connections = 0;
    long header_bytes = 0;
    return curl.easy_getinfo(easy.get(), CURLINFO_NUM_CONNECTS, &new_connections) == CURLE_OK &&
           curl.easy_getinfo(easy.get(), CURLINFO_HEADER_SIZE, &header_bytes) == CURLE_OK &&
           new_connections == 0 && header_bytes == 0 && body.empty();
  }

  // One transfer to its end, the result libcurl gave it. Throws when the
  // deadline or a wait for data passes, and StoppedError for a stop.
  CURLcode transfer(const RequestOptions& options, Clock::time_point deadline) {
    const CurlLibrary& curl = curl_library();
    body.clear();
    body_limit = options.max_body_bytes.value_or(settings.max_body_bytes);
    body_too_large = false;
    public_addresses_only = options.public_addresses_only;
    stop = options.stop;
    refused_connection.clear();
    connecting = true;
    last_activity = Clock::now();
    error_text[0] = '\0';
    const std::chrono::milliseconds read_timeout = options.read_timeout;

    if (public_addresses_only && !guarded_multi) {
      guarded_multi.reset(curl.multi_init());
      if (!guarded_multi) throw TransportError("Cannot create an HTTP session");
    }
    CURLM* const pool = public_addresses_only ? guarded_multi.get() : multi.get();
    check(curl.multi_add_handle(pool, easy.get()));
    struct Detach {
      CURLM* pool;
      CURL* easy;
      ~Detach() { curl_library().multi_remove_handle(pool, easy); }
    } detach{pool, easy.get()};
    int running = 1;
    while (true) {
      check(curl.multi_perform(pool, &running));
      if (running == 0) break;
      if (stop.stop_requested()) throw StoppedError();
      const Clock::time_point now = Clock::now();
      if (now >= deadline) {
        throw TransportError("Operation timed out: the request took more than " +
                                 std::to_string(options.total_timeout.count()) + " milliseconds",
                             TransportFailure::timed_out);
      }
      Clock::duration wait = deadline - now;
      if (connecting) {
        wait = std::min<Clock::duration>(wait, std::chrono::seconds(1));
      } else {
        const auto idle = now - last_activity;
        if (idle >= read_timeout) {
          throw TransportError("Operation timed out: no data received for " +
                                   std::to_string(read_timeout.count()) + " milliseconds",
                               TransportFailure::timed_out);
        }
        wait = std::min<Clock::duration>(wait, read_timeout - idle);
      }
      // A stop is looked for between polls rather than woken for: a
      // std::stop_callback that another thread is running can hang its
      // destructor in MinGW's libstdc++.
      if (stop.stop_possible()) wait = std::min<Clock::duration>(wait, STOP_CHECK_INTERVAL);
      const auto wait_ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
      check(curl.multi_poll(pool, nullptr, 0, static_cast<int>(wait_ms), nullptr));
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl.multi_info_read(pool, &queued)) {
      if (message->msg == CURLMSG_DONE) result = message->data.result;
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()) throw StoppedError();
    return result;
  }
};

HttpSession::HttpSession(HttpSettings settings) : state_(std::make_unique<State>()) {
  const CurlLibrary& curl = curl_library();
  ensure_curl_initialized();
  State& state = *state_;
  state.settings = std::move(settings);
  state.easy.reset(curl.easy_init());
  state.multi.reset(curl.multi_init());
  if (!state.easy || !state.multi) throw HttpLibraryError("Cannot create an HTTP session");

  CURL* easy = state.easy.get();
  check(curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  check(curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, state.error_text));
  check(curl.easy_setopt(easy, CURLOPT_COOKIEFILE, ""));  // cookie engine on, nothing read from disk
  // HTTP/2 where the server offers it; a libcurl built without it (the
  // Windows release's) refuses the setting and speaks HTTP/1.1.
  const CURLcode http2 =
      curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (http2 != CURLE_UNSUPPORTED_PROTOCOL) check(http2);
  check(curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));  // every compression libcurl supports
  check(curl.easy_setopt(easy, CURLOPT_USERAGENT, std::string(DEFAULT_USER_AGENT).c_str()));
  check(curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  // A request given up on ends at once, though a name lookup may still be
  // waiting for its server; the lookup's thread finishes on its own.
  check(curl.easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L));
  check(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  check(curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  if (!state.settings.ca_bundle.empty()) {
    check(curl.easy_setopt(easy, CURLOPT_CAINFO, state.settings.ca_bundle.c_str()));
  }
  check(curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &State::on_body));
  check(curl.easy_setopt(easy, CURLOPT_WRITEDATA, &state));
  check(curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &State::on_header));
  check(curl.easy_setopt(easy, CURLOPT_HEADERDATA, &state));
  check(curl.easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &State::on_open_socket));
  check(curl.easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &state));
  check(curl.easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &State::on_socket));
  check(curl.easy_setopt(easy, CURLOPT_SOCKOPTDATA, &state));
  check(curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &State::on_progress));
  check(curl.easy_setopt(easy, CURLOPT_XFERINFODATA, &state));
  check(curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L));
  check(curl.easy_setopt(easy, CURLOPT_PREREQFUNCTION, &State::on_request));
  check(curl.easy_setopt(easy, CURLOPT_PREREQDATA, &state));
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&& other) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&& other) noexcept = default;

HttpResponse HttpSession::get(const std::string& url, const HttpHeaders& headers,
                              const RequestOptions& options) {
  const CurlLibrary& curl = curl_library();
  State& state = *state_;
  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  for (const auto& [name, value] : headers) {
    // Appending returns the head of the list, which is new only for the first line.
    curl_slist* head = curl.slist_append(header_list.get(), header_line(name, value).c_str());
    if (head == nullptr) throw TransportError("Out of memory for the request headers");
    if (!header_list) header_list.reset(head);
  }

  CURL* easy = state.easy.get();
  check(curl.easy_setopt(easy, CURLOPT_URL, url.c_str()));
  check(curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  check(curl.easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get()));
  state.headers = std::move(header_list);
  check(
      curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count())));
  check(curl.easy_setopt(easy, CURLOPT_MAXREDIRS,
                         options.max_redirects.value_or(state.settings.max_redirects)));
  // Through a proxy, the address connected to is the proxy's, and the guard
  // would judge that instead of the link's own host: guarded requests go direct.
  check(curl.easy_setopt(easy, CURLOPT_PROXY, options.public_addresses_only ? "" : nullptr));
  check(curl.easy_setopt(easy, CURLOPT_NOPROXY, options.public_addresses_only ? "*" : nullptr));
  const char* const protocols = options.https_only ? "https" : "http,https";
  check(curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols));
  check(curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols));
  state.perform(options);

  HttpResponse response;
  check(curl.easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status));
  const char* final_url = nullptr;
  check(curl.easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &final_url));
  response.url = final_url != nullptr ? final_url : url;
  const char* content_type = nullptr;
  check(curl.easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type));
  if (content_type != nullptr) response.content_type = content_type;
  response.text = decode_body(state.body, response.content_type);
  state.body = std::string();
  return response;
}

}  // namespace pellmoor::platform
