// Any three texts as versions: parsing and comparing never fail, and the
// comparison is a strict order in which trailing zeros and a leading "v" do
// not count.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "updates/version.h"

namespace {

using namespace pellmoor;
using fuzz::check;
using updates::is_newer_version;
using updates::parse_version;
using updates::VersionNumber;

// The digits are checked as text, so a number too long for an integer type still passes: "0" and
// "10" fit, "" and "07" do not.
bool is_number_text(const std::string& number) {
  if (number.empty() || (number.size() > 1 && number.front() == '0')) return false;
  return number.find_first_not_of("0123456789") == std::string::npos;
}

// The numbers that decide the order: trailing zeros do not.
VersionNumber significant(VersionNumber numbers) {
  while (!numbers.empty() && numbers.back() == "0") numbers.pop_back();
  return numbers;
}

// A text that does not parse has only to be turned down without failing; the other checks need its
// numbers.
void check_parse(const std::string& text) {
  const std::optional<VersionNumber> numbers = parse_version(text);
  if (!numbers) return;
  check(!numbers->empty(), "a release version has a number");
  for (const std::string& number : *numbers) check(is_number_text(number), "numbers have no leading zeros");
  // Only a text without a "v" gets one, since "vv1" would have two.
  if (!text.starts_with('v')) check(parse_version("v" + text) == numbers, "a leading v does not count");
  VersionNumber with_zero = *numbers;
  with_zero.emplace_back("0");
  check(parse_version(text + ".0") == with_zero, "\".0\" adds a zero");
  // Both directions are asked, because one "not newer" alone would also fit a version that is
  // older.
  check(!is_newer_version(text + ".0", text) && !is_newer_version(text, text + ".0"),
        "a trailing zero compares equal");
}

void check_order(const std::string& a, const std::string& b, const std::string& c) {
  check(!is_newer_version(a, a), "no version is newer than itself");
  const bool a_newer = is_newer_version(a, b);
  const bool b_newer = is_newer_version(b, a);
  check(!(a_newer && b_newer), "of two versions at most one is newer");

  const std::optional<VersionNumber> a_numbers = parse_version(a);
  const std::optional<VersionNumber> b_numbers = parse_version(b);
  // One unreadable side is enough to end here: neither text may then rank above the other, and
  // there are no numbers to compare.
  if (!a_numbers || !b_numbers) {
    check(!a_newer && !b_newer, "a text that is no version is never newer nor older");
    return;
  }
  const bool same = significant(*a_numbers) == significant(*b_numbers);
  // This holds in both directions: 1.2 and 1.2.0 must tie, and a tie between 1.2 and 1.3 fails.
  check(same == (!a_newer && !b_newer), "versions differing beyond trailing zeros are ordered");
  if (same) {
    check(
        is_newer_version(a, c) == is_newer_version(b, c) && is_newer_version(c, a) == is_newer_version(c, b),
        "equal versions compare alike with a third");
  }
  if (a_newer && is_newer_version(b, c)) check(is_newer_version(a, c), "newer is transitive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string a = input.ConsumeRandomLengthString();
  const std::string b = input.ConsumeRandomLengthString();
  const std::string c = input.ConsumeRemainingBytesAsString();
  for (const std::string* text : {&a, &b, &c}) check_parse(*text);
  check_order(a, b, c);
  // The rotation compares b with c directly and tries the chain b, c, a for transitivity as well.
  check_order(b, c, a);
  return 0;
}
