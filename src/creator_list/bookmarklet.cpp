/*
 * Returns a view of the generated script, so callers copy nothing.
 */
#include "creator_list/bookmarklet.h"

#include "creator_list/bookmarklet_code.h"

namespace pellmoor::creator_list {

std::string_view bookmarklet_code() noexcept {
  return generated::BOOKMARKLET_CODE;
}

}  // namespace pellmoor::creator_list
