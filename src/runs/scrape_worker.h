#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "discovery/bio_link.h"
#include "discovery/profile_lookup.h"
#include "platform/http_session.h"
#include "platform/ui_message.h"
#include "runs/run_start.h"

namespace pellmoor::runs {

// Looks up one profile link with the run's HTTP session: the text to store in
// the row's result column, and the profile's link in bio. It must not throw.
using ProfileLookup =
    std::function<discovery::ProfileReading(std::string_view link, platform::HttpSession& session)>;

struct ScrapeSettings {
  // After every lookup, so page fetches stay spaced out.
  std::chrono::milliseconds row_pause{1500};
  // The run's one HTTP session, and how the profile page lookup uses it.
  platform::HttpSettings http;
  discovery::LookupSettings profile_lookup;
  // Takes the place of the profile page lookup when set (tests).
  ProfileLookup lookup;
  // Opt-in: read the link in bio of a profile that gave "-", and keep the
  // "Bio Link" and "Email Source" columns.
  bool follow_bio_link = false;
  discovery::BioLinkSettings bio_link;
};

enum class RunOutcome { finished, stopped, beyond_data, failed };

// The worker's whole run: loads the file, walks the requested rows, stores and
// saves every lookup's result and honours Stop (is_running cleared) between
// rows. It reports only through ui_queue, ends every path by releasing the
// request's lock, clearing is_running and queueing "scrape_finished", and
// never throws.
RunOutcome process_csv(RunRequest request, std::atomic<bool>& is_running, platform::UiQueue& ui_queue,
                       const ScrapeSettings& settings) noexcept;

}  // namespace pellmoor::runs
