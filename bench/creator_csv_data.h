#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pellmoor::bench {

// The 14 columns of an exported creator list after its first save.
std::vector<std::string> creator_header();

// `count` creator rows shaped like an exported dashboard list, about 200
// bytes each, some with commas, quotes or line breaks; the same rows every time.
std::vector<std::vector<std::string>> creator_rows(std::size_t count);

}  // namespace pellmoor::bench
