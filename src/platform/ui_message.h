#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/message_queue.h"

namespace pellmoor::platform {

// What background threads tell the window: (action, value) pairs.
inline constexpr std::string_view ACTION_LOG = "log";
inline constexpr std::string_view ACTION_UPDATE_AVAILABLE = "update_available";
inline constexpr std::string_view ACTION_SCRAPE_FINISHED = "scrape_finished";
inline constexpr std::string_view ACTION_PROGRESS = "progress";
inline constexpr std::string_view ACTION_ROW = "row";

struct UpdateNotice {
  std::string version;
  std::string download_url;
  bool operator==(const UpdateNotice&) const = default;
};

// How far a scrape run has come; the worker sends one after each row and a
// last one when it ends.
struct RunProgress {
  enum class Phase { running, finished, stopped, failed };
  Phase phase = Phase::running;
  std::int64_t rows_in_range = 0;
  std::int64_t rows_passed = 0;  // looked up or skipped
  // Results this run has stored, by kind.
  std::int64_t emails = 0;
  std::int64_t no_email = 0;
  std::int64_t need_log_in = 0;
  std::int64_t errors = 0;
  std::chrono::milliseconds elapsed{0};
  // Known once two rows have been looked up: their mean time, lookup and pause,
  // times the lookups still ahead in the range.
  std::optional<std::chrono::milliseconds> remaining;
  bool operator==(const RunProgress&) const = default;
};

// A row of the run's file: its lookup begins, or its result has been saved.
struct RowUpdate {
  std::string csv_path;  // the file the run writes, as the run was asked to
  std::int64_t row = 0;  // CSV row number (the header is row 1)
  bool saved = false;
  std::string result;        // when saved
  std::string email_source;  // when saved by a run that keeps that column
  bool operator==(const RowUpdate&) const = default;
};

using UiValue = std::variant<std::monostate, std::string, UpdateNotice, RunProgress, RowUpdate>;

struct UiMessage {
  std::string action;
  UiValue value;
};

using UiQueue = MessageQueue<UiMessage>;

}  // namespace pellmoor::platform
