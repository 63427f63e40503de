#pragma once

#include <string>
#include <utility>

namespace pellmoor::discovery {

// How a lookup ended.
enum class OutcomeKind { address, no_address, need_log_in, error_fetching };

// What a lookup found: the kind, the address when it found one, and why it
// ended as it did, where a step knows more than its kind says (empty if not).
struct Outcome {
  OutcomeKind kind = OutcomeKind::error_fetching;
  std::string address;
  std::string reason;

  bool operator==(const Outcome&) const = default;
};

// An outcome without an address: any kind but address.
inline Outcome outcome_of(OutcomeKind kind, std::string reason = {}) {
  return {kind, {}, std::move(reason)};
}

inline Outcome address_outcome(std::string address) {
  return {OutcomeKind::address, std::move(address), {}};
}

}  // namespace pellmoor::discovery
