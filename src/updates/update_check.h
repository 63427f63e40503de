#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "app_version/app_version.h"
#include "platform/http_session.h"
#include "platform/log_line.h"
#include "platform/system.h"
#include "updates/release_urls.h"
#include "updates/update_notice.h"

namespace pellmoor::updates {

// A manifest is a few hundred bytes; bodies and nesting far beyond that are
// refused before they cost memory.
inline constexpr std::size_t MAX_MANIFEST_BYTES = std::size_t{1} << 20U;
inline constexpr int MAX_MANIFEST_DEPTH = 512;

// The client's defaults with the body capped at MAX_MANIFEST_BYTES.
inline platform::HttpSettings manifest_http_settings() {
  platform::HttpSettings settings;
  settings.max_body_bytes = MAX_MANIFEST_BYTES;
  return settings;
}

// What the check reads. The program keeps the defaults, which are the
// built-in constants; tests point it at the local test site and choose the
// system.
struct UpdateCheckSettings {
  std::string manifest_url{UPDATE_CHECK_URL};
  std::string downloads_base_url{DOWNLOADS_BASE_URL};
  std::string app_version{app_version::APP_VERSION};
  platform::OperatingSystem operating_system = platform::current_operating_system();
  platform::HttpSettings http = manifest_http_settings();
  // The manifest names the download links: it is fetched over https alone, redirects included.
  platform::RequestOptions request{.connect_timeout = std::chrono::seconds(5),
                                   .read_timeout = std::chrono::seconds(5),
                                   .https_only = true};
};

// Working-copy builds ("development") never look for releases.
bool is_update_check_enabled(std::string_view app_version) noexcept;

// Reads a manifest body: the notice to show when it names a newer release
// than the build with the exact download link for this system, otherwise no
// value. The manifest's shape is verified first and the link before the
// versions, so a broken manifest is reported on every system and whatever the
// versions. Throws DecodingError for a body that is not JSON and
// ValidationError for a manifest that cannot be used.
std::optional<UpdateNotice> read_release_manifest(std::string_view body, const UpdateCheckSettings& settings);

// What a check has to tell: a newer release, or a "[Update check unavailable]"
// line for the activity log.
using UpdateReport = std::variant<UpdateNotice, platform::LogLine>;

// The update thread's body: fetches the manifest once and tells the notice
// to show, the failure line of a transport, decoding or validation failure,
// or nothing when the build is up to date. Any other failure gives nothing,
// and so does `stop`, which ends the fetch at once.
std::optional<UpdateReport> fetch_latest_release(const UpdateCheckSettings& settings = {},
                                                 const std::stop_token& stop = {}) noexcept;

// Runs fetch_latest_release on a thread of its own, which hands its report,
// if any, to `report`, and returns that thread at once; a working-copy build
// starts none (the result is not joinable). The caller owns the thread and
// whatever `report` uses: letting the thread go stops the check, whatever it
// waits for, and joins it.
[[nodiscard]] std::jthread check_for_updates(std::function<void(UpdateReport)> report,
                                             UpdateCheckSettings settings = {});

}  // namespace pellmoor::updates
