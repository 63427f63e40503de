#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace pellmoor::discovery {

// `count` texts of up to `most_pieces` pieces each, picked at random; the
// same seed gives the same texts.
inline std::vector<std::string> random_texts(const std::vector<std::string>& pieces, std::uint32_t seed,
                                             std::size_t count, std::size_t most_pieces) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::size_t> length(0, most_pieces);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < count; ++i) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[piece(random)];
    texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace pellmoor::discovery
