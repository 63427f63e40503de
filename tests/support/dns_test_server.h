#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dns_resolver.h"

namespace pellmoor::test_support {

// How the server answers every query for one name.
struct DnsEntry {
  enum class Reply {
    records,         // NOERROR with the records below of the type asked; none of it is NODATA
    no_such_domain,  // NXDOMAIN
    server_failure,  // SERVFAIL
    refused,         // REFUSED
    stall,           // no answer at all
  };
  Reply reply = Reply::records;
  std::vector<std::pair<std::uint16_t, std::string>> mx;  // preference and host; "" is the root
  bool a = false;                                         // answers 192.0.2.1
  bool aaaa = false;                                      // answers 2001:db8::1
  // When set, the answer is a CNAME to this name, then that name's records.
  std::string cname;

  static DnsEntry with_mx(std::vector<std::pair<std::uint16_t, std::string>> records) {
    DnsEntry entry;
    entry.mx = std::move(records);
    return entry;
  }
  static DnsEntry of(Reply reply) {
    DnsEntry entry;
    entry.reply = reply;
    return entry;
  }
};

// A UDP DNS server on a free port of 127.0.0.1, serving from construction to
// destruction on a thread of its own. It answers one question per query from
// a fixed table by lower-case name; names not in it get NXDOMAIN.
class DnsTestServer {
 public:
  explicit DnsTestServer(std::map<std::string, DnsEntry> table);
  ~DnsTestServer();
  DnsTestServer(const DnsTestServer&) = delete;
  DnsTestServer& operator=(const DnsTestServer&) = delete;

  std::uint16_t port() const;
  // Settings of a resolver that asks only this server.
  platform::DnsSettings settings(std::chrono::milliseconds timeout = std::chrono::seconds(1)) const;

  // The queries received for `name` so far, of every type, stalled ones included.
  std::size_t queries(std::string_view name) const;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

}  // namespace pellmoor::test_support
