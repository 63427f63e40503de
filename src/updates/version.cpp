#include "updates/version.h"

#include <algorithm>

#include "platform/ascii.h"

namespace pellmoor::updates {
namespace {

// The text after one optional leading "v", when it is groups of ASCII digits
// separated by single dots; no value otherwise.
std::optional<std::string_view> release_digits(std::string_view version) noexcept {
  if (version.starts_with('v')) version.remove_prefix(1);
  std::string_view rest = version;
  while (true) {
    const std::size_t dot = rest.find('.');
    const std::string_view group = rest.substr(0, dot);
    if (group.empty() || !std::all_of(group.begin(), group.end(), platform::is_ascii_digit))
      return std::nullopt;
    if (dot == std::string_view::npos) return version;
    rest.remove_prefix(dot + 1);
  }
}

// Takes the first number off valid release digits, without leading zeros.
std::string_view take_number(std::string_view& digits) noexcept {
  const std::size_t dot = digits.find('.');
  const std::string_view group = digits.substr(0, dot);
  digits.remove_prefix(dot == std::string_view::npos ? digits.size() : dot + 1);
  const std::size_t first_significant = group.find_first_not_of('0');
  return first_significant == std::string_view::npos ? "0" : group.substr(first_significant);
}

// Compares two numbers written without leading zeros: the longer is larger.
int compare_numbers(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

std::optional<VersionNumber> parse_version(std::string_view version) {
  std::optional<std::string_view> digits = release_digits(version);
  if (!digits) return std::nullopt;
  VersionNumber numbers;
  while (!digits->empty()) numbers.emplace_back(take_number(*digits));
  return numbers;
}

bool is_newer_version(std::string_view latest_version, std::string_view current_version) {
  std::optional<std::string_view> latest = release_digits(latest_version);
  std::optional<std::string_view> current = release_digits(current_version);
  if (!latest || !current) return false;
  // Number by number, without building either sequence; a used-up one reads as zeros.
  while (!latest->empty() || !current->empty()) {
    const std::string_view a = latest->empty() ? "0" : take_number(*latest);
    const std::string_view b = current->empty() ? "0" : take_number(*current);
    if (const int order = compare_numbers(a, b); order != 0) return order > 0;
  }
  return false;
}

}  // namespace pellmoor::updates
