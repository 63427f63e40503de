#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr;

namespace pellmoor::platform {

// An IPv4 or IPv6 address as it goes on the wire; an IPv4 address fills the
// first four bytes.
struct IpAddress {
  bool is_v6 = false;
  std::array<std::uint8_t, 16> bytes{};

  // The address in its usual text form ("10.0.0.1", "::1").
  std::string text() const;
};

// Parses "10.0.0.1" or "fe80::1" (no brackets, no zone); no value otherwise.
std::optional<IpAddress> parse_ip_address(std::string_view text);

struct SocketEndpoint {
  IpAddress address;
  std::uint16_t port = 0;
};

// A socket address of the IPv4 or IPv6 family, or no value for another family.
std::optional<SocketEndpoint> endpoint_of(const sockaddr& address) noexcept;

// What kind of address on the user's own side of the internet this is
// ("loopback", "private", "link-local", "carrier-grade NAT", "multicast",
// "unspecified", "reserved"), or no value for a public address. IPv4 forms
// inside IPv6 (mapped, compatible, NAT64 at the well-known and the local-use
// prefix, 6to4) are judged by their IPv4 part.
std::optional<std::string_view> non_public_address_kind(const IpAddress& address) noexcept;

}  // namespace pellmoor::platform
