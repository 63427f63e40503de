/*
 * Puts MX and address questions for made-up names to a test DNS server and compares the resolver's
 * answers with what the server's table implies. The tests that send questions share one server,
 * which also counts the questions for each name, so a test can tell a question that was never sent
 * from one that failed. The last test needs no server: it hands the constructor addresses that it
 * must reject.
 */
#include "platform/dns_resolver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/dns_test_server.h"

namespace pellmoor::platform {
namespace {

using namespace std::chrono_literals;
using test_support::DnsEntry;
using test_support::DnsTestServer;
using Reply = DnsEntry::Reply;

// Built on the first call and kept until the process ends, so its query counts run on from test to
// test. A name whose count must be 0 may not be asked by another test.
DnsTestServer& server() {
  static DnsTestServer instance([] {
    std::map<std::string, DnsEntry> table;
    table["mx.test"] = DnsEntry::with_mx({{10, "mail.mx.test"}, {20, "backup.mx.test"}});
    table["null-mx.test"] = DnsEntry::with_mx({{0, ""}});
    table["a-only.test"].a = true;
    table["aaaa-only.test"].aaaa = true;
    // The name exists but has no records, so the lookup succeeds with an empty list; nxdomain.test
    // has to report a missing domain instead.
    table["nodata.test"] = {};
    table["alias.test"].cname = "mx.test";
    table["nxdomain.test"] = DnsEntry::of(Reply::no_such_domain);
    table["servfail.test"] = DnsEntry::of(Reply::server_failure);
    table["refused.test"] = DnsEntry::of(Reply::refused);
    table["stall.test"] = DnsEntry::of(Reply::stall);
    return table;
  }());
  return instance;
}

struct Case {
  std::string name;
  MxAnswer mx;
  AddressAnswer addresses;
};

// Labels of 63 letters, the last one shorter.
std::string name_of_length(std::size_t length) {
  // For 253, three full labels with their dots make 192 characters and 61 letters b fill the rest;
  // for 254 it is 62.
  std::string name;
  while (name.size() + 64 < length) name += std::string(63, 'a') + '.';
  return name + std::string(length - name.size(), 'b');
}

// The library counts whole seconds: this is one second, one try.
constexpr auto SHORT_TIMEOUT = 300ms;

TEST(DnsResolverTest, AnswersAsTheServerDoes) {
  const MxAnswer none{DnsStatus::answered, {}};
  const MxAnswer unanswered{DnsStatus::unanswered, {}};
  const MxAnswer no_domain{DnsStatus::no_such_domain, {}};
  const MxAnswer two_hosts{DnsStatus::answered, {{10, "mail.mx.test"}, {20, "backup.mx.test"}}};
  const std::vector<Case> cases{
      {"mx.test", two_hosts, {DnsStatus::answered, false}},
      {"MX.Test", two_hosts, {DnsStatus::answered, false}},
      {"alias.test", two_hosts, {DnsStatus::answered, false}},  // the CNAME is passed over
      {"null-mx.test", {DnsStatus::answered, {{0, ""}}}, {DnsStatus::answered, false}},
      {"a-only.test", none, {DnsStatus::answered, true}},
      {"aaaa-only.test", none, {DnsStatus::answered, true}},
      {"nodata.test", none, {DnsStatus::answered, false}},
      {"nxdomain.test", no_domain, {DnsStatus::no_such_domain, false}},
      {"unknown.test", no_domain, {DnsStatus::no_such_domain, false}},
      {"servfail.test", unanswered, {DnsStatus::unanswered, false}},
      {"refused.test", unanswered, {DnsStatus::unanswered, false}},
      {"stall.test", unanswered, {DnsStatus::unanswered, false}},
  };
  // Each case makes two lookups, so stall.test waits out the time-out twice.
  DnsResolver resolver(server().settings(SHORT_TIMEOUT));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MxAnswer mx = resolver.mx_records(c.name);
    EXPECT_EQ(mx.status, c.mx.status);
    EXPECT_EQ(mx.records, c.mx.records);
    const AddressAnswer addresses = resolver.address_records(c.name);
    EXPECT_EQ(addresses.status, c.addresses.status);
    EXPECT_EQ(addresses.found, c.addresses.found);
  }
}

TEST(DnsResolverTest, StallIsBoundedByTheTimeOut) {
  DnsResolver resolver(server().settings(SHORT_TIMEOUT));
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(resolver.mx_records("stall.test").status, DnsStatus::unanswered);
  // The system's own settings would wait 5 s per try, and try twice.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
}

TEST(DnsResolverTest, NamesThatAreNoHostNamesAreNeverAsked) {
  DnsResolver resolver(server().settings(SHORT_TIMEOUT));
  const std::vector<std::string> names{
      "",
      "bad_name.test",
      "exämple.test",
      "a..test",
      ".test",
      "test.",
      "sp ace.test",
      "semi;colon.test",
      std::string(64, 'a') + ".test",
      name_of_length(254),
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A failing server gives this status too, so the query count below is what shows that nothing
    // was sent.
    EXPECT_EQ(resolver.mx_records(name).status, DnsStatus::unanswered);
    EXPECT_EQ(resolver.address_records(name).status, DnsStatus::unanswered);
    EXPECT_EQ(server().queries(name), 0U);
  }
  // The longest label and name that are allowed are asked.
  EXPECT_EQ(resolver.mx_records(std::string(63, 'a') + ".test").status, DnsStatus::no_such_domain);
  // The server gives this reply for names outside its table, so it proves that the question got
  // through; a refused name would be unanswered.
  EXPECT_EQ(resolver.mx_records(name_of_length(253)).status, DnsStatus::no_such_domain);
}

TEST(DnsResolverTest, ServerMustBeAnIpv4Address) {
  DnsSettings settings;
  for (const char* address : {"::1", "localhost", "127.0.0.300"}) {
    settings.server_address = address;
    // The braces matter: with parentheses the statement would declare a new variable called
    // settings instead of building a resolver from this one.
    EXPECT_THROW(DnsResolver{settings}, ValidationError) << address;
  }
}

}  // namespace
}  // namespace pellmoor::platform
