#pragma once

namespace pellmoor::platform {

// One visitor for std::visit made of a handler per alternative.
template <typename... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
template <typename... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace pellmoor::platform
