/*
 * Checks which addresses non_public_address_kind names as not public, and that IpAddress text
 * survives parsing. Each table row goes through kind_of, which parses the text, asks for the kind
 * and folds both outcomes into one optional string. A named kind means the address must not count
 * as public, while nullopt means that it is public.
 */
#include "platform/network_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pellmoor::platform {
namespace {

std::optional<std::string> kind_of(const std::string& text) {
  const std::optional<IpAddress> address = parse_ip_address(text);
  // The marker matches no expected kind, so a row that fails to parse cannot pass as a public
  // address, whose result is nullopt.
  if (!address) return "unparsed";
  const std::optional<std::string_view> kind = non_public_address_kind(*address);
  return kind ? std::optional<std::string>(*kind) : std::nullopt;
}

TEST(NetworkAddressTest, EveryAddressOfTheUsersOwnSideIsNamed) {
  const struct {
    const char* address;
    std::optional<std::string> kind;
  } cases[] = {
      {"127.0.0.1", "loopback"},
      {"127.255.0.9", "loopback"},
      {"::1", "loopback"},
      {"10.1.2.3", "private"},
      {"172.16.0.1", "private"},
      {"172.31.255.255", "private"},
      {"192.168.1.1", "private"},
      {"fd12:3456::1", "private"},
      {"fc00::1", "private"},
      {"169.254.169.254", "link-local"},
      {"fe80::1", "link-local"},
      {"100.64.0.1", "carrier-grade NAT"},
      {"100.127.255.255", "carrier-grade NAT"},
      {"224.0.0.251", "multicast"},
      {"ff02::1", "multicast"},
      {"0.0.0.0", "unspecified"},
      {"::", "unspecified"},
      {"255.255.255.255", "reserved"},
      {"240.0.0.1", "reserved"},
      {"192.0.2.7", "reserved"},
      {"198.18.0.1", "reserved"},
      {"2001:db8::1", "reserved"},
      // IPv4 inside IPv6 is judged by the IPv4 part.
      {"::ffff:10.0.0.1", "private"},
      {"::ffff:127.0.0.1", "loopback"},
      {"::ffff:169.254.1.1", "link-local"},
      {"64:ff9b::192.168.0.1", "private"},
      // Local-use NAT64 (/48): the IPv4 bytes skip the reserved octet at bits 64 to 71.
      {"64:ff9b:1:7f00:0:100::", "loopback"},
      {"64:ff9b:1:c0a8:1:100::", "private"},
      {"64:ff9b:1:a9fe:a9:fe00::", "link-local"},
      {"64:ff9b:1:cb00:71:500::", "reserved"},  // 203.0.113.5; the bytes in a row would read 203.0.0.113
      {"64:ff9b:1:5db8:d8:2200::", std::nullopt},
      {"64:ff9b:2:a00:1:100::", std::nullopt},  // outside the prefix
      {"2002:c0a8:0101::1", "private"},
      {"::ffff:93.184.216.34", std::nullopt},
      // Public addresses, including the neighbours of each block.
      {"93.184.216.34", std::nullopt},
      {"172.15.255.255", std::nullopt},
      {"172.32.0.0", std::nullopt},
      {"100.63.255.255", std::nullopt},
      {"100.128.0.0", std::nullopt},
      {"11.0.0.1", std::nullopt},
      {"2606:4700::1111", std::nullopt},
      {"2a00:1450:4001::1", std::nullopt},
  };
  for (const auto& item : cases) EXPECT_EQ(kind_of(item.address), item.kind) << item.address;
}

TEST(NetworkAddressTest, TextRoundTrips) {
  // The comparison is character by character, so these inputs must already be in the form text()
  // writes: lower case, no leading zeros, the longest run of zeros shortened to "::".
  for (const char* text : {"10.0.0.1", "::1", "2001:db8::ff00:42:8329"}) {
    const std::optional<IpAddress> address = parse_ip_address(text);
    ASSERT_TRUE(address) << text;
    EXPECT_EQ(address->text(), text);
  }
  EXPECT_FALSE(parse_ip_address("localhost"));
  // Brackets belong to the host part of a URL, not to the address, so the parser must refuse them.
  EXPECT_FALSE(parse_ip_address("[::1]"));
}

}  // namespace
}  // namespace pellmoor::platform
