#include "support/dns_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace pellmoor::test_support {
namespace {

constexpr std::size_t HEADER_SIZE = 12;
constexpr std::uint16_t TYPE_A = 1;
constexpr std::uint16_t TYPE_CNAME = 5;
constexpr std::uint16_t TYPE_MX = 15;
constexpr std::uint16_t TYPE_AAAA = 28;
constexpr std::uint16_t CLASS_IN = 1;
constexpr std::uint32_t TTL = 60;

struct Question {
  std::string name;  // lower-case, without the final dot
  std::uint16_t type = 0;
  std::size_t end = 0;  // where the question ends in the query
};

std::uint16_t read16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

// The one question of a query; no value for anything else.
std::optional<Question> question_of(const unsigned char* query, std::size_t size) {
  if (size < HEADER_SIZE || read16(query + 4) != 1) return std::nullopt;
  Question question;
  std::size_t at = HEADER_SIZE;
  while (at < size && query[at] != 0) {
    const std::size_t length = query[at];
    if (length > 63 || at + 1 + length >= size) return std::nullopt;  // no compression in a question
    if (!question.name.empty()) question.name += '.';
    for (std::size_t i = 0; i < length; ++i) {
      question.name += static_cast<char>(std::tolower(query[at + 1 + i]));
    }
    at += 1 + length;
  }
  if (at + 5 > size) return std::nullopt;
  question.type = read16(query + at + 1);
  question.end = at + 5;
  return question;
}

class Response {
 public:
  Response(const unsigned char* query, const Question& question, unsigned rcode)
      : bytes_(query, query + question.end) {
    // QR, the query's opcode and RD, AA and RA; one question, no other section but answers.
    bytes_[2] = static_cast<unsigned char>(0x84 | (query[2] & 0x79));
    bytes_[3] = static_cast<unsigned char>(0x80 | rcode);
    for (std::size_t i = 6; i < HEADER_SIZE; ++i) bytes_[i] = 0;
  }

  // `owner` empty: the question's name, by a pointer to it.
  void add(const std::string& owner, std::uint16_t type, const std::string& rdata) {
    if (owner.empty()) {
      bytes_.insert(bytes_.end(), {0xC0, static_cast<unsigned char>(HEADER_SIZE)});
    } else {
      append(encoded_name(owner));
    }
    append16(type);
    append16(CLASS_IN);
    append16(static_cast<std::uint16_t>(TTL >> 16));
    append16(static_cast<std::uint16_t>(TTL & 0xFFFF));
    append16(static_cast<std::uint16_t>(rdata.size()));
    append(rdata);
    const std::uint16_t count = static_cast<std::uint16_t>(read16(bytes_.data() + 6) + 1);
    bytes_[6] = static_cast<unsigned char>(count >> 8);
    bytes_[7] = static_cast<unsigned char>(count & 0xFF);
  }

  const std::vector<unsigned char>& bytes() const { return bytes_; }

  static std::string encoded_name(const std::string& name) {
    std::string encoded;
    std::size_t start = 0;
    while (start < name.size()) {
      std::size_t end = name.find('.', start);
      if (end == std::string::npos) end = name.size();
      encoded += static_cast<char>(end - start);
      encoded.append(name, start, end - start);
      start = end + 1;
    }
    encoded += '\0';
    return encoded;
  }

 private:
  void append(const std::string& data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void append16(std::uint16_t value) {
    bytes_.push_back(static_cast<unsigned char>(value >> 8));
    bytes_.push_back(static_cast<unsigned char>(value & 0xFF));
  }

  std::vector<unsigned char> bytes_;
};

void add_records(Response& response, const std::string& owner, const DnsEntry& entry, std::uint16_t type) {
  if (type == TYPE_MX) {
    for (const auto& [preference, host] : entry.mx) {
      std::string rdata{static_cast<char>(preference >> 8), static_cast<char>(preference & 0xFF)};
      response.add(owner, TYPE_MX, rdata + Response::encoded_name(host));
    }
  } else if (type == TYPE_A && entry.a) {
    response.add(owner, TYPE_A, std::string{'\xC0', '\x00', '\x02', '\x01'});
  } else if (type == TYPE_AAAA && entry.aaaa) {
    std::string rdata(16, '\0');
    rdata[0] = '\x20';
    rdata[1] = '\x01';
    rdata[2] = '\x0d';
    rdata[3] = '\xb8';
    rdata[15] = '\x01';
    response.add(owner, TYPE_AAAA, rdata);
  }
}

}  // namespace

struct DnsTestServer::Server {
  const std::map<std::string, DnsEntry> table;
  int socket = -1;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::map<std::string, std::size_t, std::less<>> counts;
  std::thread thread;

  explicit Server(std::map<std::string, DnsEntry> entries) : table(std::move(entries)) {
    socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      if (socket >= 0) ::close(socket);
      throw std::runtime_error("cannot bind a UDP socket on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
  }

  ~Server() {
    stopping = true;
    thread.join();
    ::close(socket);
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void serve() {
    std::array<unsigned char, 4096> query{};
    while (!stopping) {
      pollfd ready{socket, POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      sockaddr_in client{};
      socklen_t client_length = sizeof client;
      const auto received = ::recvfrom(socket, query.data(), query.size(), 0,
                                       reinterpret_cast<sockaddr*>(&client), &client_length);
      if (received <= 0) continue;
      const auto question = question_of(query.data(), static_cast<std::size_t>(received));
      if (!question) continue;
      {
        const std::scoped_lock lock(mutex);
        ++counts[question->name];
      }
      const auto response = answer(query.data(), *question);
      if (!response) continue;
      ::sendto(socket, response->bytes().data(), response->bytes().size(), 0,
               reinterpret_cast<const sockaddr*>(&client), client_length);
    }
  }

  std::optional<Response> answer(const unsigned char* query, const Question& question) const {
    const auto found = table.find(question.name);
    if (found == table.end()) return Response(query, question, 3);
    const DnsEntry& entry = found->second;
    switch (entry.reply) {
      case DnsEntry::Reply::stall: return std::nullopt;
      case DnsEntry::Reply::no_such_domain: return Response(query, question, 3);
      case DnsEntry::Reply::server_failure: return Response(query, question, 2);
      case DnsEntry::Reply::refused: return Response(query, question, 5);
      case DnsEntry::Reply::records: break;
    }
    Response response(query, question, 0);
    if (entry.cname.empty()) {
      add_records(response, {}, entry, question.type);
      return response;
    }
    response.add({}, TYPE_CNAME, Response::encoded_name(entry.cname));
    if (const auto target = table.find(entry.cname); target != table.end()) {
      add_records(response, entry.cname, target->second, question.type);
    }
    return response;
  }
};

DnsTestServer::DnsTestServer(std::map<std::string, DnsEntry> table)
    : server_(std::make_unique<Server>(std::move(table))) {}

DnsTestServer::~DnsTestServer() = default;

std::uint16_t DnsTestServer::port() const {
  return server_->port;
}

platform::DnsSettings DnsTestServer::settings(std::chrono::milliseconds timeout) const {
  platform::DnsSettings settings;
  settings.timeout = timeout;
  settings.server_address = "127.0.0.1";
  settings.server_port = server_->port;
  return settings;
}

std::size_t DnsTestServer::queries(std::string_view name) const {
  const std::scoped_lock lock(server_->mutex);
  const auto found = server_->counts.find(name);
  return found == server_->counts.end() ? 0 : found->second;
}

}  // namespace pellmoor::test_support
