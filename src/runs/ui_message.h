#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/log_line.h"
#include "platform/message_queue.h"
#include "runs/run_progress.h"

namespace pellmoor::runs {

// A row of the run's file: its lookup begins, or its result has been saved.
struct RowUpdate {
  std::string csv_path;  // the file the run writes, as the run was asked to
  std::int64_t row = 0;  // CSV row number (the header is row 1)
  bool saved = false;
  std::string result;        // when saved
  std::string email_source;  // when saved by a run that keeps that column
  std::string reason;        // when saved: why the lookup ended as it did, if it says
  std::string email_domain;  // when saved by a run that checks e-mail domains: the "Email Domain" cell
  bool operator==(const RowUpdate&) const = default;
};

// A run has ended, whichever way; the last message of every run.
struct RunFinished {
  bool operator==(const RunFinished&) const = default;
};

// What a run tells its front end, one kind for each alternative.
using UiMessage = std::variant<platform::LogLine, RunProgress, RowUpdate, RunFinished>;
using UiQueue = platform::MessageQueue<UiMessage>;

}  // namespace pellmoor::runs
