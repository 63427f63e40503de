#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace pellmoor::discovery::test_pages {

// `text` as a CDN's e-mail protection writes it: the key, then each byte
// XOR-ed with it, all as hex pairs.
inline std::string protect(std::string_view text, unsigned char key) {
  std::string hex;
  char pair[3];
  std::snprintf(pair, sizeof pair, "%02x", key);
  hex += pair;
  for (const char c : text) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(static_cast<unsigned char>(c) ^ key));
    hex += pair;
  }
  return hex;
}

}  // namespace pellmoor::discovery::test_pages
