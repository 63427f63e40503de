#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellmoor::updates {

// The whole numbers of a release version in order, each as its decimal digits
// without leading zeros ("0" for zero), so that numbers of any size compare.
using VersionNumber = std::vector<std::string>;

// Reads "1.0.6" or "v1.0.6": one optional lower-case "v", then groups of
// ASCII digits separated by single dots. No value for anything else.
std::optional<VersionNumber> parse_version(std::string_view version);

// True when `latest_version` is a strictly newer release than
// `current_version`, missing trailing numbers counting as zero; false when
// either is not a release version.
bool is_newer_version(std::string_view latest_version, std::string_view current_version);

}  // namespace pellmoor::updates
