#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "platform/message_queue.h"

namespace pellmoor::platform {

// What background threads tell the window: (action, value) pairs.
inline constexpr std::string_view ACTION_LOG = "log";
inline constexpr std::string_view ACTION_UPDATE_AVAILABLE = "update_available";
inline constexpr std::string_view ACTION_SCRAPE_FINISHED = "scrape_finished";

struct UpdateNotice {
  std::string version;
  std::string download_url;
  bool operator==(const UpdateNotice&) const = default;
};

using UiValue = std::variant<std::monostate, std::string, UpdateNotice>;

struct UiMessage {
  std::string action;
  UiValue value;
};

using UiQueue = MessageQueue<UiMessage>;

}  // namespace pellmoor::platform
