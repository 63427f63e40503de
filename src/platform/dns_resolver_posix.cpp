// The POSIX half of platform/dns_resolver: the resolver library's own
// per-state interface (res_ninit, res_nquery), so that threads never share
// a state and the system's configuration is followed as the C library reads it.
#ifndef _WIN32

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/dns_resolver.h"
#include "platform/dns_resolver_shared.h"
#include "platform/errors.h"
#include "platform/network_address.h"

namespace pellmoor::platform {
namespace {

struct Waits {
  int servers;
  int tries;
  int seconds;  // the first try's wait for each server
};

// The whole time that res_send may wait with these settings. Its rule, the
// same in glibc and the BIND-derived libraries of macOS and the BSDs: the first
// try waits `retrans` seconds for each server in turn, try j after it
// (retrans << j) / nscount seconds, never less than one second.
int longest_wait(const Waits& waits) {
  int total = 0;
  for (int attempt = 0; attempt < waits.tries; ++attempt) {
    int each = waits.seconds << attempt;
    if (attempt > 0) each = std::max(each / waits.servers, 1);
    total += each * waits.servers;
  }
  return total;
}

// Settings whose whole wait stays within `timeout`. The library counts in
// whole seconds, so less than one second is one second. Every configured
// server is kept while it fits (a VPN's split setup may need the second
// one), then a second try (a lost datagram), then the longest wait per try;
// when even one second for each server is too long, the last servers go.
Waits waits_within(std::chrono::milliseconds timeout, int configured_servers) {
  const int budget =
      static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(timeout.count() / 1000, 1, 600));
  for (int servers = std::max(configured_servers, 1); servers > 0; --servers) {
    for (int tries = 2; tries > 0; --tries) {
      for (int seconds = budget; seconds > 0; --seconds) {
        const Waits waits{servers, tries, seconds};
        if (longest_wait(waits) <= budget) return waits;
      }
    }
  }
  return {1, 1, 1};  // not reached: one server, one try, one second always fits
}

sockaddr_in ipv4_endpoint(const DnsSettings& settings) {
  const auto address = parse_ip_address(settings.server_address);
  if (!address || address->is_v6) {
    throw ValidationError("The DNS server must be given as an IPv4 address, not '" + settings.server_address +
                          "'.");
  }
  sockaddr_in endpoint{};
  endpoint.sin_family = AF_INET;
  endpoint.sin_port = htons(settings.server_port);
  std::memcpy(&endpoint.sin_addr, address->bytes.data(), 4);
  return endpoint;
}

}  // namespace

struct DnsResolver::State {
  struct __res_state resolver {};
  bool ready = false;
  std::vector<unsigned char> answer = std::vector<unsigned char>(NS_MAXMSG);

  State(const State&) = delete;
  State& operator=(const State&) = delete;

  explicit State(const DnsSettings& settings) {
    // Checked before the library reads anything, so a bad setting is an error, never a silent fallback.
    const std::optional<sockaddr_in> server =
        settings.server_address.empty() ? std::nullopt : std::optional(ipv4_endpoint(settings));
    if (res_ninit(&resolver) != 0) return;  // no configuration at all: every query goes unanswered
    ready = true;
    if (server) {
      resolver.nsaddr_list[0] = *server;
      resolver.nscount = 1;
    }
    const Waits waits = waits_within(settings.timeout, resolver.nscount);
    resolver.nscount = waits.servers;
    resolver.retry = waits.tries;
    resolver.retrans = waits.seconds;
  }

  ~State() {
    if (ready) res_nclose(&resolver);
  }

  // The answer's records of `type`, or how the query failed. res_nquery
  // gives -1 for NXDOMAIN and for an empty answer too; the state's h_errno,
  // taken from the response's code, tells them apart.
  template <typename Record>
  DnsStatus query(std::string_view name, ns_type type, const Record& record) {
    if (!ready || !detail::is_queryable_name(name)) return DnsStatus::unanswered;
    const std::string text(name);
    const int length =
        res_nquery(&resolver, text.c_str(), ns_c_in, type, answer.data(), static_cast<int>(answer.size()));
    if (length < 0) {
      switch (resolver.res_h_errno) {
        case HOST_NOT_FOUND: return DnsStatus::no_such_domain;
        case NO_DATA: return DnsStatus::answered;
        default: return DnsStatus::unanswered;
      }
    }
    ns_msg message{};
    if (ns_initparse(answer.data(), std::min(length, static_cast<int>(answer.size())), &message) != 0) {
      return DnsStatus::unanswered;
    }
    const int count = ns_msg_count(message, ns_s_an);
    for (int i = 0; i < count; ++i) {
      ns_rr rr{};
      if (ns_parserr(&message, ns_s_an, i, &rr) != 0) return DnsStatus::unanswered;
      // A CNAME chain comes before the records of the name it leads to.
      if (ns_rr_type(rr) != type || ns_rr_class(rr) != ns_c_in) continue;
      if (!record(message, rr)) return DnsStatus::unanswered;
    }
    return DnsStatus::answered;
  }
};

// By value as the header has it; the state keeps nothing of it.
DnsResolver::DnsResolver(DnsSettings settings)  // NOLINT(performance-unnecessary-value-param)
    : state_(std::make_unique<State>(settings)) {}
DnsResolver::~DnsResolver() = default;
DnsResolver::DnsResolver(DnsResolver&&) noexcept = default;
DnsResolver& DnsResolver::operator=(DnsResolver&&) noexcept = default;

MxAnswer DnsResolver::mx_records(std::string_view domain) {
  MxAnswer result;
  result.status = state_->query(domain, ns_t_mx, [&](const ns_msg& message, const ns_rr& rr) {
    if (ns_rr_rdlen(rr) < 3) return false;
    const unsigned char* data = ns_rr_rdata(rr);
    char host[NS_MAXDNAME];
    if (dn_expand(ns_msg_base(message), ns_msg_end(message), data + 2, host, sizeof host) < 0) return false;
    result.records.push_back({static_cast<std::uint16_t>(ns_get16(data)), detail::without_final_dot(host)});
    return true;
  });
  if (result.status != DnsStatus::answered) result.records.clear();
  return result;
}

AddressAnswer DnsResolver::address_records(std::string_view domain) {
  AddressAnswer result;
  const auto found = [&](const ns_msg&, const ns_rr&) {
    result.found = true;
    return true;
  };
  result.status = state_->query(domain, ns_t_a, found);
  if (result.status == DnsStatus::answered && !result.found)
    result.status = state_->query(domain, ns_t_aaaa, found);
  return result;
}

}  // namespace pellmoor::platform

#endif
