/*
 * Converts IP addresses between text, socket structures and raw bytes, and sorts out those that
 * are not public. Bytes stay in network order throughout, so a block is matched by comparing
 * leading bits with a table entry. An IPv6 address is tried against the IPv6 blocks first; failing
 * that, an IPv4 address embedded in it is taken out and judged by the IPv4 table.
 */
#include "platform/network_address.h"

#include <cstring>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace pellmoor::platform {
namespace {

struct Range {
  std::array<std::uint8_t, 16> prefix;
  unsigned bits;
  std::string_view kind;
};

// Compares the leading `bits` bits, a byte at a time. For 100.64/10 the second byte gets the mask
// 0xC0, so 100.64 to 100.127 match and 100.128 does not. `bytes` must hold at least `bits` bits:
// an IPv4 caller has only four bytes.
bool in_range(const std::uint8_t* bytes, const Range& range) noexcept {
  unsigned remaining = range.bits;
  for (std::size_t i = 0; remaining > 0; ++i) {
    const unsigned take = remaining < 8 ? remaining : 8;
    const auto mask = static_cast<std::uint8_t>(0xFFU << (8 - take));
    if ((bytes[i] & mask) != (range.prefix[i] & mask)) return false;
    remaining -= take;
  }
  return true;
}

// Special-purpose blocks that a stranger's link must not reach.
constexpr std::array<Range, 15> IPV4_RANGES{{
    {{0}, 8, "unspecified"},
    {{10}, 8, "private"},
    {{100, 64}, 10, "carrier-grade NAT"},
    {{127}, 8, "loopback"},
    {{169, 254}, 16, "link-local"},
    {{172, 16}, 12, "private"},
    {{192, 0, 0}, 24, "reserved"},
    {{192, 0, 2}, 24, "reserved"},
    {{192, 88, 99}, 24, "reserved"},
    {{192, 168}, 16, "private"},
    {{198, 18}, 15, "reserved"},
    {{198, 51, 100}, 24, "reserved"},
    {{203, 0, 113}, 24, "reserved"},
    {{224}, 4, "multicast"},
    {{240}, 4, "reserved"},
}};

// Prefix bytes left out are zero and still compared up to `bits`, so the empty prefix with 128
// bits matches only "::".
constexpr std::array<Range, 8> IPV6_RANGES{{
    {{}, 128, "unspecified"},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 128, "loopback"},
    {{0xfc}, 7, "private"},  // unique local
    {{0xfe, 0x80}, 10, "link-local"},
    {{0xfe, 0xc0}, 10, "reserved"},  // the former site-local block
    {{0xff}, 8, "multicast"},
    {{0x20, 0x01, 0x0d, 0xb8}, 32, "reserved"},
    {{0x01}, 64, "reserved"},  // discard-only
}};

// IPv6 forms that carry an IPv4 address, and the bytes that hold it.
struct EmbeddedV4 {
  // Only the prefix and its length are used here, so `kind` stays empty.
  Range range;
  // Indexes into the 16 address bytes, in the order of the IPv4 octets.
  std::array<std::size_t, 4> positions;
};
constexpr std::array<EmbeddedV4, 5> EMBEDDED_V4{{
    {{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff}, 96, ""}, {12, 13, 14, 15}},  // mapped
    {{{}, 96, ""}, {12, 13, 14, 15}},                                          // compatible
    {{{0x00, 0x64, 0xff, 0x9b}, 96, ""}, {12, 13, 14, 15}},                    // NAT64, well-known
    // NAT64 for local use: a /48 prefix puts the address around the reserved
    // octet at bits 64 to 71.
    {{{0x00, 0x64, 0xff, 0x9b, 0x00, 0x01}, 48, ""}, {6, 7, 9, 10}},
    {{{0x20, 0x02}, 16, ""}, {2, 3, 4, 5}},  // 6to4
}};

std::optional<std::string_view> ipv4_kind(const std::uint8_t* bytes) noexcept {
  for (const Range& range : IPV4_RANGES) {
    if (in_range(bytes, range)) return range.kind;
  }
  return std::nullopt;
}

}  // namespace

std::string IpAddress::text() const {
  char buffer[64] = {};
  inet_ntop(is_v6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
  return buffer;
}

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  // inet_pton needs a terminating zero, which a string_view does not promise.
  const std::string zero_terminated(text);
  IpAddress address;
  if (inet_pton(AF_INET, zero_terminated.c_str(), address.bytes.data()) == 1) return address;
  // A successful IPv6 parse fills all 16 bytes, so nothing of the IPv4 try remains.
  address.is_v6 = true;
  if (inet_pton(AF_INET6, zero_terminated.c_str(), address.bytes.data()) == 1) return address;
  return std::nullopt;
}

// The reference must be to the start of a whole sockaddr_in or sockaddr_in6, as its family says,
// because the copies read past a plain sockaddr for IPv6. Ports come out in host byte order.
std::optional<SocketEndpoint> endpoint_of(const sockaddr& address) noexcept {
  SocketEndpoint endpoint;
  if (address.sa_family == AF_INET) {
    sockaddr_in v4{};
    std::memcpy(&v4, &address, sizeof v4);
    std::memcpy(endpoint.address.bytes.data(), &v4.sin_addr, 4);
    endpoint.port = ntohs(v4.sin_port);
    return endpoint;
  }
  if (address.sa_family == AF_INET6) {
    sockaddr_in6 v6{};
    std::memcpy(&v6, &address, sizeof v6);
    endpoint.address.is_v6 = true;
    std::memcpy(endpoint.address.bytes.data(), &v6.sin6_addr, 16);
    endpoint.port = ntohs(v6.sin6_port);
    return endpoint;
  }
  return std::nullopt;
}

std::optional<std::string_view> non_public_address_kind(const IpAddress& address) noexcept {
  if (!address.is_v6) return ipv4_kind(address.bytes.data());
  // The unspecified and loopback addresses also lie in the compatible block.
  for (const Range& range : IPV6_RANGES) {
    if (in_range(address.bytes.data(), range)) return range.kind;
  }
  for (const EmbeddedV4& form : EMBEDDED_V4) {
    if (!in_range(address.bytes.data(), form.range)) continue;
    std::array<std::uint8_t, 4> v4{};
    for (std::size_t i = 0; i < v4.size(); ++i) v4[i] = address.bytes[form.positions[i]];
    return ipv4_kind(v4.data());
  }
  return std::nullopt;
}

}  // namespace pellmoor::platform
