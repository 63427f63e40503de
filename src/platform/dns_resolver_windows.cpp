// The Windows half of platform/dns_resolver: DnsQuery_W, which asks the
// system's DNS Client, so a VPN's or a company's resolvers are followed.
//
// DnsQuery_W takes no time-out, and the DNS Client's own retries can take
// longer than DnsSettings::timeout: each query runs on a thread of its own,
// and one that outlasts the time-out is left to end alone, its answer
// dropped. Nor does it take a port:
// a server of the settings is used only on port 53, any other port means the
// system's servers. So the resolver's own tests, which run a server on a
// free port, are POSIX-only and not built for Windows (nor run under Wine).
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windns.h needs windows.h's types first.
#include <windns.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "platform/dns_resolver.h"
#include "platform/dns_resolver_shared.h"
#include "platform/errors.h"
#include "platform/network_address.h"

namespace pellmoor::platform {
namespace {

// Host names in answers are ASCII: DnsQuery_W gives an internationalised one in its ASCII form.
std::string narrow(const wchar_t* text) {
  std::string result;
  if (text == nullptr) return result;
  for (; *text != L'\0'; ++text) result.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
  return result;
}

// One query's outcome, shared by its thread and the caller that may stop
// waiting for it; whichever lets go last frees the records.
struct PendingQuery {
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  DNS_STATUS status = ERROR_TIMEOUT;
  PDNS_RECORD records = nullptr;

  PendingQuery() = default;
  PendingQuery(const PendingQuery&) = delete;
  PendingQuery& operator=(const PendingQuery&) = delete;
  ~PendingQuery() {
    if (records != nullptr) DnsRecordListFree(records, DnsFreeRecordList);
  }
  // DnsQuery_W fills wide records whatever the UNICODE setting makes of PDNS_RECORD.
  const DNS_RECORDW* first() const { return reinterpret_cast<const DNS_RECORDW*>(records); }
};

// DnsQuery_W's answer within `timeout`, or no value.
std::shared_ptr<PendingQuery> query_within(std::wstring name, WORD type, DWORD options,
                                           std::optional<IP4_ARRAY> server,
                                           std::chrono::milliseconds timeout) {
  auto pending = std::make_shared<PendingQuery>();
  std::thread([pending, name = std::move(name), type, options, server]() mutable {
    PDNS_RECORD records = nullptr;
    const DNS_STATUS status =
        DnsQuery_W(name.c_str(), type, options, server ? &*server : nullptr, &records, nullptr);
    {
      const std::lock_guard lock(pending->mutex);
      pending->status = status;
      pending->records = records;
      pending->done = true;
    }
    pending->done_signal.notify_all();
  }).detach();
  std::unique_lock lock(pending->mutex);
  if (!pending->done_signal.wait_for(lock, timeout, [&] { return pending->done; })) return nullptr;
  return pending;
}

}  // namespace

struct DnsResolver::State {
  std::optional<IP4_ARRAY> server;
  std::chrono::milliseconds timeout;

  explicit State(const DnsSettings& settings) : timeout(settings.timeout) {
    if (settings.server_address.empty()) return;
    const auto address = parse_ip_address(settings.server_address);
    if (!address || address->is_v6) {
      throw ValidationError("The DNS server must be given as an IPv4 address, not '" +
                            settings.server_address + "'.");
    }
    if (settings.server_port != 53) return;
    server.emplace();
    server->AddrCount = 1;
    std::memcpy(&server->AddrArray[0], address->bytes.data(),
                4);  // in network order, as IP4_ADDRESS holds it
  }

  // The cache serves the system's servers; a server of the settings is asked itself.
  template <typename Record>
  DnsStatus query(std::string_view name, WORD type, const Record& record) {
    if (!detail::is_queryable_name(name)) return DnsStatus::unanswered;
    const std::shared_ptr<PendingQuery> answer =
        query_within(std::wstring(name.begin(), name.end()), type,
                     server ? DNS_QUERY_BYPASS_CACHE : DNS_QUERY_STANDARD, server, timeout);
    if (!answer) return DnsStatus::unanswered;
    if (answer->status == DNS_ERROR_RCODE_NAME_ERROR) return DnsStatus::no_such_domain;
    if (answer->status == DNS_INFO_NO_RECORDS) return DnsStatus::answered;
    if (answer->status != ERROR_SUCCESS) return DnsStatus::unanswered;
    // A CNAME chain comes before the records of the name it leads to.
    for (const DNS_RECORDW* entry = answer->first(); entry != nullptr; entry = entry->pNext) {
      if (entry->wType == type && entry->Flags.S.Section == DnsSectionAnswer) record(*entry);
    }
    return DnsStatus::answered;
  }
};

DnsResolver::DnsResolver(DnsSettings settings) : state_(std::make_unique<State>(settings)) {}
DnsResolver::~DnsResolver() = default;
DnsResolver::DnsResolver(DnsResolver&&) noexcept = default;
DnsResolver& DnsResolver::operator=(DnsResolver&&) noexcept = default;

MxAnswer DnsResolver::mx_records(std::string_view domain) {
  MxAnswer result;
  result.status = state_->query(domain, DNS_TYPE_MX, [&](const DNS_RECORDW& entry) {
    result.records.push_back(
        {entry.Data.MX.wPreference, detail::without_final_dot(narrow(entry.Data.MX.pNameExchange))});
  });
  if (result.status != DnsStatus::answered) result.records.clear();
  return result;
}

AddressAnswer DnsResolver::address_records(std::string_view domain) {
  AddressAnswer result;
  const auto found = [&](const DNS_RECORDW&) { result.found = true; };
  result.status = state_->query(domain, DNS_TYPE_A, found);
  if (result.status == DnsStatus::answered && !result.found)
    result.status = state_->query(domain, DNS_TYPE_AAAA, found);
  return result;
}

}  // namespace pellmoor::platform

#endif
