#include "updates/version.h"

#include <algorithm>

namespace pellmoor::updates {
namespace {

bool is_ascii_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Compares two numbers written without leading zeros: the longer is larger.
int compare_numbers(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

}  // namespace

std::optional<VersionNumber> parse_version(std::string_view version) {
  if (version.starts_with('v')) version.remove_prefix(1);
  VersionNumber numbers;
  while (true) {
    const std::size_t dot = version.find('.');
    const std::string_view group = version.substr(0, dot);
    if (group.empty() || !std::all_of(group.begin(), group.end(), is_ascii_digit)) return std::nullopt;
    const std::size_t first_significant = group.find_first_not_of('0');
    numbers.emplace_back(first_significant == std::string_view::npos ? "0" : group.substr(first_significant));
    if (dot == std::string_view::npos) return numbers;
    version.remove_prefix(dot + 1);
  }
}

bool is_newer_version(std::string_view latest_version, std::string_view current_version) {
  const std::optional<VersionNumber> latest = parse_version(latest_version);
  const std::optional<VersionNumber> current = parse_version(current_version);
  if (!latest || !current) return false;
  const std::size_t length = std::max(latest->size(), current->size());
  for (std::size_t i = 0; i < length; ++i) {
    const std::string_view a = i < latest->size() ? std::string_view((*latest)[i]) : "0";
    const std::string_view b = i < current->size() ? std::string_view((*current)[i]) : "0";
    if (const int order = compare_numbers(a, b); order != 0) return order > 0;
  }
  return false;
}

}  // namespace pellmoor::updates
