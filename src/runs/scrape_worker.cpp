#include "runs/scrape_worker.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "creator_list/creator_csv.h"
#include "creator_list/progress.h"
#include "platform/errors.h"
#include "platform/unicode.h"
#include "runs/error_log.h"

namespace pellmoor::runs {
namespace {

// Links are shown cut to this many code points in the log.
constexpr std::size_t LINK_PREVIEW_LENGTH = 45;

class RunLog {
 public:
  explicit RunLog(platform::UiQueue& queue) : queue_(queue) {}
  void line(std::string text) { queue_.put({std::string(platform::ACTION_LOG), std::move(text)}); }

 private:
  platform::UiQueue& queue_;
};

std::string row_label(std::int64_t row) {
  return "Row " + std::to_string(row) + ": ";
}

RunOutcome walk_rows(const RunRequest& request, const std::atomic<bool>& is_running, RunLog& log,
                     const ScrapeSettings& settings) {
  creator_list::CreatorTable table = creator_list::load_creator_csv(request.csv_path);
  const auto last_creator_row = static_cast<std::int64_t>(table.rows.size()) + 1;
  const std::int64_t first_row = std::max(request.start_row, FIRST_CREATOR_ROW);
  const std::int64_t last_row =
      request.end_row ? std::min(*request.end_row, last_creator_row) : last_creator_row;
  if (first_row > last_row) {
    log.line("[!] Selected start row is beyond the CSV data.");
    return RunOutcome::beyond_data;
  }
  log.line("[*] Scraping CSV rows " + std::to_string(first_row) + " through " + std::to_string(last_row) +
           "...");
  platform::HttpSession session(settings.http);

  RunOutcome outcome = RunOutcome::finished;
  for (std::int64_t row_number = first_row; row_number <= last_row; ++row_number) {
    if (!is_running.load()) {
      log.line("[*] Scraping stopped.");
      outcome = RunOutcome::stopped;
      break;
    }
    std::vector<std::string>& row = table.rows[static_cast<std::size_t>(row_number - FIRST_CREATOR_ROW)];
    const std::string link(platform::trim_white_space(row[table.link_index]));
    if (link.empty()) {
      log.line(row_label(row_number) + "No profile URL; skipping.");
      continue;
    }
    if (const std::string_view stored = platform::trim_white_space(row[table.email_index]);
        creator_list::is_final_result(stored)) {
      log.line(row_label(row_number) + "Already processed (" + std::string(stored) + "), skipping.");
      continue;
    }
    log.line(row_label(row_number) + "Scraping " +
             std::string(platform::code_point_prefix(link, LINK_PREVIEW_LENGTH)) + "...");
    row[table.email_index] = settings.lookup(link, session);
    creator_list::save_creator_csv(request.csv_path, table.header, table.rows);
    log.line(" -> Result saved: " + row[table.email_index]);
    std::this_thread::sleep_for(settings.row_pause);
  }
  log.line("\n[\u2714] Finished processing the selected CSV rows!");
  return outcome;
}

void report_failure(const std::exception& error, RunLog& log) {
  const std::string log_path = write_error_log("CSV scraping", error);
  log.line("\n[Error during CSV scraping] " + platform::error_kind(error) + ": " +
           platform::error_representation(error) + "\nDetails: " + log_path);
}

}  // namespace

RunOutcome process_csv(const RunRequest& request, std::atomic<bool>& is_running, platform::UiQueue& ui_queue,
                       const ScrapeSettings& settings) noexcept {
  RunLog log(ui_queue);
  RunOutcome outcome = RunOutcome::failed;
  try {
    try {
      outcome = platform::within_operation("process_csv",
                                           [&] { return walk_rows(request, is_running, log, settings); });
    } catch (const std::exception& error) {
      report_failure(error, log);
    } catch (...) {
      report_failure(std::runtime_error("unknown error"), log);
    }
  } catch (...) {
    // Even a failing report must not keep the window from returning to Ready.
  }
  is_running.store(false);
  ui_queue.put({std::string(platform::ACTION_SCRAPE_FINISHED), {}});
  return outcome;
}

}  // namespace pellmoor::runs
