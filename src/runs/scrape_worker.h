#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "discovery/bio_link.h"
#include "discovery/mail_domain.h"
#include "discovery/profile_lookup.h"
#include "platform/http_session.h"
#include "runs/run_start.h"
#include "runs/stop_signal.h"
#include "runs/ui_message.h"
#include "runs/when_blocked.h"

namespace pellmoor::runs {

// Looks up one profile link with the run's HTTP session: the outcome to store
// in the row's result column, and the profile's link in bio. It must not throw.
using ProfileLookup =
    std::function<discovery::ProfileReading(std::string_view link, platform::HttpSession& session)>;

struct ScrapeSettings {
  // After every lookup, so page fetches stay spaced out; Stop cuts it short.
  // A link-in-bio page is fetched within it, not before it.
  std::chrono::milliseconds row_pause{1500};
  // When the service turns BLOCKED_ROWS_BEFORE_BACK_OFF rows in a row away.
  WhenBlocked when_blocked;
  // The run's one HTTP session, and how the profile page lookup uses it.
  platform::HttpSettings http;
  discovery::LookupSettings profile_lookup;
  // Takes the place of the profile page lookup when set (tests).
  ProfileLookup lookup;
  // Opt-in: read the link in bio of a profile that gave "-", and keep the
  // "Bio Link" and "Email Source" columns.
  bool follow_bio_link = false;
  discovery::BioLinkSettings bio_link;
  // Opt-in: check the mail domain of every address found, within the pause,
  // and keep the "Email Domain" column. The run's answers die with the run.
  bool check_domains = false;
  discovery::DomainCheckSettings domain_check;
};

// The lines that end a run whose save was not made: the file on disk is left
// as the other program made it, and the row's result is dropped.
std::string file_changed_line(const RunAgainWords& words);
std::string file_in_use_line(const RunAgainWords& words);

// After Stop: where the run ended, and how much of its range is left.
std::string stopped_line(std::int64_t next_row, std::int64_t rows_left, const RunAgainWords& words);

// A spreadsheet that has the CSV open writes its own copy over the results when it saves.
std::string open_in_spreadsheet_line(const std::filesystem::path& lock_file);

// not_saved: another program changed the file, or held it open, so a row's
// result could not be saved; the run ends there without an error record.
// blocked: the service kept limiting requests, through every wait of
// `when_blocked` or at once with its `stop`.
enum class RunOutcome { finished, stopped, beyond_data, not_saved, blocked, failed };

// The worker's whole run: loads the file, warns when a spreadsheet has it
// open, walks the requested rows, stores and saves every lookup's result and
// honours Stop (`stop` requested) between rows: the row in progress still
// completes, its lookup's retry included, and only the pause after it ends at once. Stop's own log line, "[*]
// Stopping scraper... Finishing current row.", is queued by the thread that requests it, at that moment. A
// symbolic link to the file is followed once, at the start: the run reads and replaces the file it leads to,
// and the link stays. Each save first makes sure that no other program changed the file since the run last
// read or wrote it. It reports only through ui_queue, ends every path by releasing the request's lock and
// queueing RunFinished, and never throws.
RunOutcome process_csv(RunRequest request, StopSignal& stop, UiQueue& ui_queue,
                       const ScrapeSettings& settings) noexcept;

}  // namespace pellmoor::runs
