#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::platform {

// Fixed for the life of a resolver. The program keeps the defaults, which
// follow the system's own DNS configuration (a VPN's or a company's
// resolvers included); tests name a server of their own on 127.0.0.1.
struct DnsSettings {
  // Each query's whole time, its retries included.
  std::chrono::milliseconds timeout{5000};
  // Empty: the system's configured resolvers.
  std::string server_address;
  std::uint16_t server_port = 53;
};

// How a name server answered one query.
enum class DnsStatus {
  answered,        // the name exists; the records asked for may still be none
  no_such_domain,  // NXDOMAIN
  unanswered,      // a time-out, SERVFAIL, a refusal, no network: nothing is known
};

struct MxRecord {
  std::uint16_t preference = 0;
  std::string host;  // without the final dot; empty for the root (a null MX)
  bool operator==(const MxRecord&) const = default;
};

struct MxAnswer {
  DnsStatus status = DnsStatus::unanswered;
  std::vector<MxRecord> records;
};

struct AddressAnswer {
  DnsStatus status = DnsStatus::unanswered;
  bool found = false;  // an A or an AAAA record for the name itself
};

// Blocking DNS queries through the system's resolver library. One resolver
// serves one thread at a time; threads that query side by side each have one.
class DnsResolver {
 public:
  explicit DnsResolver(DnsSettings settings = {});
  ~DnsResolver();
  DnsResolver(DnsResolver&&) noexcept;
  DnsResolver& operator=(DnsResolver&&) noexcept;
  DnsResolver(const DnsResolver&) = delete;
  DnsResolver& operator=(const DnsResolver&) = delete;

  MxAnswer mx_records(std::string_view domain);
  // A first, then AAAA when there is no A.
  AddressAnswer address_records(std::string_view domain);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pellmoor::platform
