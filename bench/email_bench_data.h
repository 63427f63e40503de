#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pellmoor::bench {

// Bios of a few hundred characters: emoji, styled letters, references and
// disguised addresses in varied forms, some without any address. The same
// seed gives the same bios.
std::vector<std::string> short_bios(std::size_t count, unsigned seed = 1);

// A profile page of about `size` bytes: markup, minified script, embedded
// JSON with escaped strings and links, and one contact address near the end
// among addresses that are ignored.
std::string realistic_profile_page(std::size_t size, unsigned seed = 1);

// `unit` repeated up to `size` bytes.
std::string repeated(const std::string& unit, std::size_t size);

}  // namespace pellmoor::bench
